// The platform's image class: what Image::fromPlatformImage makes from a
// cairo image surface (the form in which GTK and the web view hand over a
// snapshot of a view). It adds nothing to Image; the class only tells where
// the pixels came from.
//
// Conversion, by the surface's pixel format, into Image's premultiplied
// R, G, B, A bytes:
// - CAIRO_FORMAT_ARGB32 (native-endian 32-bit words, already premultiplied):
//   the bytes are reordered;
// - CAIRO_FORMAT_RGB24: the same, with alpha 255 (the unused byte of the
//   word is ignored);
// - CAIRO_FORMAT_A8 (a mask): white with the mask's alpha, so that every
//   consumer of an image sees 4-byte pixels;
// - any other format: refused with a warning, giving an empty image.
// The surface is flushed before it is read and is neither kept nor released.
// The platform library does not link cairo: its functions are bound at the
// first surface, from the cairo already in the process (loaded then when
// there is none), so that a process that hands over no surface loads
// neither cairo nor the X11 libraries under it.
// A null surface, a surface in an error state, one that is not an image
// surface, is finished or has no pixel data, and one with a side above
// Image::MAX_DIMENSION give an empty image; all but the null surface are
// logged as warnings.
#pragma once

#include <memory>

#include "tarvo/Image.h"

namespace tarvo {
namespace util {

class LinuxImage : public Image {
 public:
  LinuxImage();
  ~LinuxImage() override;
};

typedef std::shared_ptr<LinuxImage> SPLinuxImage;

}  // namespace util
}  // namespace tarvo

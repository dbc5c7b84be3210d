// The Linux image codec: PNG through libpng, JPEG through libjpeg, text
// through LinuxTextRasterizer (white glyphs, whatever the colour asked), and
// the photo album of LinuxPhotoAlbum. It is installed as Image's codec when
// the platform library is loaded, so every program that links it decodes
// and saves images.
//
// Decoding recognises the encoding by its signature (PNG, JPEG; anything
// else, GIF included, is refused) and expands every layout to 8-bit RGBA:
// 16-bit samples are scaled to 8 bits, palettes (with their transparency),
// grey and grey with alpha become RGB(A), interlaced images are
// de-interlaced, JPEG grey and CMYK (inverted, as Adobe writes it, when the
// file carries an Adobe marker) become RGB, and an opaque source gets alpha
// 255. Colour is then premultiplied by alpha, rounded to the nearest value.
// Colour profiles, gamma and orientation recorded in a file are not
// applied. A side above Image::MAX_DIMENSION is refused before any pixel
// memory is allocated; damaged or truncated data (a PNG that ends early, a
// JPEG whose data ends before its last scan line) is refused. The C
// libraries' error exits are caught with setjmp inside each operation, so
// no error unwinds through C++ frames and no library state outlives it.
//
// JPEG files are written with full-resolution chroma (no subsampling).
//
// Stateless: every operation may run on any thread, except rasterizeText
// (main thread, like the font manager it uses).
#pragma once

#include <memory>

#include "tarvo/Image.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace util {

class LinuxImageCodec : public Object, public ImageCodec {
 public:
  LinuxImageCodec();
  ~LinuxImageCodec() override;

  bool decode(const uint8_t* bytes, size_t length, ImageBitmap& bitmap) override;
  SPData encodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) override;
  SPData encodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) override;
  bool rasterizeText(const std::string& text, int32_t width, int32_t height, int32_t alignment, const SPFont& font,
                     const Color4<uint8_t>& color, float strokeWidth, ImageBitmap& bitmap) override;
  bool saveToPhotoAlbum(const SPData& encoded, const std::string& fileName, std::string& error) override;
};

typedef std::shared_ptr<LinuxImageCodec> SPLinuxImageCodec;

}  // namespace util
}  // namespace tarvo

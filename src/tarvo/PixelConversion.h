// Conversion between straight and premultiplied colour, for every place that
// changes one into the other: canvas reads and writes, encoding a canvas or
// an image, image decoding and texture uploads (2D and WebGL).
//
// The rounding is the one pages see in browsers, so that reading a canvas's
// pixels and encoding the canvas give the same colours:
// - premultiplying gives colour * alpha / 255 rounded to the nearest integer
//   (exact for every pair; a product never lies half-way);
// - un-premultiplying gives colour * 255 / alpha rounded to the nearest
//   integer, clamped to 255, computed in single precision: colour and alpha
//   are each scaled by 1/255, the colour is multiplied by the reciprocal of
//   the alpha and by 255, and the result is rounded half to even. Where the
//   exact quotient lies half-way (alpha even), that arithmetic decides which
//   side it falls, as it does in browsers. Alpha 0 gives transparent black.
//
// Rows hold RGBA pixels, 4 bytes each, alpha last. Source and target may be
// the same row (in place), but must not otherwise overlap. Every function
// may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

// One channel of straight colour multiplied by alpha.
inline uint8_t premultipliedChannel(uint32_t colour, uint32_t alpha) {
  const uint32_t product = colour * alpha + 128u;
  return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

// One channel of premultiplied colour divided by alpha.
uint8_t unpremultipliedChannel(uint8_t colour, uint8_t alpha);

// pixelCount RGBA pixels of straight colour, premultiplied into target.
void premultiplyRGBA(const uint8_t* source, uint8_t* target, size_t pixelCount);

// pixelCount RGBA pixels of premultiplied colour, made straight into target.
void unpremultiplyRGBA(const uint8_t* source, uint8_t* target, size_t pixelCount);

// pixelCount luminance and alpha pairs (2 bytes each), premultiplied in place.
void premultiplyLuminanceAlpha(uint8_t* pixels, size_t pixelCount);

}  // namespace tarvo

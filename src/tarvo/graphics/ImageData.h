// Pixels read from or written to a graphics context: width x height RGBA
// pixels of 4 bytes, rows top first.
//
// The bytes are owned when ownsData is set (they came from new[] and the
// destructor frees them with delete[]); otherwise they belong to whoever
// made them and must outlive the image data. scaled is set by a back end that
// read the pixels at the supersampled resolution of its texture.
//
// Rectangles and sizes that pages give reach getImageData and putImageData
// unchecked. The helpers below do the arithmetic a back end needs before it
// allocates or copies: sizes in 64 bits (width x height x 4 overflows 32
// bits from 32768 x 32768 on), a ceiling on the bytes of one image data, and
// the part of a rectangle that lies on a surface.
//
// Not copyable. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace tarvo {
namespace graphics {

class ImageData;
typedef std::shared_ptr<ImageData> SPImageData;

class ImageData {
 public:
  // The bytes of a 16384 x 16384 surface, the largest texture any supported
  // device gives a canvas: no read-back or upload can need more.
  static constexpr uint64_t MAX_BYTE_COUNT = 16384ull * 16384ull * 4ull;

  // data points to width x height x 4 bytes (or is null for an empty image
  // data); scaled starts false.
  ImageData(uint32_t width, uint32_t height, uint8_t* data, bool ownsData);
  ~ImageData();
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  uint32_t getWidth() const { return width; }
  uint32_t getHeight() const { return height; }
  uint8_t* getData() const { return data; }
  bool isScaled() const { return scaled; }
  void setScaled(bool value) { scaled = value; }
  bool ownsData() const { return owning; }
  uint64_t getByteCount() const { return byteCount(width, height); }

  // width x height x 4, computed in 64 bits; the largest 64-bit value when
  // even that overflows.
  static uint64_t byteCount(uint32_t width, uint32_t height);
  // Whether an image data of this size stays within MAX_BYTE_COUNT.
  static bool isAcceptableSize(uint32_t width, uint32_t height);
  // Cuts the rectangle (x, y, width, height) to the surface (0, 0,
  // surfaceWidth, surfaceHeight) in place; x and y do not change. False,
  // with width and height set to 0, when no pixel of it lies on the
  // surface.
  static bool clampToSurface(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height, uint32_t surfaceWidth,
                             uint32_t surfaceHeight);

 private:
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  bool scaled;
  bool owning;
};

}  // namespace graphics
}  // namespace tarvo

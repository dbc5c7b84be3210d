/*
 * Frees pixel bytes only when they are owned, and does size and rectangle arithmetic that cannot
 * wrap round.
 */
#include "tarvo/graphics/ImageData.h"

#include <algorithm>
#include <limits>

namespace tarvo {
namespace graphics {

ImageData::ImageData(uint32_t width, uint32_t height, uint8_t* data, bool ownsData)
    : width(width), height(height), data(data), scaled(false), owning(ownsData) {}

ImageData::~ImageData() {
  if (owning && data != nullptr) delete[] data;
}

uint64_t ImageData::byteCount(uint32_t width, uint32_t height) {
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The product of two 32-bit values fits 64 bits, but four times it may not; the largest value
  // then fails isAcceptableSize.
  if (pixels > std::numeric_limits<uint64_t>::max() / 4u) return std::numeric_limits<uint64_t>::max();
  return pixels * 4u;
}

bool ImageData::isAcceptableSize(uint32_t width, uint32_t height) {
  return byteCount(width, height) <= MAX_BYTE_COUNT;
}

bool ImageData::clampToSurface(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height, uint32_t surfaceWidth,
                               uint32_t surfaceHeight) {
  // Must come before the subtractions below, which are unsigned and would wrap for an x beyond the
  // surface.
  if (x >= surfaceWidth || y >= surfaceHeight) {
    width = 0;
    height = 0;
    return false;
  }
  // Comparing with the room left avoids x + width, which could overflow: x 90 and width 4294967295
  // on a surface of 100 give 10.
  width = std::min(width, surfaceWidth - x);
  height = std::min(height, surfaceHeight - y);
  if (width == 0 || height == 0) {
    width = 0;
    height = 0;
    return false;
  }
  return true;
}

}  // namespace graphics
}  // namespace tarvo

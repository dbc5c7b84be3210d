#include "tarvo/graphics/CanvasTextureSize.h"

#include <algorithm>

#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace graphics {

namespace {

constexpr uint32_t MIN_CANVAS_TEXTURE_SIDE = 16;

// A side of the content, truncated. A canvas side (32 bits) times the
// largest factor stays far below 2^40; the cap only keeps the conversion and
// the power of two above it defined.
uint64_t truncatedSide(float side) {
  if (!(side > 0)) return 0;
  if (side >= 1099511627776.0f) return 1099511627776ull;
  return static_cast<uint64_t>(side);
}

uint64_t textureSide(float contentSide) {
  return std::max<uint64_t>(util::MathUtils::nextPot(truncatedSide(contentSide)), MIN_CANVAS_TEXTURE_SIDE);
}

}  // namespace

CanvasTextureSize canvasTextureSize(uint32_t width, uint32_t height, float superSampling, uint32_t maxTextureSize) {
  CanvasTextureSize size;
  size.superSampling = superSampling;
  size.contentSize = Dimension2D(width * superSampling, height * superSampling);
  size.requestedContentSize = size.contentSize;
  size.requestedPixelsWide = textureSide(size.contentSize.width);
  size.requestedPixelsHigh = textureSide(size.contentSize.height);
  uint64_t pixelsWide = size.requestedPixelsWide;
  uint64_t pixelsHigh = size.requestedPixelsHigh;
  if (pixelsWide > maxTextureSize || pixelsHigh > maxTextureSize) {
    // The content is at most its texture side, so scaling by max / side
    // brings every side within max.
    const double ratio = std::min(static_cast<double>(maxTextureSize) / static_cast<double>(pixelsWide),
                                  static_cast<double>(maxTextureSize) / static_cast<double>(pixelsHigh));
    size.superSampling = static_cast<float>(superSampling * ratio);
    size.reduced = true;
    size.contentSize = Dimension2D(std::min<float>(width * size.superSampling, static_cast<float>(maxTextureSize)),
                                   std::min<float>(height * size.superSampling, static_cast<float>(maxTextureSize)));
    pixelsWide = std::min<uint64_t>(pixelsWide, maxTextureSize);
    pixelsHigh = std::min<uint64_t>(pixelsHigh, maxTextureSize);
  }
  size.pixelsWide = static_cast<uint32_t>(pixelsWide);
  size.pixelsHigh = static_cast<uint32_t>(pixelsHigh);
  return size;
}

}  // namespace graphics
}  // namespace tarvo

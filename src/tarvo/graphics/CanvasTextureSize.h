// The sizing of the texture a canvas renders into.
//
// canvasTextureSize decides the texture of a canvas of a given size and
// supersampling factor: sides raised to powers of two (at least 16). When
// the scaled canvas would not fit the device's largest texture, the factor
// is lowered, never raised, until the content fits in both dimensions, and
// the texture is clamped to the largest size.
//
// A pure function: any thread.
#pragma once

#include <cstdint>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace graphics {

// The texture a canvas gets.
struct CanvasTextureSize {
  // The canvas size times the supersampling factor, in texture pixels.
  Dimension2D contentSize;
  uint32_t pixelsWide = 0;
  uint32_t pixelsHigh = 0;
  // The factor to render with; lower than asked when the canvas was reduced.
  float superSampling = 1.0f;
  // Whether the factor had to be lowered to fit maxTextureSize.
  bool reduced = false;
  // The content size and texture sides before the reduction (equal to the
  // final ones when nothing was reduced).
  Dimension2D requestedContentSize;
  uint64_t requestedPixelsWide = 0;
  uint64_t requestedPixelsHigh = 0;
};

// See the header comment. superSampling must be positive; maxTextureSize must
// be at least 16.
CanvasTextureSize canvasTextureSize(uint32_t width, uint32_t height, float superSampling, uint32_t maxTextureSize);

}  // namespace graphics
}  // namespace tarvo

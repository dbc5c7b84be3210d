// Creation of graphics contexts by class name, and the sizing of the
// texture a canvas renders into.
//
// createGraphicsContext asks the application's GL context service which
// OpenGL ES version runs and instantiates the back end registered for it, so
// drawing code never names a back end. The context comes back not yet
// initialised; the caller starts it as a screen or a texture target.
//
// canvasTextureSize decides the texture of a canvas of a given size and
// supersampling factor: sides raised to powers of two (at least 16). When
// the scaled canvas would not fit the device's largest texture, the factor
// is lowered, never raised, until the content fits in both dimensions, and
// the texture is clamped to the largest size.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "tarvo/Geometry.h"
#include "tarvo/graphics/GraphicsContext.h"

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

class GraphicsContextFactory {
 public:
  // The class names of the back ends by OpenGL ES version.
  static const char* const GLES2_CLASS_NAME;
  static const char* const GLES1_CLASS_NAME;

  // A new, uninitialised context of the back end for the application's GL
  // context. ClassNotFoundException when no back end is registered for that
  // version (OpenGL ES 1); IllegalStateException when there is no
  // application or it has no GL context service.
  static SPGraphicsContext createGraphicsContext();

  // See the header comment. superSampling must be positive; maxTextureSize
  // must be at least 16.
  static CanvasTextureSize canvasTextureSize(uint32_t width, uint32_t height, float superSampling,
                                             uint32_t maxTextureSize);
};

}  // namespace graphics
}  // namespace tarvo

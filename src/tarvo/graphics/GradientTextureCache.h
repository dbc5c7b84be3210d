// Canvas gradients as textures, for gradients of more stops than the
// gradient program holds (GradientRamp::MAX_STOPS): each distinct gradient
// is rasterised once on the CPU into a 64 x 64 RGBA texture, which the back
// end stretches over the gradient's bounds (Gradient::getBounds) and
// restricts to the drawn shape.
//
// Texel (i, j) holds the gradient's colour at the point of the bounds at
// texture coordinate (i / 63, j / 63), so the first and last columns and
// rows lie on the bounds' edges: a linear gradient's texture runs from the
// start point's colour exactly to the end point's, whatever its direction
// (the bounds are laid mirrored for gradients that run left or up), and a
// radial gradient's is the two-circle gradient of the canvas (centres and
// radii honoured, pad beyond the circles, transparent where no circle
// passes). Colours are interpolated straight and stored premultiplied.
//
// Stops are placed along the gradient by offset (clamped to 0..1), those at
// one offset in the order they were added, so equal offsets make a hard
// step; before the first stop the first colour holds, after the last the
// last colour.
//
// Each GL context's graphics device keeps a cache (GradientTextureStore) of
// CACHE_CAPACITY textures keyed by the gradient's exact value (kind, points,
// radii, stops), first in first out; getGradientTexture, clear and getSize
// are thin wrappers onto the current device's (without a device: null,
// nothing, 0). The textures belong to the device's GL context. When that
// context is created anew (GraphicsContext::notifyContextReset) or ends
// before the device, the cache is emptied and its textures forget their GL
// names without deleting them (Texture2D::abandon): the old names may
// already name another context's textures.
// Main thread only, with the OpenGL ES context current; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/Texture2D.h"

namespace tarvo {
namespace graphics {

class GradientTextureCache {
 public:
  // The side of a gradient texture in texels.
  static constexpr uint32_t TEXTURE_SIZE = 64;
  // The bytes of a rasterised gradient: TEXTURE_SIZE^2 pixels of r, g, b, a,
  // row-major, row 0 at the top of the bounds.
  static constexpr size_t TEXTURE_BYTES = TEXTURE_SIZE * TEXTURE_SIZE * 4;
  static constexpr uint32_t CACHE_CAPACITY = 200;

  // The cache's key: a gradient ordered by its exact value. Floats are
  // ordered with every NaN after the numbers and equal to each other, so
  // that any gradient is a valid key.
  struct Key {
    Gradient gradient;
    // The rectangle the texture spans (textureArea).
    Rect area;

    bool operator<(const Key& other) const;
  };

  GradientTextureCache() = delete;

  // Null for a gradient without stops; otherwise its cached texture, made
  // and cached on a miss (the oldest of more than CACHE_CAPACITY dropped).
  static SPTexture2D getGradientTexture(const Gradient& gradient);
  // The same, spanning area instead of the gradient's bounds.
  static SPTexture2D getGradientTexture(const Gradient& gradient, const Rect& area);
  // The rectangle a texture must span for a quad drawn over drawn: the
  // gradient's bounds, beyond which the clamped edge texels hold the right
  // colour, except for a radial gradient whose circles do not nest. That one
  // is a cone, transparent outside, that runs on past the bounds, so its
  // texture spans the drawn quad.
  static Rect textureArea(const Gradient& gradient, const Rect& drawn);

  // The stops placed in order: offsets clamped to 0..1 (NaN as 0), sorted
  // stably by offset, with a copy of the first stop at 0 in front and of the
  // last at 1 behind when they are not there. Empty without stops.
  static std::vector<Gradient::ColorStop> normalizedColorStops(const Gradient& gradient);

  // Rasterise into rgba, TEXTURE_BYTES long. A gradient without stops, with
  // coinciding points, or with flat bounds gives transparent texels.
  static void renderLinearGradient(const Gradient& gradient, uint8_t* rgba);
  static void renderRadialGradient(const Gradient& gradient, uint8_t* rgba);
  // The radial gradient over area instead of its bounds.
  static void renderRadialGradient(const Gradient& gradient, const Rect& area, uint8_t* rgba);

  // A new RGBA8888 texture of TEXTURE_SIZE x TEXTURE_SIZE from rgba. Null,
  // logged, when the texture cannot be made.
  static SPTexture2D createGradientTexture(const uint8_t* rgba);

  // Drops every cached texture, for a GL context that goes away: the
  // textures are deleted once nothing else holds them.
  static void clear();
  static size_t getSize();
};

}  // namespace graphics
}  // namespace tarvo

// The gradient textures of one GL context (its graphics device owns one):
// CACHE_CAPACITY textures keyed by the gradient's exact value and the area
// the texture spans, first in first out. GradientTextureCache describes the
// rasterising and its process-wide functions are thin wrappers onto the
// current device's store.
//
// The textures belong to the store's GL context. When that context is made
// anew (GraphicsContext::notifyContextReset) or is gone before the store,
// abandon empties it and its textures forget their GL names without
// deleting them (Texture2D::abandon): the old names may already name another
// context's textures.
//
// Main thread only, with the GL context current.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/util/CacheMap.h"

namespace tarvo {
namespace graphics {

class GradientTextureStore {
 public:
  GradientTextureStore();
  ~GradientTextureStore();
  GradientTextureStore(const GradientTextureStore&) = delete;
  GradientTextureStore& operator=(const GradientTextureStore&) = delete;

  // As GradientTextureCache::getGradientTexture.
  SPTexture2D getGradientTexture(const Gradient& gradient, const Rect& area);
  // Drops every texture: each is deleted once nothing else holds it.
  void clear();
  // Empties the store for a GL context that is gone: every texture forgets
  // its GL name without deleting it.
  void abandon();
  size_t getSize() const { return textures->size(); }

 private:
  typedef util::CacheMap<GradientTextureCache::Key, SPTexture2D> TextureMap;

  std::unique_ptr<TextureMap> textures;
  // The texels of the gradient rasterised last, kept across gradients.
  std::unique_ptr<std::array<uint8_t, GradientTextureCache::TEXTURE_BYTES>> staging;
};

}  // namespace graphics
}  // namespace tarvo

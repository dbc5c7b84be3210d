/*
 * Looks a gradient up by value and area and, on a miss, rasterises it on the CPU into one reused
 * buffer, uploads that and keeps the texture.
 */
#include "tarvo/graphics/GradientTextureStore.h"

namespace tarvo {
namespace graphics {

GradientTextureStore::GradientTextureStore()
    : textures(new TextureMap(GradientTextureCache::CACHE_CAPACITY)),
      staging(new std::array<uint8_t, GradientTextureCache::TEXTURE_BYTES>()) {}

GradientTextureStore::~GradientTextureStore() {}

SPTexture2D GradientTextureStore::getGradientTexture(const Gradient& gradient, const Rect& area) {
  if (gradient.getColorStops().empty()) return SPTexture2D();
  // A linear gradient's texture always spans its bounds.
  GradientTextureCache::Key key{gradient, gradient.isRadial() ? area : gradient.getBounds()};
  SPTexture2D texture;
  if (textures->find(key, texture)) return texture;
  // Both renderers zero the whole buffer first, so no texels of the previous gradient show
  // through.
  if (gradient.isRadial()) {
    GradientTextureCache::renderRadialGradient(gradient, key.area, staging->data());
  } else {
    GradientTextureCache::renderLinearGradient(gradient, staging->data());
  }
  texture = GradientTextureCache::createGradientTexture(staging->data());
  // A failed upload is not kept, so the next call for this key tries again.
  if (texture) textures->add(key, texture);
  return texture;
}

void GradientTextureStore::clear() { textures.reset(new TextureMap(GradientTextureCache::CACHE_CAPACITY)); }

void GradientTextureStore::abandon() {
  // Must come before clear, which may drop the last reference and so delete a GL name.
  textures->forEachValue([](const SPTexture2D& texture) { texture->abandon(); });
  clear();
}

}  // namespace graphics
}  // namespace tarvo

/*
 * Refuses a null texture in both constructors and the setter, so the coordinate getters
 * dereference it unchecked.
 */
#include "tarvo/graphics/TextureFrame.h"

#include "tarvo/Exception.h"

namespace tarvo {

namespace {

const SPTexture2D& requireTexture(const SPTexture2D& texture) {
  if (!texture) VREK_THROW(NullPointerException, "A texture frame needs a texture.");
  return texture;
}

}  // namespace

// The texture member is declared before rect, so the null check throws before getContentSize is
// called.
TextureFrame::TextureFrame(const SPTexture2D& texture)
    : texture(requireTexture(texture)), rect(Point2D(0, 0), texture->getContentSize()) {}

TextureFrame::TextureFrame(const SPTexture2D& texture, const Rect& rect)
    : texture(requireTexture(texture)), rect(rect) {}

TextureFrame::~TextureFrame() {}

// The rectangle is kept, even when the new texture's size differs.
void TextureFrame::setTexture(const SPTexture2D& value) { texture = requireTexture(value); }

float TextureFrame::getMaxS() const {
  const uint32_t wide = texture->getPixelsWide();
  // With x 10, width 54 and 128 pixels wide: 64 / 128 = 0.5.
  return wide != 0 ? (rect.x + rect.width) / static_cast<float>(wide) : 0.0f;
}

float TextureFrame::getMaxT() const {
  const uint32_t high = texture->getPixelsHigh();
  return high != 0 ? (rect.y + rect.height) / static_cast<float>(high) : 0.0f;
}

}  // namespace tarvo

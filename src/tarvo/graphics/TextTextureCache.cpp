#include "tarvo/graphics/TextTextureCache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarvo/graphics/TextRunCache.h"
#include "tarvo/graphics/gles2/Device.h"

namespace tarvo {
namespace graphics {

namespace {

// The current graphics device's runs; null when no device lives.
TextRunCache* currentRuns() {
  gles2::Device* device = gles2::Device::getCurrent();
  return device != nullptr ? &device->getTextCache() : nullptr;
}

}  // namespace

std::string TextTextureCache::makeKey(float strokeWidth, const std::string& text, const Font& font) {
  std::string key;
  makeKeyInto(key, strokeWidth, text, font);
  return key;
}

void TextTextureCache::makeKeyInto(std::string& key, float strokeWidth, const std::string& text, const Font& font) {
  key.clear();
  if (strokeWidth == 0 && !std::signbit(strokeWidth)) {
    // Every fill's width: what the formatting below writes for it, without
    // the cost of formatting on each run drawn.
    key.append("0.00", 4);
    key += text;
    font.appendCacheKey(key);
    return;
  }
  // A page strokes its text in one width or a few: the width written last
  // is kept, so that runs stroked in it are not formatted again. Compared by
  // bits, so that -0 and NaNs keep their own texts. A process-wide memo of
  // a pure function on the main thread: the text depends on the width
  // alone, so it holds for every device and page.
  static uint32_t lastBits = 0;
  static std::string lastText;
  uint32_t bits;
  std::memcpy(&bits, &strokeWidth, sizeof(bits));
  if (lastText.empty() || bits != lastBits) {
    const double width = static_cast<double>(strokeWidth);
    char number[64];
    const int length = std::snprintf(number, sizeof(number), "%.2f", width);
    if (length > 0 && static_cast<size_t>(length) < sizeof(number)) {
      lastText.assign(number, static_cast<size_t>(length));
    } else if (length > 0) {
      // Only a huge width overflows the buffer.
      lastText.assign(static_cast<size_t>(length), '\0');
      std::snprintf(&lastText[0], lastText.size() + 1, "%.2f", width);
    } else {
      lastText.clear();
    }
    lastBits = bits;
  }
  key += lastText;
  key += text;
  font.appendCacheKey(key);
}

SPTextureFrame TextTextureCache::getTextFrame(const std::string& text, const SPFont& font, float strokeWidth) {
  TextRunCache* runs = currentRuns();
  return runs != nullptr ? runs->getTextFrame(text, font, strokeWidth) : SPTextureFrame();
}

Point2D TextTextureCache::getTextTopLeft(const Dimension2D& contentSize, const FontMetrics& metrics, float fontSize,
                                         GraphicsContext::TextBaseline baseline, GraphicsContext::TextAlign align,
                                         float x, float y) {
  const double h = contentSize.height;
  const double s = fontSize;
  double top;
  switch (baseline) {
    case GraphicsContext::TEXT_BASELINE_TOP:
      top = y - h / 2 + s / 2;
      break;
    case GraphicsContext::TEXT_BASELINE_HANGING:
      top = y - h / 2 + static_cast<double>(metrics.xHeight) / 2;
      break;
    case GraphicsContext::TEXT_BASELINE_MIDDLE:
      top = y - h / 2;
      break;
    case GraphicsContext::TEXT_BASELINE_BOTTOM:
      top = y - h / 2 - s / 2;
      break;
    default:
      top = y - h / 2 - s / 2 - static_cast<double>(metrics.descender);
      break;
  }
  float left;
  switch (align) {
    case GraphicsContext::TEXT_ALIGN_END:
    case GraphicsContext::TEXT_ALIGN_RIGHT:
      left = x - contentSize.width;
      break;
    case GraphicsContext::TEXT_ALIGN_CENTER:
      left = x - contentSize.width / 2;
      break;
    default:
      left = x;
      break;
  }
  return Point2D(left, static_cast<float>(top));
}

void TextTextureCache::drawText(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                                GraphicsContext::TextAlign align, float x, float y, float strokeWidth,
                                const DrawFunction& draw, bool onWholePixels) {
  TextRunCache* runs = currentRuns();
  if (runs != nullptr) runs->drawText(text, font, baseline, align, x, y, strokeWidth, draw, onWholePixels);
}

void TextTextureCache::setTextCacheSize(uint32_t size) {
  TextRunCache* runs = currentRuns();
  if (runs != nullptr) runs->setCapacity(size);
}

void TextTextureCache::clearTextCache() {
  TextRunCache* runs = currentRuns();
  if (runs != nullptr) runs->clear();
}

uint32_t TextTextureCache::getCapacity() {
  const TextRunCache* runs = currentRuns();
  return runs != nullptr ? runs->getCapacity() : DEFAULT_CAPACITY;
}

size_t TextTextureCache::getSize() {
  const TextRunCache* runs = currentRuns();
  return runs != nullptr ? runs->getSize() : 0;
}

bool TextTextureCache::isCached(const std::string& key) {
  const TextRunCache* runs = currentRuns();
  return runs != nullptr && runs->isCached(key);
}

uint64_t TextTextureCache::getRetainedBytes() {
  const TextRunCache* runs = currentRuns();
  return runs != nullptr ? runs->getRetainedBytes() : 0;
}

}  // namespace graphics
}  // namespace tarvo

#include "tarvo/graphics/TextRunCache.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>

#include "tarvo/Color4.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/util/PageFonts.h"

namespace tarvo {
namespace graphics {

namespace {

// Puts "#<scope>#" before key when text resolves in a page's own fonts
// (util::PageFonts::currentScope): the same text in the same font text may
// then be drawn in another face than in another page. The keys of runs in
// the application's and the system's fonts start with the stroke width,
// never with "#", so no run of one scope is found for another.
void scopeKey(std::string& key) {
  const uint64_t scope = util::PageFonts::currentScope();
  if (scope == 0) return;
  char prefix[24];
  const int length = std::snprintf(prefix, sizeof(prefix), "#%" PRIu64 "#", scope);
  if (length > 0 && static_cast<size_t>(length) < sizeof(prefix)) key.insert(0, prefix, static_cast<size_t>(length));
}

// The texture memory of a run: its bordered rectangle on an atlas page, or
// the whole of a texture of its own.
uint64_t runBytes(const SPTextureFrame& frame, bool onAtlas) {
  const SPTexture2D& texture = frame->getTexture();
  if (onAtlas) {
    const Rect& rect = frame->getRect();
    return (static_cast<uint64_t>(rect.width) + 2 * TextAtlas::BORDER) *
           (static_cast<uint64_t>(rect.height) + 2 * TextAtlas::BORDER) * 4u;
  }
  return static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() *
         static_cast<uint64_t>(texture->bitsPerPixelForFormat()) / 8u;
}

// The box of the texels that are not fully transparent in width x height
// premultiplied RGBA pixels; false when every texel is transparent. One
// pass over the bitmap, when the run is rendered.
bool findInkBox(const uint8_t* pixels, uint32_t width, uint32_t height, Rect& box) {
  uint32_t left = width;
  uint32_t right = 0;
  uint32_t top = height;
  uint32_t bottom = 0;
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* line = pixels + static_cast<size_t>(row) * width * 4u;
    uint32_t first = 0;
    while (first < width && (line[4 * first] | line[4 * first + 1] | line[4 * first + 2] | line[4 * first + 3]) == 0) {
      ++first;
    }
    if (first == width) continue;
    uint32_t last = width - 1;
    while ((line[4 * last] | line[4 * last + 1] | line[4 * last + 2] | line[4 * last + 3]) == 0) --last;
    if (first < left) left = first;
    if (last + 1 > right) right = last + 1;
    if (row < top) top = row;
    bottom = row + 1;
  }
  if (left >= right) return false;
  box = Rect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
             static_cast<float>(bottom - top));
  return true;
}

// The frame over the part of frame's rectangle that box (relative to that
// rectangle) covers; a box over the whole rectangle shares frame.
SPTextureFrame partOf(const SPTextureFrame& frame, const Rect& box) {
  const Rect& rect = frame->getRect();
  if (box.x == 0 && box.y == 0 && box.width == rect.width && box.height == rect.height) return frame;
  return std::make_shared<TextureFrame>(frame->getTexture(),
                                        Rect(rect.x + box.x, rect.y + box.y, box.width, box.height));
}

}  // namespace

bool TextRunCache::RetainedRuns::find(const std::string& key, TextRun& run) {
  const auto found = index.find(key);
  if (found == index.end()) return false;
  runs.splice(runs.begin(), runs, found->second);
  run = found->second->run;
  return true;
}

void TextRunCache::RetainedRuns::add(const std::string& key, const TextRun& run, uint64_t size) {
  const auto present = index.find(key);
  if (present != index.end()) drop(present->second);
  runs.push_front(Run{key, run, size});
  index[key] = runs.begin();
  bytes += size;
  while (bytes > TextTextureCache::RETAINED_BYTES && runs.size() > 1) drop(std::prev(runs.end()));
}

void TextRunCache::RetainedRuns::clear() {
  runs.clear();
  index.clear();
  bytes = 0;
}

void TextRunCache::RetainedRuns::abandonTextures() {
  for (const Run& run : runs) run.run.frame->getTexture()->abandon();
}

void TextRunCache::RetainedRuns::drop(std::list<Run>::iterator run) {
  bytes -= run->bytes;
  index.erase(run->key);
  runs.erase(run);
}

bool TextRunCache::SeenRuns::check(uint64_t hash) {
  if (hashes.count(hash) != 0) return true;
  if (hashes.size() == SEEN_RUNS) hashes.erase(order[next]);
  hashes.insert(hash);
  order[next] = hash;
  next = (next + 1) % SEEN_RUNS;
  return false;
}

void TextRunCache::SeenRuns::clear() {
  hashes.clear();
  next = 0;
}

TextRunCache::TextRunCache() : frames(TextTextureCache::DEFAULT_CAPACITY) {}

TextRunCache::~TextRunCache() {}

void TextRunCache::abandon() {
  frames.forEach([](const std::string&, const TextRun& run) { run.frame->getTexture()->abandon(); });
  retained.abandonTextures();
  frames.clear();
  retained.clear();
  atlas.abandonPages();
  glyphAtlas.abandonPages();
  seenRuns.clear();
}

void TextRunCache::addToCache(const std::string& runKey, const TextRun& run) { frames.add(runKey, run); }

TextRunCache::TextRun TextRunCache::findRun(const std::string& text, const SPFont& font, float strokeWidth) {
  TextTextureCache::makeKeyInto(key, strokeWidth, text, *font);
  scopeKey(key);
  if (const TextRun* cached = frames.find(key)) return *cached;
  TextRun run;
  if (retained.find(key, run)) {
    addToCache(key, run);
    return run;
  }
  // White glyphs, tinted by the style they are drawn in.
  const SPImage image = std::make_shared<Image>();
  const bool rendered = image->initWithString(text, 0, 0, 51, font, Color4<uint8_t>(255, 255, 255, 255), strokeWidth);
  SPTextureFrame frame;
  Rect box;
  bool hasInk = false;
  if (rendered && image->hasAlphaChannel()) {
    const uint32_t width = static_cast<uint32_t>(image->getWidth());
    const uint32_t height = static_cast<uint32_t>(image->getHeight());
    hasInk = findInkBox(image->getPixels(), width, height, box);
    frame = atlas.add(image->getPixels(), width, height);
  }
  const bool onAtlas = static_cast<bool>(frame);
  if (!onAtlas) {
    // A run the platform cannot render stays an empty texture: it is cached
    // all the same, so that it is not tried again on every frame. A run too
    // large for the atlas gets a texture of its own.
    const SPTexture2D texture = std::make_shared<Texture2D>();
    if (rendered) texture->initWithRenderedString(image, text, font);
    frame = std::make_shared<TextureFrame>(texture);
    if (texture->getName() == 0) {
      hasInk = false;
    } else if (rendered && !image->hasAlphaChannel()) {
      // Opaque pixels: all of them are ink.
      box = Rect(0, 0, frame->getRect().width, frame->getRect().height);
      hasInk = true;
    }
  }
  // The upload bound a texture behind the batch renderer's back.
  GraphicsContext::notifyTextureDirty();
  // The run of frame whose visible texels box (relative to frame's
  // rectangle) bounds: its ink frame is that box grown by one texel on
  // each side, within the rectangle.
  run.frame = frame;
  if (hasInk) {
    const Rect& rect = frame->getRect();
    const float left = std::max(box.x - 1, 0.0f);
    const float top = std::max(box.y - 1, 0.0f);
    const float right = std::min(box.x + box.width + 1, rect.width);
    const float bottom = std::min(box.y + box.height + 1, rect.height);
    run.ink = partOf(frame, Rect(left, top, right - left, bottom - top));
    run.visible = partOf(frame, box);
  }
  addToCache(key, run);
  retained.add(key, run, runBytes(frame, onAtlas));
  return run;
}

SPTextureFrame TextRunCache::getTextFrame(const std::string& text, const SPFont& font, float strokeWidth) {
  if (!font) return SPTextureFrame();
  return findRun(text, font, strokeWidth).frame;
}

void TextRunCache::drawText(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                            GraphicsContext::TextAlign align, float x, float y, float strokeWidth,
                            const TextTextureCache::DrawFunction& draw, bool onWholePixels) {
  if (!font) return;
  const TextRun run = findRun(text, font, strokeWidth);
  // A run without a visible texel draws nothing.
  if (!run.ink) return;
  const SPTextureFrame& part = onWholePixels ? run.visible : run.ink;
  const Rect& rect = run.frame->getRect();
  const Point2D topLeft = TextTextureCache::getTextTopLeft(Dimension2D(rect.width, rect.height),
                                                           font->getFontMetrics(), font->getSize(), baseline, align,
                                                           x, y);
  // Only the ink part is drawn, at its place inside the whole run. The
  // offset is in whole texels, so a run snapped to whole pixels stays so.
  const Rect& ink = part->getRect();
  draw(part, Point2D(topLeft.x + (ink.x - rect.x), topLeft.y + (ink.y - rect.y)), strokeWidth > 0);
}

bool TextRunCache::drawGlyphs(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                              GraphicsContext::TextAlign align, float x, float y, const GlyphDrawFunction& draw) {
  if (!font) return false;
  TextTextureCache::makeKeyInto(key, 0, text, *font);
  scopeKey(key);
  if (frames.find(key) != nullptr) return false;
  // A run drawn glyph by glyph lately comes again: it is rendered whole,
  // so that from then on it costs one quad.
  if (seenRuns.check(static_cast<uint64_t>(std::hash<std::string>()(key)))) return false;

  const SPImageCodec codec = Image::getCodec();
  if (!codec || !codec->layoutTextGlyphs(text, font, layout)) return false;
  placedGlyphs.clear();
  bool uploaded = false;
  bool served = true;
  for (const TextGlyphLayout::Glyph& glyph : layout.glyphs) {
    // The whole pixel of the pen position and its fractions, as the
    // rasteriser splits them.
    const uint32_t fractionX = static_cast<uint32_t>(glyph.x & 63);
    const uint32_t fractionY = static_cast<uint32_t>(glyph.y & 63);
    const int64_t penX = (glyph.x - fractionX) / 64;
    const int64_t penY = (glyph.y - fractionY) / 64;
    const GlyphAtlas::Glyph* kept = glyphAtlas.find(layout.face, glyph.index, fractionX, fractionY);
    if (kept == nullptr) {
      if (!codec->rasterizeGlyph(font, layout.face, glyph.index, fractionX, fractionY, coverage)) {
        served = false;
        break;
      }
      // A page emptied for this glyph may hold glyphs placed before it.
      const size_t pagesBefore = glyphAtlas.getEvictions();
      kept = glyphAtlas.add(layout.face, glyph.index, fractionX, fractionY, coverage);
      uploaded = true;
      if (kept == nullptr || glyphAtlas.getEvictions() != pagesBefore) {
        served = false;
        break;
      }
    }
    if (!kept->frame) continue;
    // Coverage rows count up from the pen's whole pixel; the run's rows
    // count down from its top edge.
    placedGlyphs.push_back(PlacedGlyph{&kept->frame, static_cast<float>(penX + kept->left),
                                       static_cast<float>(layout.height - (penY + kept->bottom + kept->height))});
  }
  // The uploads bound a page behind the batch renderer's back.
  if (uploaded) GraphicsContext::notifyTextureDirty();
  if (!served) return false;
  if (placedGlyphs.empty()) return true;
  const Point2D topLeft = TextTextureCache::getTextTopLeft(
      Dimension2D(static_cast<float>(layout.width), static_cast<float>(layout.height)), font->getFontMetrics(),
      font->getSize(), baseline, align, x, y);
  draw(topLeft, placedGlyphs);
  return true;
}

void TextRunCache::setCapacity(uint32_t size) {
  if (frames.getCapacity() > size) frames.clear();
  frames.setCapacity(size);
}

void TextRunCache::clear() {
  frames.clear();
  retained.clear();
  atlas.clear();
  glyphAtlas.clear();
  seenRuns.clear();
}

uint32_t TextRunCache::getCapacity() const { return frames.getCapacity(); }

size_t TextRunCache::getSize() const { return frames.size(); }

bool TextRunCache::isCached(const std::string& runKey) const {
  std::string scoped = runKey;
  scopeKey(scoped);
  return frames.find(scoped) != nullptr;
}

}  // namespace graphics
}  // namespace tarvo

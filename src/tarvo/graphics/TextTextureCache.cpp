#include "tarvo/graphics/TextTextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>

#include "tarvo/Color4.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/GLContextFollower.h"
#include "tarvo/graphics/TextAtlas.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/util/CacheMap.h"

namespace tarvo {
namespace graphics {

namespace {

// A rendered run: the frame over its whole bitmap and the frame over the
// part of it that a draw needs, the box of its non-transparent texels grown
// by one transparent texel on each side (kept inside the bitmap). Filtering
// a texel coordinate outside that part reads only transparent texels, so
// drawing the smaller frame at its offset gives the pixels the whole frame
// gives, with fewer fragments. The visible frame is the box of the
// non-transparent texels alone, for draws that map texels one to one onto
// pixels and so never read a neighbour. Both are null when the run has no
// visible texel (spaces only, or a run the platform could not render).
struct TextRun {
  SPTextureFrame frame;
  SPTextureFrame ink;
  SPTextureFrame visible;
};

typedef util::CacheMap<std::string, TextRun> FrameMap;

// The cache and the keys in the order they were first added. CacheMap keeps
// that order too but does not show it, and a cache that grows is rebuilt
// with the larger capacity from it; both evict the same oldest key, so the
// two stay in step.
struct TextCache {
  std::unique_ptr<FrameMap> frames{new FrameMap(TextTextureCache::DEFAULT_CAPACITY)};
  std::deque<std::string> order;
};

// Rendered runs kept apart from the cache's entries, most recently used
// first, within TextTextureCache::RETAINED_BYTES of texture memory (the most
// recent run stays whatever its size). A run that the cache evicts but the
// page draws again comes back from here instead of being rendered again.
class RetainedRuns {
 public:
  // False, with run unchanged, when the key is not retained.
  bool find(const std::string& key, TextRun& run) {
    const auto found = index.find(key);
    if (found == index.end()) return false;
    runs.splice(runs.begin(), runs, found->second);
    run = found->second->run;
    return true;
  }

  // size: the texture memory the run takes (its share of an atlas page).
  void add(const std::string& key, const TextRun& run, uint64_t size) {
    const auto present = index.find(key);
    if (present != index.end()) drop(present->second);
    runs.push_front(Run{key, run, size});
    index[key] = runs.begin();
    bytes += size;
    while (bytes > TextTextureCache::RETAINED_BYTES && runs.size() > 1) drop(std::prev(runs.end()));
  }

  void clear() {
    runs.clear();
    index.clear();
    bytes = 0;
  }

  template <class F>
  void forEachFrame(F call) const {
    for (const Run& run : runs) call(run.run.frame);
  }

  uint64_t getBytes() const { return bytes; }

 private:
  struct Run {
    std::string key;
    TextRun run;
    uint64_t bytes;
  };

  void drop(std::list<Run>::iterator run) {
    bytes -= run->bytes;
    index.erase(run->key);
    runs.erase(run);
  }

  std::list<Run> runs;
  std::unordered_map<std::string, std::list<Run>::iterator> index;
  uint64_t bytes = 0;
};

// Never destroyed, like the cache.
RetainedRuns& retainedRuns() {
  static RetainedRuns* const runs = new RetainedRuns();
  return *runs;
}

// Never destroyed: textures must not be deleted after the GL context and
// the registry of live textures are gone at exit.
TextCache& textCache() {
  static TextCache* const cache = new TextCache();
  return *cache;
}

// The pages that runs of ordinary size share. Never destroyed, like the
// cache.
TextAtlas& textAtlas() {
  static TextAtlas* const atlas = new TextAtlas();
  return *atlas;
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

// Empties the cache, the retained runs and the atlas for a GL context that
// is gone: every texture they hold forgets its GL name without deleting it,
// since the name may now be another texture's in the new context.
void abandonTextTextures() {
  TextCache& cache = textCache();
  for (const std::string& key : cache.order) {
    TextRun run;
    if (cache.frames->find(key, run)) run.frame->getTexture()->abandon();
  }
  retainedRuns().forEachFrame([](const SPTextureFrame& frame) { frame->getTexture()->abandon(); });
  cache.frames.reset(new FrameMap(cache.frames->getCapacity()));
  cache.order.clear();
  retainedRuns().clear();
  textAtlas().abandonPages();
}

// Empties the text textures whenever their GL context goes. Never
// destroyed, like the cache.
void followGLContext() {
  static GLContextFollower* const follower = new GLContextFollower(abandonTextTextures);
  follower->follow();
}

void addToCache(TextCache& cache, const std::string& key, const TextRun& run) {
  TextRun present;
  if (!cache.frames->find(key, present)) {
    cache.order.push_back(key);
    if (cache.order.size() > cache.frames->getCapacity()) cache.order.pop_front();
  }
  cache.frames->add(key, run);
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

// The run of frame whose visible texels box (relative to frame's
// rectangle) bounds: its ink frame is that box grown by one texel on each
// side, within the rectangle.
TextRun makeRun(const SPTextureFrame& frame, bool hasInk, const Rect& box) {
  TextRun run;
  run.frame = frame;
  if (!hasInk) return run;
  const Rect& rect = frame->getRect();
  const float left = std::max(box.x - 1, 0.0f);
  const float top = std::max(box.y - 1, 0.0f);
  const float right = std::min(box.x + box.width + 1, rect.width);
  const float bottom = std::min(box.y + box.height + 1, rect.height);
  run.ink = partOf(frame, Rect(left, top, right - left, bottom - top));
  run.visible = partOf(frame, box);
  return run;
}

// The cached run of a font that is not null, rendered and cached on a miss.
TextRun findRun(const std::string& text, const SPFont& font, float strokeWidth) {
  followGLContext();
  TextCache& cache = textCache();
  // The key's room is kept, so a run found in the cache costs no
  // allocation; the caches copy the key when they keep a run.
  static thread_local std::string key;
  TextTextureCache::makeKeyInto(key, strokeWidth, text, *font);
  TextRun run;
  if (cache.frames->find(key, run)) return run;
  if (retainedRuns().find(key, run)) {
    addToCache(cache, key, run);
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
    frame = textAtlas().add(image->getPixels(), width, height);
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
  run = makeRun(frame, hasInk, box);
  addToCache(cache, key, run);
  retainedRuns().add(key, run, runBytes(frame, onAtlas));
  return run;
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
  const double width = static_cast<double>(strokeWidth);
  char number[64];
  const int length = std::snprintf(number, sizeof(number), "%.2f", width);
  if (length > 0 && static_cast<size_t>(length) < sizeof(number)) {
    key.append(number, static_cast<size_t>(length));
  } else if (length > 0) {
    // Only a huge width overflows the buffer.
    std::string wide(static_cast<size_t>(length), '\0');
    std::snprintf(&wide[0], wide.size() + 1, "%.2f", width);
    key += wide;
  }
  key += text;
  font.appendCacheKey(key);
}

SPTextureFrame TextTextureCache::getTextFrame(const std::string& text, const SPFont& font, float strokeWidth) {
  if (!font) return SPTextureFrame();
  return findRun(text, font, strokeWidth).frame;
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
  if (!font) return;
  const TextRun run = findRun(text, font, strokeWidth);
  // A run without a visible texel draws nothing.
  if (!run.ink) return;
  const SPTextureFrame& part = onWholePixels ? run.visible : run.ink;
  const Rect& rect = run.frame->getRect();
  const Point2D topLeft = getTextTopLeft(Dimension2D(rect.width, rect.height), font->getFontMetrics(),
                                         font->getSize(), baseline, align, x, y);
  // Only the ink part is drawn, at its place inside the whole run. The
  // offset is in whole texels, so a run snapped to whole pixels stays so.
  const Rect& ink = part->getRect();
  draw(part, Point2D(topLeft.x + (ink.x - rect.x), topLeft.y + (ink.y - rect.y)), strokeWidth > 0);
}

void TextTextureCache::setTextCacheSize(uint32_t size) {
  TextCache& cache = textCache();
  std::unique_ptr<FrameMap> frames(new FrameMap(size));
  if (cache.frames->getCapacity() > size) {
    cache.order.clear();
  } else {
    for (const std::string& key : cache.order) {
      TextRun run;
      if (cache.frames->find(key, run)) frames->add(key, run);
    }
  }
  cache.frames = std::move(frames);
}

void TextTextureCache::clearTextCache() {
  TextCache& cache = textCache();
  cache.frames.reset(new FrameMap(cache.frames->getCapacity()));
  cache.order.clear();
  retainedRuns().clear();
  textAtlas().clear();
}

uint32_t TextTextureCache::getCapacity() { return textCache().frames->getCapacity(); }

size_t TextTextureCache::getSize() { return textCache().frames->size(); }

bool TextTextureCache::isCached(const std::string& key) {
  TextRun run;
  return textCache().frames->find(key, run);
}

uint64_t TextTextureCache::getRetainedBytes() { return retainedRuns().getBytes(); }

}  // namespace graphics
}  // namespace tarvo

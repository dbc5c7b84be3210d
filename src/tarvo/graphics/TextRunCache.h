// The rendered text runs of one GL context (its graphics device owns one):
// the cache of runs, the runs retained beyond it and the atlas pages they
// lie on. TextTextureCache describes the behaviour (keys, capacity,
// first-in-first-out eviction, the retained runs, the ink frames) and its
// process-wide functions are thin wrappers onto the current device's cache.
// A page with fonts of its own (util::PageFonts) keeps its runs apart from
// other pages' within the cache: its runs of the same text and font text
// may be in another face.
//
// The textures belong to the cache's GL context. When that context is made
// anew (GraphicsContext::notifyContextReset) or is gone before the cache,
// abandon empties the cache, the retained runs and the atlas, and their
// textures forget their GL names without deleting them (Texture2D::abandon):
// the old names may already name another context's textures.
//
// Main thread only, with the GL context current while runs are rendered and
// while cached textures are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "tarvo/Font.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextAtlas.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/util/FifoCache.h"

namespace tarvo {
namespace graphics {

class TextRunCache {
 public:
  TextRunCache();
  ~TextRunCache();
  TextRunCache(const TextRunCache&) = delete;
  TextRunCache& operator=(const TextRunCache&) = delete;

  // As TextTextureCache's functions of the same names.
  SPTextureFrame getTextFrame(const std::string& text, const SPFont& font, float strokeWidth);
  void drawText(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                GraphicsContext::TextAlign align, float x, float y, float strokeWidth,
                const TextTextureCache::DrawFunction& draw, bool onWholePixels = false);
  void setCapacity(uint32_t size);
  void clear();
  uint32_t getCapacity() const;
  size_t getSize() const;
  bool isCached(const std::string& key) const;
  uint64_t getRetainedBytes() const { return retained.getBytes(); }

  // Empties everything for a GL context that is gone: every texture held
  // forgets its GL name without deleting it.
  void abandon();

 private:
  // A rendered run: the frame over its whole bitmap and the frame over the
  // part of it that a draw needs, the box of its non-transparent texels
  // grown by one transparent texel on each side (kept inside the bitmap).
  // Filtering a texel coordinate outside that part reads only transparent
  // texels, so drawing the smaller frame at its offset gives the pixels the
  // whole frame gives, with fewer fragments. The visible frame is the box of
  // the non-transparent texels alone, for draws that map texels one to one
  // onto pixels and so never read a neighbour. Both are null when the run
  // has no visible texel (spaces only, or a run the platform could not
  // render).
  struct TextRun {
    SPTextureFrame frame;
    SPTextureFrame ink;
    SPTextureFrame visible;
  };


  // Rendered runs kept apart from the cache's entries, most recently used
  // first, within TextTextureCache::RETAINED_BYTES of texture memory (the
  // most recent run stays whatever its size). A run that the cache evicts
  // but the page draws again comes back from here instead of being
  // rendered again.
  class RetainedRuns {
   public:
    // False, with run unchanged, when the key is not retained.
    bool find(const std::string& key, TextRun& run);
    // size: the texture memory the run takes (its share of an atlas page).
    void add(const std::string& key, const TextRun& run, uint64_t size);
    void clear();
    // Every retained run's texture forgets its GL name.
    void abandonTextures();
    uint64_t getBytes() const { return bytes; }

   private:
    struct Run {
      std::string key;
      TextRun run;
      uint64_t bytes;
    };

    void drop(std::list<Run>::iterator run);

    std::list<Run> runs;
    std::unordered_map<std::string, std::list<Run>::iterator> index;
    uint64_t bytes = 0;
  };

  // The cached run of a font that is not null, rendered and cached on a
  // miss.
  TextRun findRun(const std::string& text, const SPFont& font, float strokeWidth);
  void addToCache(const std::string& key, const TextRun& run);

  // The cache. A page that draws more runs a frame than it holds finds
  // them among the retained runs and adds each again, every call: neither
  // allocates once the cache is full.
  util::FifoCache<TextRun> frames;
  RetainedRuns retained;
  // The pages that runs of ordinary size share.
  TextAtlas atlas;
  // The key of the run looked up last; its room is kept, so a run found in
  // the cache costs no allocation (the caches copy the key when they keep a
  // run).
  std::string key;
};

}  // namespace graphics
}  // namespace tarvo

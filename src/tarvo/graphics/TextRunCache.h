// The rendered text runs of one GL context (its graphics device owns one):
// the cache of runs, the runs retained beyond it and the atlas pages they
// lie on, and the glyph atlas that runs drawn glyph by glyph come from. TextTextureCache describes the behaviour (keys, capacity,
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/Font.h"
#include "tarvo/Geometry.h"
#include "tarvo/Image.h"
#include "tarvo/graphics/GlyphAtlas.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextAtlas.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/util/FifoCache.h"

namespace tarvo {
namespace graphics {

class TextRunCache {
 public:
  // A glyph of a run drawn from the glyph atlas: the frame over its texels
  // (valid until the atlas changes) and the place of its top-left texel,
  // in whole pixels right of and below the run's top-left corner.
  struct PlacedGlyph {
    const SPTextureFrame* frame;
    float x;
    float y;
  };
  // Draws the glyphs of a run whose top-left corner is at runTopLeft.
  typedef std::function<void(const Point2D& runTopLeft, const std::vector<PlacedGlyph>& glyphs)> GlyphDrawFunction;
  // How many runs drawn glyph by glyph are remembered.
  static constexpr size_t SEEN_RUNS = 4096;

  TextRunCache();
  ~TextRunCache();
  TextRunCache(const TextRunCache&) = delete;
  TextRunCache& operator=(const TextRunCache&) = delete;

  // As TextTextureCache's functions of the same names.
  SPTextureFrame getTextFrame(const std::string& text, const SPFont& font, float strokeWidth);
  void drawText(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                GraphicsContext::TextAlign align, float x, float y, float strokeWidth,
                const TextTextureCache::DrawFunction& draw, bool onWholePixels = false);
  // Draws a filled run glyph by glyph from the glyph atlas, the glyphs at
  // the places that rendering the run whole gives them (ImageCodec::
  // layoutTextGlyphs), when that is the better way: the run is not cached
  // and was not drawn in the font lately, so it is most likely a string that
  // changes from frame to frame. A run drawn again finds false here and is
  // rendered and cached by drawText, one quad from then on. Also false,
  // with nothing drawn, where the glyphs cannot stand for the run: a null
  // font, a platform that does not lay text out by glyphs (or not this
  // text: line feeds, glyphs without outlines, glyphs too large to keep),
  // or a glyph the atlas cannot take. draw gets the run's top-left corner as
  // drawText places it (TextTextureCache::getTextTopLeft) and the glyphs
  // with ink; it is not called for a run without ink.
  bool drawGlyphs(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                  GraphicsContext::TextAlign align, float x, float y, const GlyphDrawFunction& draw);
  const GlyphAtlas& getGlyphAtlas() const { return glyphAtlas; }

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
  // The glyphs of runs drawn glyph by glyph.
  GlyphAtlas glyphAtlas;
  // The hashes of the keys of the last SEEN_RUNS runs drawn glyph by
  // glyph, oldest first out: a run found here is drawn again.
  class SeenRuns {
   public:
    // Whether hash is among the runs; if not, it joins them.
    bool check(uint64_t hash);
    void clear();

   private:
    std::unordered_set<uint64_t> hashes;
    std::array<uint64_t, SEEN_RUNS> order{};
    size_t next = 0;
  };
  SeenRuns seenRuns;
  // The layout and the placed glyphs of the last run drawn glyph by glyph
  // and the coverage of the last glyph rasterised, whose room is kept.
  TextGlyphLayout layout;
  std::vector<PlacedGlyph> placedGlyphs;
  GlyphCoverage coverage;
  // The key of the run looked up last; its room is kept, so a run found in
  // the cache costs no allocation (the caches copy the key when they keep a
  // run).
  std::string key;
};

}  // namespace graphics
}  // namespace tarvo

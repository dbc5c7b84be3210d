// Coverage bitmaps of the glyphs of one face at one size, so that text runs
// assembled from them rasterise each glyph once per sub-pixel placement
// instead of once per run.
//
// FreeType's anti-aliasing rasteriser gives coverage that depends only on
// the fraction of a pixel an outline is moved by: an outline moved by whole
// pixels covers the same pixels moved by as much. A glyph is therefore kept
// under its index and the 26.6 fractions (0 to 63) of its pen position on
// each axis, and a run that puts it at any pen position with those
// fractions draws exactly the pixels rasterising it in place would give.
//
// Entries are dropped least recently used first once the coverage of the
// glyphs kept exceeds the byte budget (the most recent glyph stays whatever
// its size). Held by its font (LinuxFontManager::CachedFont), so that its
// glyphs go with the face they were rasterised from. Main thread only, like
// the font manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarvo/Image.h"

namespace tarvo {
namespace util {

class GlyphCoverageCache {
 public:
  // The memory one font's glyphs take (coverage and bookkeeping).
  static constexpr size_t BUDGET_BYTES = 1024 * 1024;

  // A glyph's coverage (one byte a pixel, rows from the bottom up, placed
  // from the whole pixel of the pen position).
  typedef GlyphCoverage Glyph;

  // The glyph kept for the glyph index and the fractions, or null. A hit
  // makes the glyph the most recently used. The pointer stays valid until
  // the next add.
  const Glyph* find(uint32_t glyph, uint32_t fractionX, uint32_t fractionY);
  // Keeps the glyph (replacing one kept under the same key), drops the least
  // recently used ones beyond the budget, and answers the kept glyph.
  const Glyph* add(uint32_t glyph, uint32_t fractionX, uint32_t fractionY, Glyph&& coverage);

  size_t size() const { return index.size(); }
  size_t getBytes() const { return bytes; }

 private:
  struct Entry {
    uint64_t key;
    Glyph glyph;
  };

  static uint64_t keyOf(uint32_t glyph, uint32_t fractionX, uint32_t fractionY) {
    return (static_cast<uint64_t>(glyph) << 12) | ((fractionX & 63u) << 6) | (fractionY & 63u);
  }
  // What an entry takes: its coverage and its bookkeeping.
  static size_t entryBytes(const Glyph& glyph) { return glyph.coverage.size() + sizeof(Entry) + 32; }
  void drop(std::list<Entry>::iterator entry);

  // Most recently used first.
  std::list<Entry> entries;
  std::unordered_map<uint64_t, std::list<Entry>::iterator> index;
  size_t bytes = 0;
};

}  // namespace util
}  // namespace tarvo

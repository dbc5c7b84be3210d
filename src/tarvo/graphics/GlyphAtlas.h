// The glyphs of one GL context's text, each rasterised once per face, size
// and sub-pixel placement and kept on shared pages, so that a run of text is
// drawn as one quad per glyph from textures that are already there: a new
// string costs the glyphs it adds, not a texture of its own.
//
// A glyph is kept under its face (ImageCodec's face number, which also
// stands for the size), its index and the 26.6 fractions of its pen
// position (GlyphCoverage says what those mean). Pages are PAGE_SIZE x
// PAGE_SIZE luminance-alpha textures (the coverage in both channels, which
// the batch renderer samples as the white premultiplied texels of a text
// run) filled in shelves; each glyph's texels are surrounded by PADDING
// transparent texels of its own, so a quad over the glyph never reads a
// neighbour. Only a glyph's own rectangle (with its padding) is uploaded,
// once, when it is added.
//
// At most MAX_PAGES pages are kept. A glyph that fits none of them when
// they are all there empties the page used least recently: its glyphs are
// forgotten and its space taken again (on a new texture while frames over
// the old one are still held, by quads waiting to be drawn, so their texels
// never change under them). Memory thus stays within MAX_PAGES pages
// whatever a page draws, besides the pages that pending quads still hold.
//
// Main thread only, with the OpenGL ES context current while glyphs are
// added and while pages are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarvo/Image.h"
#include "tarvo/graphics/ShelfPacker.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace graphics {

class GlyphAtlas {
 public:
  static constexpr uint32_t PAGE_SIZE = 1024;
  static constexpr size_t MAX_PAGES = 4;
  static constexpr uint32_t PADDING = 1;
  // The widest and tallest glyph a page takes.
  static constexpr uint32_t MAX_GLYPH_SIDE = 256;

  // A kept glyph: the frame over its texels on a page (null for a glyph
  // without pixels) and its coverage box as GlyphCoverage gives it.
  struct Glyph {
    SPTextureFrame frame;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
  };

  GlyphAtlas() = default;
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph kept under the key, or null. The pointer stays valid until
  // the next add, clear or abandonPages.
  const Glyph* find(uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY);
  // Keeps the coverage under the key and answers the kept glyph; null,
  // with nothing kept, for coverage wider or taller than MAX_GLYPH_SIDE or
  // whose size does not match its bytes, and when GL refuses a page. The
  // upload binds a page behind the batch renderer's back: callers notify
  // texture dirt.
  const Glyph* add(uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY,
                   const GlyphCoverage& coverage);

  // Forgets every glyph and lets go of the pages (frames held elsewhere
  // keep theirs).
  void clear();
  // clear for pages whose GL context is gone: every page forgets its GL
  // texture without deleting it (Texture2D::abandon).
  void abandonPages();

  size_t size() const { return glyphs.size(); }
  size_t getPageCount() const { return pages.size(); }
  // The texels uploaded since the atlas was made, padding included.
  uint64_t getUploadedTexels() const { return uploadedTexels; }
  // How often a full atlas emptied a page.
  size_t getEvictions() const { return evictions; }

 private:
  struct Key {
    uint64_t face;
    uint32_t index;
    uint32_t fractions;
    bool operator==(const Key& other) const {
      return face == other.face && index == other.index && fractions == other.fractions;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      uint64_t h = key.face * 0x9E3779B97F4A7C15ull;
      h ^= (static_cast<uint64_t>(key.index) << 12 | key.fractions) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  struct Entry {
    Glyph glyph;
    size_t page;
  };
  struct Page {
    SPTexture2D texture;
    ShelfPacker packer{PAGE_SIZE};
    uint64_t lastUse = 0;
  };

  static Key keyOf(uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY) {
    return Key{face, index, (fractionX & 63u) << 6 | (fractionY & 63u)};
  }
  // Finds room for a width x height rectangle, emptying the page used least
  // recently when every page is there and full; false when GL refuses a
  // page.
  bool makeRoom(uint32_t width, uint32_t height, size_t& page, uint32_t& x, uint32_t& y);
  // A new page texture; null when GL refuses it.
  static SPTexture2D newPageTexture();

  std::unordered_map<Key, Entry, KeyHash> glyphs;
  std::vector<Page> pages;
  // The textures pages moved on from while frames still held them.
  std::vector<std::weak_ptr<Texture2D>> retired;
  // Counts finds and adds; a page's lastUse is the count at its last use.
  uint64_t clock = 0;
  uint64_t uploadedTexels = 0;
  size_t evictions = 0;
  // The padded glyph as uploaded, kept across glyphs.
  std::vector<uint8_t> staging;
};

}  // namespace graphics
}  // namespace tarvo

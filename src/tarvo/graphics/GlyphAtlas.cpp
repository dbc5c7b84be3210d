#include "tarvo/graphics/GlyphAtlas.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace graphics {

namespace {

// The page of a glyph without pixels.
constexpr size_t NO_PAGE = std::numeric_limits<size_t>::max();

}  // namespace

const GlyphAtlas::Glyph* GlyphAtlas::find(uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY) {
  const auto found = glyphs.find(keyOf(face, index, fractionX, fractionY));
  if (found == glyphs.end()) return nullptr;
  if (found->second.page != NO_PAGE) pages[found->second.page].lastUse = ++clock;
  return &found->second.glyph;
}

SPTexture2D GlyphAtlas::newPageTexture() {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  // The texels outside the glyphs and their padding are never sampled: the
  // storage stays as GL allocates it.
  if (!texture->initWithData(nullptr, Texture2D::AI88, PAGE_SIZE, PAGE_SIZE,
                             Dimension2D(static_cast<float>(PAGE_SIZE), static_cast<float>(PAGE_SIZE)))) {
    return SPTexture2D();
  }
  return texture;
}

bool GlyphAtlas::makeRoom(uint32_t width, uint32_t height, size_t& page, uint32_t& x, uint32_t& y) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].packer.place(width, height, x, y)) {
      page = i;
      return true;
    }
  }
  if (pages.size() < MAX_PAGES) {
    const SPTexture2D texture = newPageTexture();
    if (!texture) return false;
    pages.emplace_back();
    pages.back().texture = texture;
    page = pages.size() - 1;
    return pages.back().packer.place(width, height, x, y);
  }
  // Every page is there and full: the one used least recently is emptied.
  ++evictions;
  size_t oldest = 0;
  for (size_t i = 1; i < pages.size(); ++i) {
    if (pages[i].lastUse < pages[oldest].lastUse) oldest = i;
  }
  for (auto it = glyphs.begin(); it != glyphs.end();) {
    it = it->second.page == oldest ? glyphs.erase(it) : std::next(it);
  }
  Page& emptied = pages[oldest];
  // Frames over the old texels may still wait to be drawn: those texels
  // stay as they are on the old texture, and the page goes on with a new
  // one.
  if (emptied.texture.use_count() > 1) {
    const SPTexture2D texture = newPageTexture();
    if (!texture) return false;
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const std::weak_ptr<Texture2D>& held) { return held.expired(); }),
                  retired.end());
    retired.push_back(emptied.texture);
    emptied.texture = texture;
  }
  emptied.packer.reset();
  page = oldest;
  return emptied.packer.place(width, height, x, y);
}

const GlyphAtlas::Glyph* GlyphAtlas::add(uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY,
                                         const GlyphCoverage& coverage) {
  if (coverage.width < 0 || coverage.height < 0 || static_cast<uint32_t>(coverage.width) > MAX_GLYPH_SIDE ||
      static_cast<uint32_t>(coverage.height) > MAX_GLYPH_SIDE ||
      coverage.coverage.size() != static_cast<size_t>(coverage.width) * static_cast<size_t>(coverage.height)) {
    return nullptr;
  }
  const Key key = keyOf(face, index, fractionX, fractionY);
  Entry entry;
  entry.page = NO_PAGE;
  entry.glyph.left = coverage.left;
  entry.glyph.bottom = coverage.bottom;
  entry.glyph.width = coverage.width;
  entry.glyph.height = coverage.height;
  if (coverage.width > 0 && coverage.height > 0) {
    const uint32_t width = static_cast<uint32_t>(coverage.width);
    const uint32_t height = static_cast<uint32_t>(coverage.height);
    const uint32_t wide = width + 2 * PADDING;
    const uint32_t high = height + 2 * PADDING;
    size_t page = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    if (!makeRoom(wide, high, page, x, y)) return nullptr;
    // Two bytes a texel, luminance and alpha both the coverage; rows top
    // first, where the coverage has them from the bottom up.
    staging.assign(static_cast<size_t>(wide) * high * 2u, 0);
    for (uint32_t row = 0; row < height; ++row) {
      const uint8_t* source = coverage.coverage.data() + static_cast<size_t>(height - 1 - row) * width;
      uint8_t* target = staging.data() + (static_cast<size_t>(row + PADDING) * wide + PADDING) * 2u;
      for (uint32_t column = 0; column < width; ++column) target[2 * column] = target[2 * column + 1] = source[column];
    }
    Page& holder = pages[page];
    if (!holder.texture->updateRegion(staging.data(), x, y, wide, high)) return nullptr;
    uploadedTexels += static_cast<uint64_t>(wide) * high;
    holder.lastUse = ++clock;
    entry.page = page;
    entry.glyph.frame = std::make_shared<TextureFrame>(
        holder.texture, Rect(static_cast<float>(x + PADDING), static_cast<float>(y + PADDING),
                             static_cast<float>(width), static_cast<float>(height)));
  }
  Entry& kept = glyphs[key];
  kept = std::move(entry);
  return &kept.glyph;
}

void GlyphAtlas::clear() {
  glyphs.clear();
  pages.clear();
}

void GlyphAtlas::abandonPages() {
  for (const Page& page : pages) page.texture->abandon();
  for (const std::weak_ptr<Texture2D>& held : retired) {
    if (const SPTexture2D texture = held.lock()) texture->abandon();
  }
  retired.clear();
  clear();
}

}  // namespace graphics
}  // namespace tarvo

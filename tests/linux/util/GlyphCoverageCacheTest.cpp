#include "linux/util/GlyphCoverageCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "linux/util/LinuxTextRasterizer.h"
#include "util/FontFixture.h"

namespace tarvo {
namespace util {
namespace {

GlyphCoverageCache::Glyph glyphOf(int32_t side, uint8_t value) {
  GlyphCoverageCache::Glyph glyph;
  glyph.width = side;
  glyph.height = side;
  glyph.coverage.assign(static_cast<size_t>(side) * side, value);
  return glyph;
}

// Keys are the glyph index and both fractions; a hit refreshes an entry, and
// the least recently used go once the budget is exceeded.
TEST(GlyphCoverageCacheTest, KeysByGlyphAndFractionsAndDropsTheLeastRecentlyUsed) {
  GlyphCoverageCache cache;
  cache.add(7, 0, 0, glyphOf(4, 1));
  cache.add(7, 1, 0, glyphOf(4, 2));
  cache.add(7, 0, 1, glyphOf(4, 3));
  cache.add(8, 0, 0, glyphOf(4, 4));
  ASSERT_EQ(cache.size(), 4u);
  struct Row {
    uint32_t glyph, x, y;
    int expected;  // the coverage value, or -1 for a miss
  } rows[] = {{7, 0, 0, 1}, {7, 1, 0, 2}, {7, 0, 1, 3}, {8, 0, 0, 4}, {7, 1, 1, -1}, {9, 0, 0, -1}, {7, 64, 0, 1}};
  for (const Row& row : rows) {
    const GlyphCoverageCache::Glyph* found = cache.find(row.glyph, row.x, row.y);
    if (row.expected < 0) {
      EXPECT_EQ(found, nullptr) << row.glyph << " " << row.x << " " << row.y;
    } else {
      ASSERT_NE(found, nullptr) << row.glyph << " " << row.x << " " << row.y;
      EXPECT_EQ(found->coverage[0], row.expected);
    }
  }

  // Large glyphs beyond the budget: the oldest go, the glyph used last
  // stays.
  GlyphCoverageCache bounded;
  bounded.add(1, 0, 0, glyphOf(200, 1));
  bounded.add(2, 0, 0, glyphOf(200, 2));
  ASSERT_NE(bounded.find(1, 0, 0), nullptr);
  for (uint32_t glyph = 3; glyph < 40; ++glyph) {
    bounded.add(glyph, 0, 0, glyphOf(200, 3));
    ASSERT_NE(bounded.find(1, 0, 0), nullptr) << "used before each add, never the least recent";
    EXPECT_LE(bounded.getBytes(), GlyphCoverageCache::BUDGET_BYTES);
  }
  EXPECT_EQ(bounded.find(2, 0, 0), nullptr);
  EXPECT_NE(bounded.find(39, 0, 0), nullptr);

  // A glyph larger than the whole budget is still kept while it is the
  // most recent.
  bounded.add(99, 0, 0, glyphOf(1100, 5));
  EXPECT_EQ(bounded.size(), 1u);
  EXPECT_NE(bounded.find(99, 0, 0), nullptr);
}

class GlyphCoverageCacheFontTest : public testing::FontFixture {};

// The rasteriser keeps a filled glyph once per sub-pixel placement: a run
// drawn again adds nothing, and stroked runs keep nothing.
TEST_F(GlyphCoverageCacheFontTest, RunsDrawnAgainRasteriseNoGlyph) {
  const SPFont font = std::make_shared<Font>("DejaVu Sans", 0, 20);
  const LinuxFontManager::SPCachedFont cached = fonts->resolveFont(font);
  ASSERT_TRUE(cached);
  GlyphCoverageCache& glyphs = cached->getGlyphCache();
  ASSERT_EQ(glyphs.size(), 0u);

  ImageBitmap first;
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("HHHH", 0, 0, 51, font, 0, first));
  const size_t kept = glyphs.size();
  EXPECT_GE(kept, 1u);
  EXPECT_LE(kept, 4u);
  ImageBitmap again;
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("HHHH", 0, 0, 51, font, 0, again));
  EXPECT_EQ(glyphs.size(), kept);

  ImageBitmap stroked;
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("Wide", 0, 0, 51, font, 2, stroked));
  EXPECT_EQ(glyphs.size(), kept);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

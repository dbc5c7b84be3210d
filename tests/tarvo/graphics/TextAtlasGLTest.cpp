// The pages of rendered text runs, read back through a framebuffer: each run
// lands with its texels intact and a border that repeats its edges, runs
// share a page until it is full, and runs beyond the limits are refused.
#include "tarvo/graphics/TextAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gl/GLTest.h"

namespace tarvo {
namespace graphics {
namespace {

using tarvo::testing::GLTest;
using tarvo::testing::Pixels;
using tarvo::testing::RGBA;

// width x height pixels, each with its own grey (premultiplied) from seed.
std::vector<uint8_t> run(uint32_t width, uint32_t height, uint8_t seed) {
  // The cast comes first so that the whole product is computed as size_t; in 32 bits a large run
  // could wrap before it reaches the vector.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (uint32_t i = 0; i < width * height; ++i) {
    // The grey wraps at 256, and as 7 is odd a value returns only after 256 pixels. Neighbours in
    // a row therefore differ, and a copy shifted by one column shows up.
    const uint8_t value = static_cast<uint8_t>(seed + i * 7);
    // Colour and alpha are equal, so no colour exceeds its alpha and the pixels are valid
    // premultiplied ones.
    for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = value;
  }
  return pixels;
}

// The width is the row stride of the run and (x, y) must lie inside it. For run(5, 3, 10), the
// texel (2, 1) is pixel 1 * 5 + 2 = 7, at byte 28, with the grey 10 + 7 * 7 = 59.
RGBA texelOf(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return RGBA(p[0], p[1], p[2], p[3]);
}

class TextAtlasGLTest : public GLTest {
 protected:
  TextAtlasGLTest() : GLTest(4, 4) {}

  // Reads the whole page, not just one run, so a frame's rectangle can index the result directly
  // and the border around it can be checked too.
  Pixels readPage(const SPTexture2D& page) {
    return readTexture(page->getName(), TextAtlas::PAGE_SIZE, TextAtlas::PAGE_SIZE);
  }
};

TEST_F(TextAtlasGLTest, RunsKeepTheirTexelsInsideABorderThatRepeatsTheirEdges) {
  TextAtlas atlas;
  const std::vector<uint8_t> first = run(5, 3, 10);
  // The seeds keep the runs apart: the first holds 10, 17, ... 108 and the second 100, 107, ...
  // 177. They have no value in common, so a texel taken from the wrong run cannot match.
  const std::vector<uint8_t> second = run(4, 3, 100);
  const SPTextureFrame a = atlas.add(first.data(), 5, 3);
  const SPTextureFrame b = atlas.add(second.data(), 4, 3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getTexture(), b->getTexture()) << "runs of one height share a page";
  // The rectangle covers the run alone; the border lies outside it.
  EXPECT_EQ(a->getRect().width, 5.0f);
  EXPECT_EQ(a->getRect().height, 3.0f);

  const Pixels page = readPage(a->getTexture());
  struct Row {
    const char* label;
    const SPTextureFrame& frame;
    const std::vector<uint8_t>& pixels;
    uint32_t width;
  } rows[] = {{"first run", a, first, 5}, {"second run", b, second, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int32_t left = static_cast<int32_t>(row.frame->getRect().x);
    const int32_t top = static_cast<int32_t>(row.frame->getRect().y);
    // Every texel of the bordered rectangle is the run's texel nearest to it.
    for (int32_t y = -1; y <= 3; ++y) {
      // Both loops go one texel past the run on each side, which takes in the border and its
      // corners. Both runs are 3 high, hence the fixed bounds for y.
      for (int32_t x = -1; x <= static_cast<int32_t>(row.width); ++x) {
        // Clamps to the nearest column: for width 5, x = -1 gives 0 and x = 5 gives 4. The
        // arithmetic is signed because x starts at -1, which would become a huge number if
        // unsigned.
        const uint32_t sx = static_cast<uint32_t>(std::min(std::max(x, 0), static_cast<int32_t>(row.width) - 1));
        const uint32_t sy = static_cast<uint32_t>(std::min(std::max(y, 0), 2));
        ASSERT_TRUE(pixelIs(page, left + x, top + y, texelOf(row.pixels, row.width, sx, sy)))
            << "at (" << x << ", " << y << ") of the run";
      }
    }
  }
  // Two texels must separate the runs, one border column for each. With the first at x = 1 its
  // texels end at 5 and its border is 6; the second's border is 7, so it starts at 8 = 1 + 5 + 2.
  EXPECT_GE(b->getRect().x, a->getRect().x + 5 + 2) << "the borders of neighbours do not overlap";
}

TEST_F(TextAtlasGLTest, AFullPageStartsANewOneAndKeepsTheOldRuns) {
  TextAtlas atlas;
  // Runs that fill a shelf each: a page takes PAGE_SIZE / (height + 2) of
  // them.
  const uint32_t width = TextAtlas::PAGE_SIZE - 2;
  // With its border a run takes 100 rows, and the width leaves no room beside it.
  const uint32_t height = 98;
  const std::vector<uint8_t> pixels = run(width, height, 1);
  const SPTextureFrame first = atlas.add(pixels.data(), width, height);
  ASSERT_NE(first, nullptr);
  const uint32_t perPage = TextAtlas::PAGE_SIZE / (height + 2);
  // Counts from 1 because the first run is already on the page.
  for (uint32_t i = 1; i < perPage; ++i) {
    ASSERT_EQ(atlas.add(pixels.data(), width, height)->getTexture(), first->getTexture());
  }
  const std::vector<uint8_t> later = run(3, 2, 50);
  // With its border this run needs 4 rows, so the check relies on PAGE_SIZE leaving at least 4
  // rows over when divided by 100.
  const SPTextureFrame next = atlas.add(later.data(), 3, 2);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getTexture(), first->getTexture()) << "a smaller run still fits below the last shelf";
  const SPTextureFrame overflow = atlas.add(pixels.data(), width, height);
  ASSERT_NE(overflow, nullptr);
  EXPECT_NE(overflow->getTexture(), first->getTexture()) << "a run that fits nowhere starts a page";
  EXPECT_EQ(atlas.getCurrentPage(), overflow->getTexture());
  // Read after the new page was started, so an upload that went to the old page's first run would
  // be noticed.
  EXPECT_TRUE(pixelIs(readPage(first->getTexture()), static_cast<int32_t>(first->getRect().x),
                      static_cast<int32_t>(first->getRect().y), texelOf(pixels, width, 0, 0)))
      << "the full page keeps its runs";

  // The frames still in scope share ownership of their textures, so dropping the atlas's pages
  // must not delete the GL name.
  atlas.clear();
  EXPECT_EQ(atlas.getCurrentPage(), nullptr);
  EXPECT_NE(first->getTexture()->getName(), 0u) << "frames keep their page";
}

// A page that no frame holds any more is taken again when a page is
// started, never while a frame holds it, and its new runs land intact.
TEST_F(TextAtlasGLTest, APageNoFrameHoldsIsTakenAgainForANewPage) {
  TextAtlas atlas;
  // Runs as wide as a page and as tall as allowed: three fill a page.
  const uint32_t width = TextAtlas::PAGE_SIZE - 2;
  const uint32_t height = TextAtlas::MAX_RUN_HEIGHT;
  const std::vector<uint8_t> pixels = run(width, height, 3);
  auto fillPage = [&]() {
    std::vector<SPTextureFrame> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(atlas.add(pixels.data(), width, height));
    for (const SPTextureFrame& frame : frames) {
      // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns
      // the frames. The caller decides through them how long the page stays held.
      EXPECT_TRUE(frame && frame->getTexture() == frames[0]->getTexture()) << "three runs to a page";
    }
    return frames;
  };
  std::vector<SPTextureFrame> first = fillPage();
  const std::vector<SPTextureFrame> second = fillPage();
  ASSERT_NE(second[0]->getTexture(), first[0]->getTexture());
  // A raw pointer, so that the test does not become an owner of the page itself; it is only
  // compared, never dereferenced.
  const Texture2D* const firstPage = first[0]->getTexture().get();
  const std::vector<SPTextureFrame> third = fillPage();
  EXPECT_NE(third[0]->getTexture().get(), firstPage) << "frames still hold the first page";

  // Drops the frames that held the first page, while second and third go on holding theirs.
  first.clear();
  // With seed 77 in place of 3 each texel differs by 74 from what the page held before, so
  // leftovers of the old run cannot pass.
  const std::vector<uint8_t> later = run(width, height, 77);
  const SPTextureFrame reused = atlas.add(later.data(), width, height);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->getTexture().get(), firstPage) << "no frame holds the first page now";
  const Pixels page = readPage(reused->getTexture());
  const int32_t x = static_cast<int32_t>(reused->getRect().x);
  const int32_t y = static_cast<int32_t>(reused->getRect().y);
  EXPECT_TRUE(pixelIs(page, x, y, texelOf(later, width, 0, 0)));
  // The opposite corner catches an upload of the wrong size or stride, which the first texel alone
  // would not show.
  EXPECT_TRUE(pixelIs(page, x + static_cast<int32_t>(width) - 1, y + static_cast<int32_t>(height) - 1,
                      texelOf(later, width, width - 1, height - 1)));
  EXPECT_TRUE(pixelIs(readPage(second[0]->getTexture()), static_cast<int32_t>(second[0]->getRect().x),
                      static_cast<int32_t>(second[0]->getRect().y), texelOf(pixels, width, 0, 0)))
      << "held pages keep their runs";
}

TEST_F(TextAtlasGLTest, RunsBeyondTheLimitsAreRefused) {
  TextAtlas atlas;
  // One texel too wide: with the border it would need PAGE_SIZE + 1. The last check uses the same
  // pixels one texel narrower, which fills the page's width exactly.
  const std::vector<uint8_t> wide = run(TextAtlas::PAGE_SIZE - 1, 1, 0);
  const std::vector<uint8_t> tall = run(1, TextAtlas::MAX_RUN_HEIGHT + 1, 0);
  struct Row {
    const char* label;
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
  } rows[] = {
      {"no pixels", nullptr, 4, 4},
      {"no width", wide.data(), 0, 1},
      {"wider than a page with its border", wide.data(), TextAtlas::PAGE_SIZE - 1, 1},
      {"taller than the limit", tall.data(), 1, TextAtlas::MAX_RUN_HEIGHT + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(atlas.add(row.pixels, row.width, row.height), nullptr);
  }
  // Must come before the run that is accepted below, since that one starts a page.
  EXPECT_EQ(atlas.getCurrentPage(), nullptr) << "no page for refused runs";
  EXPECT_NE(atlas.add(wide.data(), TextAtlas::PAGE_SIZE - 2, 1), nullptr) << "the widest run that fits";
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo

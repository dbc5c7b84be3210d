// The glyph atlas's bookkeeping on a real GL context: glyphs are found
// under their face, index and fractions; what it cannot keep is refused;
// a full atlas empties the page used least recently, so its pages and
// textures stay bounded however many glyphs come, while frames still held
// keep the texels they were made over.
#include "tarvo/graphics/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl/GLTest.h"

namespace tarvo {
namespace graphics {
namespace {

using tarvo::testing::GLTest;

GlyphCoverage coverageOf(int32_t width, int32_t height, uint8_t value = 200) {
  GlyphCoverage coverage;
  coverage.left = -1;
  coverage.bottom = -3;
  coverage.width = width;
  coverage.height = height;
  coverage.coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), value);
  return coverage;
}

// The live luminance-alpha textures: the atlas's pages and the old page
// textures frames still hold.
size_t livePageTextures() {
  size_t count = 0;
  for (const Texture2D* texture : Texture2D::getLiveTextures()) {
    if (texture->getPixelFormat() == Texture2D::AI88 && texture->getPixelsWide() == GlyphAtlas::PAGE_SIZE) ++count;
  }
  return count;
}

class GlyphAtlasGLTest : public GLTest {
 protected:
  GlyphAtlasGLTest() : GLTest(4, 4) {}
};

TEST_F(GlyphAtlasGLTest, GlyphsAreFoundUnderTheirFaceIndexAndFractions) {
  GlyphAtlas atlas;
  EXPECT_EQ(atlas.find(1, 7, 10, 20), nullptr);
  const GlyphAtlas::Glyph* added = atlas.add(1, 7, 10, 20, coverageOf(5, 9));
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added->frame, nullptr);
  EXPECT_EQ(added->left, -1);
  EXPECT_EQ(added->bottom, -3);
  EXPECT_EQ(added->frame->getRect().width, 5);
  EXPECT_EQ(added->frame->getRect().height, 9);
  EXPECT_EQ(atlas.find(1, 7, 10, 20), added);
  EXPECT_EQ(atlas.getUploadedTexels(), (5u + 2 * GlyphAtlas::PADDING) * (9u + 2 * GlyphAtlas::PADDING));
  // Another face, glyph or fraction on either axis is another glyph.
  EXPECT_EQ(atlas.find(2, 7, 10, 20), nullptr);
  EXPECT_EQ(atlas.find(1, 8, 10, 20), nullptr);
  EXPECT_EQ(atlas.find(1, 7, 11, 20), nullptr);
  EXPECT_EQ(atlas.find(1, 7, 10, 21), nullptr);

  // A glyph without pixels (a space) is kept without a frame or an upload.
  const uint64_t uploaded = atlas.getUploadedTexels();
  const GlyphAtlas::Glyph* space = atlas.add(1, 3, 0, 0, coverageOf(0, 0));
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->frame, nullptr);
  EXPECT_EQ(atlas.find(1, 3, 0, 0), space);
  EXPECT_EQ(atlas.getUploadedTexels(), uploaded);

  // Glyphs it cannot keep.
  GlyphCoverage short_ = coverageOf(4, 4);
  short_.coverage.pop_back();
  EXPECT_EQ(atlas.add(1, 9, 0, 0, short_), nullptr) << "fewer bytes than its size";
  EXPECT_EQ(atlas.add(1, 9, 0, 0, coverageOf(GlyphAtlas::MAX_GLYPH_SIDE + 1, 2)), nullptr) << "too wide";
  EXPECT_EQ(atlas.add(1, 9, 0, 0, coverageOf(2, GlyphAtlas::MAX_GLYPH_SIDE + 1)), nullptr) << "too tall";
  EXPECT_EQ(atlas.find(1, 9, 0, 0), nullptr);
  EXPECT_EQ(atlas.size(), 2u);

  atlas.clear();
  EXPECT_EQ(atlas.size(), 0u);
  EXPECT_EQ(atlas.getPageCount(), 0u);
  EXPECT_EQ(atlas.find(1, 7, 10, 20), nullptr);
}

// Endless distinct glyphs: the pages never exceed MAX_PAGES; a glyph that
// finds no room empties the page used least recently, so the page of a
// glyph in use stays while the others are emptied in turn, and goes once
// that glyph is out of use. A frame held over an emptied page keeps its
// old texture (and texels), which goes when the frame does.
TEST_F(GlyphAtlasGLTest, AFullAtlasEmptiesThePageUsedLeastRecentlyAndStaysBounded) {
  const size_t livePagesBefore = livePageTextures();
  GlyphAtlas atlas;
  const int32_t side = GlyphAtlas::MAX_GLYPH_SIDE - 2 * GlyphAtlas::PADDING - 50;
  ASSERT_NE(atlas.add(99, 0, 0, 0, coverageOf(side, side)), nullptr);
  SPTextureFrame held = atlas.find(99, 0, 0, 0)->frame;
  const Texture2D* firstPage = held->getTexture().get();
  uint32_t index = 1;
  auto addOne = [&]() {
    ASSERT_NE(atlas.add(1, index, 0, 0, coverageOf(side, side)), nullptr) << index;
    ++index;
    ASSERT_LE(atlas.getPageCount(), GlyphAtlas::MAX_PAGES);
    ASSERT_LE(livePageTextures() - livePagesBefore, GlyphAtlas::MAX_PAGES + 1);
  };
  while (atlas.getEvictions() < 2 * GlyphAtlas::MAX_PAGES) {
    ASSERT_NO_FATAL_FAILURE(addOne());
    ASSERT_NE(atlas.find(99, 0, 0, 0), nullptr) << "the glyph in use stays, at " << index;
  }
  EXPECT_EQ(atlas.getPageCount(), GlyphAtlas::MAX_PAGES);
  EXPECT_EQ(held->getTexture().get(), firstPage);
  // Out of use, its page is emptied in turn.
  for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(addOne());
  EXPECT_EQ(atlas.find(99, 0, 0, 0), nullptr);
  EXPECT_NE(atlas.find(1, index - 1, 0, 0), nullptr);
  EXPECT_EQ(held->getTexture().get(), firstPage) << "the held frame keeps its texels";
  EXPECT_NE(firstPage->getName(), 0u);
  EXPECT_EQ(livePageTextures() - livePagesBefore, GlyphAtlas::MAX_PAGES + 1);
  held.reset();
  // Only the atlas's own pages are left; the ones it moved on from went
  // with the frames over them.
  EXPECT_EQ(livePageTextures() - livePagesBefore, GlyphAtlas::MAX_PAGES);
  atlas.clear();
  EXPECT_EQ(livePageTextures(), livePagesBefore);
}

// A GL context that is gone leaves names that may name another context's
// textures: the atlas forgets every page's name, those frames still hold
// too, without deleting them.
TEST_F(GlyphAtlasGLTest, AbandonedPagesForgetTheirNames) {
  GlyphAtlas atlas;
  const int32_t side = GlyphAtlas::MAX_GLYPH_SIDE - 2 * GlyphAtlas::PADDING;
  SPTextureFrame held;
  for (uint32_t index = 0; atlas.getEvictions() == 0; ++index) {
    const GlyphAtlas::Glyph* glyph = atlas.add(1, index, 0, 0, coverageOf(side, side));
    ASSERT_NE(glyph, nullptr);
    if (index == 0) held = glyph->frame;
  }
  const GLuint oldName = held->getTexture()->getName();
  ASSERT_NE(oldName, 0u);
  ASSERT_TRUE(glIsTexture(oldName));
  atlas.abandonPages();
  EXPECT_EQ(held->getTexture()->getName(), 0u) << "the page it moved on from, still held";
  EXPECT_EQ(atlas.getPageCount(), 0u);
  held.reset();
  EXPECT_TRUE(glIsTexture(oldName)) << "forgotten, not deleted";
  glDeleteTextures(1, &oldName);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo

/*
 * Draws text with LinuxTextRasterizer and checks the pixels against numbers gained another way:
 * font metrics, measured widths and FreeType's unhinted glyph metrics, with no stored pictures.
 * The fixture adds a 40-pixel font and a helper for glyph extents, while inkIn turns a bitmap into
 * the box around its visible pixels. Rendering goes through rasterize, which fills an ImageBitmap,
 * or through layoutGlyphs followed by rasterizeGlyph, and one test rebuilds the first result from
 * the second pixel by pixel. The remaining tests cover alignment, strokes, line breaks and input
 * that must be refused. The rasteriser takes its faces from the font manager of the current
 * application, so the fixture's application has to be in place before a call can succeed.
 */
#include "linux/util/LinuxTextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "util/FontFixture.h"

namespace tarvo {
namespace util {
namespace {

// Ink positions are compared with the metrics within one pixel: glyph edges
// fall between pixels, and any coverage at all counts as ink.
constexpr double TOLERANCE = 1.0;

// The bounding box of every pixel with some alpha; right and bottom are
// exclusive.
struct InkBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty = true;
};

// Pixels are four bytes each, stored row by row with alpha last. In a bitmap 10 wide, x = 2 and y
// = 1 give (10 + 2) * 4 + 3 = 51. Coordinates are not range-checked, so callers keep them inside
// the bitmap.
uint8_t alphaAt(const ImageBitmap& bitmap, int x, int y) { return bitmap.pixels[(y * bitmap.width + x) * 4 + 3]; }

// Scans the rows from fromRow up to, but not including, toRow; a negative toRow stands for the
// bitmap's height. The box is in coordinates of the whole bitmap even when a band is scanned, and
// without ink it stays empty with zero edges.
InkBox inkIn(const ImageBitmap& bitmap, int fromRow = 0, int toRow = -1) {
  InkBox box;
  if (toRow < 0) toRow = bitmap.height;
  for (int y = fromRow; y < toRow; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if (alphaAt(bitmap, x, y) == 0) continue;
      if (box.empty) {
        // The first ink pixel has to replace the box whole. Widening from the initial zeros would
        // leave left and top stuck at 0, since no coordinate is smaller.
        box = InkBox{x, y, x + 1, y + 1, false};
      } else {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

class LinuxTextRasterizerTest : public testing::FontFixture {
 protected:
  // The horizontal extent of the character's outline at the font's size:
  // left side bearing and width, in pixels.
  void glyphExtent(const SPFont& font, char character, double& left, double& width) {
    // The results go out through references because gtest's ASSERT macros need a function
    // returning void. A failed assertion leaves this helper but not the calling test, which then
    // goes on with the zeros it passed in.
    const LinuxFontManager::SPCachedFont resolved = fonts->resolveFont(font);
    ASSERT_TRUE(resolved);
    FT_Face face = resolved->getFace();
    // Hinting would shift the outline to the pixel grid and change the bearing and width. FreeType
    // gives these metrics in 1/64 pixel, hence the divisions: 250 becomes 3.90625 pixels.
    ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_NO_HINTING), 0);
    left = face->glyph->metrics.horiBearingX / 64.0;
    width = face->glyph->metrics.width / 64.0;
  }

  const SPFont sans40 = std::make_shared<Font>("DejaVu Sans", 0, 40);
};

TEST_F(LinuxTextRasterizerTest, MeasuredBitmapHoldsWhitePremultipliedGlyphsWhereTheMetricsSay) {
  ImageBitmap bitmap;
  // Width and height 0 ask for a bitmap of the measured size. The alignment 51 is 0x33, whose low
  // four bits centre the line; as the bitmap is less than a pixel wider than the text, centring
  // moves the ink by less than half a pixel, which the tolerance absorbs.
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("H", 0, 0, 51, sans40, 0, bitmap));
  const Dimension2D measured = fonts->measureText(sans40, "H");
  const FontMetrics& metrics = sans40->getFontMetrics();
  ASSERT_TRUE(bitmap.pixels);
  EXPECT_EQ(bitmap.width, static_cast<int32_t>(std::ceil(measured.width)));
  EXPECT_EQ(bitmap.height, static_cast<int32_t>(std::ceil(metrics.lineHeight)));
  // White premultiplied by alpha has the alpha value in all three colour channels, so a pixel with
  // differing bytes is either not white or not premultiplied.
  for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
    const uint8_t* pixel = &bitmap.pixels[i * 4];
    ASSERT_TRUE(pixel[0] == pixel[3] && pixel[1] == pixel[3] && pixel[2] == pixel[3]) << "pixel " << i;
  }

  // The line rests on the bottom edge, so what rounding up adds to the height lies above it. A
  // line height of 46.6 gives a bitmap 47 high with the line's top at 0.4, and the baseline lies
  // one ascender below that.
  const double baseline = bitmap.height - metrics.lineHeight + metrics.ascender;
  double bearing = 0, glyphWidth = 0;
  glyphExtent(sans40, 'H', bearing, glyphWidth);
  const InkBox ink = inkIn(bitmap);
  ASSERT_FALSE(ink.empty);
  // The letter H stands on the baseline and reaches the cap height, so its exclusive bottom edge
  // can be compared with the baseline directly, without adding a pixel.
  EXPECT_NEAR(ink.bottom, baseline, TOLERANCE);
  EXPECT_NEAR(ink.top, baseline - metrics.capHeight, TOLERANCE);
  EXPECT_NEAR(ink.left, bearing, TOLERANCE);
  EXPECT_NEAR(ink.right, bearing + glyphWidth, TOLERANCE);
  // An opaque middle: the stem's inside is fully covered.
  EXPECT_EQ(alphaAt(bitmap, ink.left + 2, (ink.top + ink.bottom) / 4), 255);

  ImageBitmap lower;
  // A lower-case x has a flat top without an ascender, which makes its ink the measure for xHeight
  // as H is for capHeight.
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("x", 0, 0, 51, sans40, 0, lower));
  const InkBox xInk = inkIn(lower);
  EXPECT_NEAR(xInk.top, lower.height - metrics.lineHeight + metrics.ascender - metrics.xHeight, TOLERANCE);
}

TEST_F(LinuxTextRasterizerTest, ImagesRenderTextThroughThePlatformCodec) {
  const SPImage image = std::make_shared<Image>();
  const Color4<uint8_t> white(255, 255, 255, 255);
  EXPECT_FALSE(image->initWithString("", 0, 0, 51, sans40, white, 0));
  ASSERT_TRUE(image->initWithString("Hi", 0, 0, 51, sans40, white, 0));
  ImageBitmap bitmap;
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("Hi", 0, 0, 51, sans40, 0, bitmap));
  // The sizes are asserted before the pixels are compared, because the memcmp below takes its
  // length from the bitmap and would read past a smaller image.
  ASSERT_EQ(image->getWidth(), bitmap.width);
  ASSERT_EQ(image->getHeight(), bitmap.height);
  EXPECT_EQ(image->getFormat(), Image::IMAGE_FORMAT_PNG);
  EXPECT_TRUE(image->hasAlphaChannel());
  EXPECT_TRUE(image->isPremultiplied());
  EXPECT_EQ(image->getBitsPerComponent(), 8);
  EXPECT_EQ(std::memcmp(image->getPixels(), bitmap.pixels.get(), static_cast<size_t>(bitmap.width) * bitmap.height * 4),
            0);
}

struct AlignmentRow {
  const char* label;
  int32_t alignment;
  double share;  // of the free width before the text
};

TEST_F(LinuxTextRasterizerTest, LowFourBitsOfTheAlignmentPlaceTheLineInAFixedBitmap) {
  // The high four bits must not move the line sideways: 2 and 0x12 both give right, 3, 0x13 and
  // 0x33 all give centre. The value 4 shows a low part that is neither right nor centre falling
  // back to left.
  const AlignmentRow rows[] = {
      {"0 is left", 0, 0},         {"1 is left", 1, 0},          {"2 is right", 2, 1},
      {"3 is centre", 3, 0.5},     {"0x12 is right", 0x12, 1},   {"0x13 is centre", 0x13, 0.5},
      {"0x33 is centre", 0x33, 0.5}, {"4 is left", 4, 0},
  };
  // The line is placed by its advance, not by its ink. With an advance of 30 in a bitmap 200 wide,
  // 170 pixels are free; centring puts the pen at 85, and the ink starts one bearing further on.
  const double advance = fonts->measureText(sans40, "H").width;
  double bearing = 0, glyphWidth = 0;
  glyphExtent(sans40, 'H', bearing, glyphWidth);
  for (const AlignmentRow& row : rows) {
    SCOPED_TRACE(row.label);
    ImageBitmap bitmap;
    ASSERT_TRUE(LinuxTextRasterizer::rasterize("H", 200, 60, row.alignment, sans40, 0, bitmap));
    EXPECT_EQ(bitmap.width, 200);
    EXPECT_EQ(bitmap.height, 60);
    const InkBox ink = inkIn(bitmap);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR(ink.left, bearing + row.share * (200 - advance), TOLERANCE);
  }
}

TEST_F(LinuxTextRasterizerTest, StrokeWidthOutlinesTheGlyphsWithoutFill) {
  // At 80 pixels the stem is wide enough for a 2-pixel stroke along both edges to leave a gap
  // between them.
  const SPFont sans80 = std::make_shared<Font>("DejaVu Sans", 0, 80);
  ImageBitmap filled;
  ImageBitmap stroked;
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("H", 0, 0, 51, sans80, 0, filled));
  ASSERT_TRUE(LinuxTextRasterizer::rasterize("H", 0, 0, 51, sans80, 2, stroked));
  // Equal sizes show that the stroke does not widen the measured bitmap, and they let one row and
  // column address the same place in both pictures.
  ASSERT_EQ(stroked.width, filled.width);
  ASSERT_EQ(stroked.height, filled.height);

  // A row through both stems below the bar: the left stem is the first run
  // of full coverage in the filled glyph.
  const InkBox ink = inkIn(filled);
  // A quarter of the glyph's height above its bottom stays clear of the bar in the middle. Ink
  // from row 10 to 70 gives row 70 - 60 / 4 = 55.
  const int row = ink.bottom - (ink.bottom - ink.top) / 4;
  // Looking for full coverage passes over a partly covered edge pixel. Both searches stop at the
  // bitmap's width, and stemEnd comes to rest one past the last full pixel.
  int stemBegin = 0;
  while (stemBegin < filled.width && alphaAt(filled, stemBegin, row) != 255) ++stemBegin;
  int stemEnd = stemBegin;
  while (stemEnd < filled.width && alphaAt(filled, stemEnd, row) == 255) ++stemEnd;
  // A stem of at least 5 full pixels puts the middle column two or more pixels from either end,
  // out of reach of a stroke that extends one pixel inwards.
  ASSERT_GT(stemEnd - stemBegin, 4) << "the stem is wider than the stroke";
  const int middle = (stemBegin + stemEnd) / 2;
  EXPECT_EQ(alphaAt(stroked, middle, row), 0) << "hollow inside the outline";
  // The 2-pixel band around each edge of the stem holds a fully covered
  // pixel.
  auto strongestNear = [&](int x) {
    // An edge may fall anywhere between pixels, so the fully covered column is not known
    // beforehand. The strongest of up to five columns around x is taken, with the range clamped to
    // the bitmap.
    uint8_t strongest = 0;
    for (int column = std::max(0, x - 2); column <= std::min(stroked.width - 1, x + 2); ++column) {
      strongest = std::max(strongest, alphaAt(stroked, column, row));
    }
    return strongest;
  };
  EXPECT_EQ(strongestNear(stemBegin), 255) << "ink on the left edge";
  EXPECT_EQ(strongestNear(stemEnd), 255) << "ink on the right edge";
}

struct BreakRow {
  const char* label;
  const char* text;
};

TEST_F(LinuxTextRasterizerTest, LinesBreakAtLineFeedsAndAtSpacesWhenTooWideAndEndAtTheBottom) {
  const SPFont sans20 = std::make_shared<Font>("DejaVu Sans", 0, 20);
  const FontMetrics& metrics = sans20->getFontMetrics();
  // One word and two spare pixels fit into this width, while "HHH HHH" does not, so the first row
  // can break at its space. The second row has no space and breaks at the line feed alone.
  const int32_t width = static_cast<int32_t>(std::ceil(fonts->measureText(sans20, "HHH").width)) + 2;
  // Room for three lines with two lines of text leaves the top third free, which shows that the
  // block is pushed down to the bottom edge.
  const int32_t height = static_cast<int32_t>(std::ceil(3 * metrics.lineHeight));
  const BreakRow rows[] = {
      {"wrapped at the space", "HHH HHH"},
      {"broken at the line feed", "HHH\nHHH"},
  };
  for (const BreakRow& row : rows) {
    SCOPED_TRACE(row.label);
    ImageBitmap bitmap;
    ASSERT_TRUE(LinuxTextRasterizer::rasterize(row.text, width, height, 0, sans20, 0, bitmap));
    // Two lines, the second one ending at the bottom edge; nothing above.
    const double secondTop = height - metrics.lineHeight;
    const double firstTop = secondTop - metrics.lineHeight;
    // The line tops are fractional and are cut down to whole rows. One line's band ends,
    // exclusive, at the row where the next begins, so no row is counted for both.
    const InkBox first = inkIn(bitmap, static_cast<int>(firstTop), static_cast<int>(secondTop));
    const InkBox second = inkIn(bitmap, static_cast<int>(secondTop), height);
    ASSERT_FALSE(first.empty);
    ASSERT_FALSE(second.empty);
    EXPECT_NEAR(first.bottom, firstTop + metrics.ascender, TOLERANCE);
    EXPECT_NEAR(second.bottom, secondTop + metrics.ascender, TOLERANCE);
    EXPECT_TRUE(inkIn(bitmap, 0, static_cast<int>(firstTop)).empty);
  }
}

struct FailureRow {
  const char* label;
  const char* text;
  int32_t width;
  int32_t height;
  SPFont font;
};

TEST_F(LinuxTextRasterizerTest, RefusedRenderingsLeaveTheBitmapAlone) {
  // A size of 0 by 0 asks for measuring, but width 0 with height 10 is refused. The last row
  // passes the size arguments and is refused for its measured width instead, so the limit holds
  // for both kinds of size.
  const FailureRow rows[] = {
      {"empty text", "", 0, 0, sans40},
      {"null font", "text", 0, 0, SPFont()},
      {"font size 0", "text", 0, 0, std::make_shared<Font>("DejaVu Sans", 0, 0)},
      {"no width", "text", 0, 10, sans40},
      {"negative width", "text", -10, 10, sans40},
      {"wider than an image may be", "text", Image::MAX_DIMENSION + 1, 10, sans40},
      {"measured wider than an image may be", "WWWWWWWWWWWWWWWWWWWW", 0, 0,
       std::make_shared<Font>("DejaVu Sans", 0, 9999)},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.label);
    ImageBitmap bitmap;
    // A width of 7 with no pixels is a mark no successful rendering would leave, so a refusal that
    // wrote to the bitmap before giving up would show.
    bitmap.width = 7;
    EXPECT_FALSE(LinuxTextRasterizer::rasterize(row.text, row.width, row.height, 51, row.font, 0, bitmap));
    EXPECT_EQ(bitmap.width, 7);
    EXPECT_FALSE(bitmap.pixels);
  }
}

// A filled line drawn glyph by glyph from the layout and the glyphs'
// coverage, blended as the rasteriser blends, is the bitmap the rasteriser
// renders for the line: the same size, every pixel the same. Kerned pairs,
// digits at every kind of sub-pixel position, a descender and a left side
// bearing below zero ("j") are among the rows.
TEST_F(LinuxTextRasterizerTest, GlyphLayoutComposesTheRenderedLine) {
  struct Row {
    const char* text;
    const char* family;
    float size;
    int flags;
  };
  // The row of spaces has to succeed as well: its bitmap has a size but no ink, and the composed
  // picture must stay zero throughout.
  const Row rows[] = {
      {"Score: 12345", "DejaVu Sans", 12, 0},        {"AVATAR Wa To", "DejaVu Sans", 16, 0},
      {"j0123456789", "DejaVu Serif", 24, 0},        {"HP 100/100", "DejaVu Sans Mono", 13.5f, 0},
      {"Bold italic fj", "DejaVu Sans", 17.3f, Font::BOLD | Font::ITALIC},
      {"   ", "DejaVu Sans", 20, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const SPFont font = std::make_shared<Font>(row.family, row.flags, row.size);
    ImageBitmap rendered;
    ASSERT_TRUE(LinuxTextRasterizer::rasterize(row.text, 0, 0, 51, font, 0, rendered));
    TextGlyphLayout layout;
    ASSERT_TRUE(LinuxTextRasterizer::layoutGlyphs(row.text, font, layout));
    ASSERT_EQ(layout.width, rendered.width);
    ASSERT_EQ(layout.height, rendered.height);
    EXPECT_NE(layout.face, 0u);
    // One byte per pixel is enough, since the colour channels of the rendered bitmap repeat its
    // alpha.
    std::vector<uint8_t> composed(static_cast<size_t>(layout.width) * layout.height, 0);
    for (const TextGlyphLayout::Glyph& glyph : layout.glyphs) {
      // Positions are in 1/64 pixel, and the low six bits are the part below a whole pixel. An x
      // of 200 gives the fraction 8 and, further down, the pen column (200 - 8) / 64 = 3. The
      // fraction goes into the glyph's rendering, the whole pixels into its placement.
      const uint32_t fractionX = static_cast<uint32_t>(glyph.x & 63);
      const uint32_t fractionY = static_cast<uint32_t>(glyph.y & 63);
      GlyphCoverage coverage;
      ASSERT_TRUE(LinuxTextRasterizer::rasterizeGlyph(font, layout.face, glyph.index, fractionX, fractionY, coverage));
      ASSERT_EQ(coverage.coverage.size(), static_cast<size_t>(coverage.width) * coverage.height);
      const int64_t penX = (glyph.x - fractionX) / 64;
      const int64_t penY = (glyph.y - fractionY) / 64;
      for (int32_t row = 0; row < coverage.height; ++row) {
        // Layout and coverage count rows upwards from the bottom, the bitmap downwards from the
        // top. In a bitmap 20 high, penY 5, bottom -2 and row 0 give y = 20 - 1 - 3 = 16.
        const int64_t y = layout.height - 1 - (penY + coverage.bottom + row);
        for (int32_t column = 0; column < coverage.width; ++column) {
          const int64_t x = penX + coverage.left + column;
          // Coverage may reach beyond the bitmap, for instance left of column 0 with a negative
          // bearing. Such pixels are dropped, as the bitmap has no place for them.
          if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) continue;
          uint8_t& alpha = composed[static_cast<size_t>(y) * layout.width + static_cast<size_t>(x)];
          const unsigned value = coverage.coverage[static_cast<size_t>(row) * coverage.width + column];
          // New coverage fills a share of what is still transparent, rounded to nearest: alpha 100
          // and value 128 add (128 * 155 + 127) / 255 = 78, giving 178. The sum cannot exceed 255
          // where neighbours overlap. Another rounding would break the exact comparison below.
          alpha = static_cast<uint8_t>(alpha + (value * (255u - alpha) + 127u) / 255u);
        }
      }
    }
    // Counting first gives one failure with the number of wrong pixels instead of one message per
    // pixel.
    int differing = 0;
    for (int32_t i = 0; i < layout.width * layout.height; ++i) {
      if (composed[static_cast<size_t>(i)] != rendered.pixels[static_cast<size_t>(i) * 4 + 3]) ++differing;
    }
    EXPECT_EQ(differing, 0);
  }
}

// What the glyph layout does not serve: what rasterize refuses, a line feed
// (rasterize breaks the line there), and glyphs asked of a face the font no
// longer resolves to.
TEST_F(LinuxTextRasterizerTest, GlyphLayoutRefusesWhatItDoesNotServe) {
  TextGlyphLayout layout;
  EXPECT_FALSE(LinuxTextRasterizer::layoutGlyphs("", sans40, layout));
  EXPECT_FALSE(LinuxTextRasterizer::layoutGlyphs("two\nlines", sans40, layout));
  EXPECT_FALSE(LinuxTextRasterizer::layoutGlyphs("text", SPFont(), layout));
  EXPECT_FALSE(LinuxTextRasterizer::layoutGlyphs("text", std::make_shared<Font>("DejaVu Sans", 0, 0), layout));
  EXPECT_FALSE(LinuxTextRasterizer::layoutGlyphs("WWWWWWWWWWWWWWWWWWWW", std::make_shared<Font>("DejaVu Sans", 0, 9999),
                                                 layout));

  // A successful layout supplies a real face and glyph index, and the call after it succeeds with
  // them. The refusals that follow therefore come from the one argument that was changed.
  ASSERT_TRUE(LinuxTextRasterizer::layoutGlyphs("H", sans40, layout));
  ASSERT_EQ(layout.glyphs.size(), 1u);
  const uint32_t index = layout.glyphs[0].index;
  GlyphCoverage coverage;
  EXPECT_TRUE(LinuxTextRasterizer::rasterizeGlyph(sans40, layout.face, index, 0, 0, coverage));
  EXPECT_GT(coverage.width, 0);
  // Another size is another face; fractions beyond a pixel are no fractions.
  EXPECT_FALSE(LinuxTextRasterizer::rasterizeGlyph(std::make_shared<Font>("DejaVu Sans", 0, 41), layout.face, index,
                                                   0, 0, coverage));
  // Fractions run from 0 to 63; 64 is the first value out of range.
  EXPECT_FALSE(LinuxTextRasterizer::rasterizeGlyph(sans40, layout.face, index, 64, 0, coverage));
  // Glyphs too large to keep are drawn in place by the rasteriser alone.
  const SPFont huge = std::make_shared<Font>("DejaVu Sans", 0, 400);
  // Layout succeeds at this size although the glyph's coverage is refused, so a successful layout
  // does not promise that its glyphs can be fetched.
  ASSERT_TRUE(LinuxTextRasterizer::layoutGlyphs("H", huge, layout));
  EXPECT_FALSE(LinuxTextRasterizer::rasterizeGlyph(huge, layout.face, layout.glyphs[0].index, 0, 0, coverage));
}

TEST_F(LinuxTextRasterizerTest, RenderingNeedsTheApplicationsLinuxFontManager) {
  // Another kind of font manager cannot hand out the faces the rasteriser draws.
  struct OtherFontManager : FontManager {
    bool loadFont(io::FileSystem::StorageType, const std::string&, const std::string&) override { return false; }
    FontMetrics getFontMetrics(const SPFont&) override { return FontMetrics(); }
    Dimension2D measureText(const SPFont&, const std::string&) override { return Dimension2D(); }
  };
  ImageBitmap bitmap;
  // The two cases build on each other: first an application whose font manager is of the wrong
  // kind, then no application at all. Both must end in a plain refusal with the bitmap untouched.
  application->setFontManager(std::make_shared<OtherFontManager>());
  EXPECT_FALSE(LinuxTextRasterizer::rasterize("text", 0, 0, 51, sans40, 0, bitmap));
  framework::Application::setInstance(framework::SPApplication());
  EXPECT_FALSE(LinuxTextRasterizer::rasterize("text", 0, 0, 51, sans40, 0, bitmap));
  EXPECT_FALSE(bitmap.pixels);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

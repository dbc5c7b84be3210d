// The text cache's keys and the placement of a text run's texture for each
// baseline and alignment (no GL: the cache itself is tested with a GL
// context in TextAndGradientCacheGLTest).
#include "tarvo/graphics/TextTextureCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvo {
namespace graphics {
namespace {

typedef GraphicsContext GC;

// The font's part of the key is its size with two decimals, its style flags as a number and its
// family. Stroke width 2.5, "a b" and bold italic Arial at 12 give "2.50" + "a b" + "12.00" + "3"
// + "Arial".
TEST(TextTextureCacheTest, KeyIsStrokeWidthTextAndFontKey) {
  struct Row {
    const char* label;
    float strokeWidth;
    std::string text;
    const char* family;
    int styleFlags;
    float size;
    std::string expected;
  };
  const std::string longText(2000, 'x');
  // Rounding decides which texts share an entry: 0.004 prints as 0.00 and meets the fill's key,
  // and size 10.001 meets that of 10. Negative zero compares equal to zero but prints a sign, so
  // its key differs. The float nearest to 1e30 prints 31 digits before the point.
  const Row rows[] = {
      {"fill of the default font", 0.0f, "Hi", "Sans-Serif", 0, 10, "0.00Hi10.000Sans-Serif"},
      {"stroke width with two decimals", 1.0f, "Hi", "Sans-Serif", 0, 10, "1.00Hi10.000Sans-Serif"},
      {"width that rounds to the fill's", 0.004f, "Hi", "Sans-Serif", 0, 10, "0.00Hi10.000Sans-Serif"},
      {"negative zero keeps its sign", -0.0f, "Hi", "Sans-Serif", 0, 10, "-0.00Hi10.000Sans-Serif"},
      {"size below two decimals shares the key", 0.0f, "Hi", "Sans-Serif", 0, 10.001f,
       "0.00Hi10.000Sans-Serif"},
      {"style flags", 2.5f, "a b", "Arial", Font::BOLD | Font::ITALIC, 12, "2.50a b12.003Arial"},
      {"text of any length", 0.0f, longText, "Arial", 0, 12, "0.00" + longText + "12.000Arial"},
      {"stroke width longer than any fixed buffer", 1e30f, "a", "Arial", 0, 12,
       "1000000015047466219876688855040.00a12.000Arial"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Font font(row.family, row.styleFlags, row.size);
    EXPECT_EQ(TextTextureCache::makeKey(row.strokeWidth, row.text, font), row.expected);
  }
}

TEST(TextTextureCacheTest, TopLeftForEachBaselineAndAlignment) {
  // The expected formulas use only descender and xHeight of these; the descender is negative, so
  // subtracting it moves the text down.
  FontMetrics metrics;
  metrics.ascender = 15;
  metrics.descender = -4;
  metrics.lineHeight = 19;
  metrics.xHeight = 6;
  const Dimension2D size(40, 24);
  // Text at (100, 50) with a 10-point font: h / 2 = 12, s / 2 = 5.
  struct Row {
    const char* label;
    // Plain integers, so that the rows can also hold values that are no enumerator, 9 here and 7
    // for the alignment; the call casts them.
    int32_t baseline;
    int32_t align;
    Point2D expected;
  };
  // Worked through for y: alphabetic is 50 - 12 - 5 + 4 = 37, top 50 - 12 + 5 = 43, hanging 50 -
  // 12 + 3 = 41 and bottom 50 - 12 - 5 = 33. For x, end is 100 - 40 = 60 and center 100 - 20 = 80.
  const Row rows[] = {
      {"alphabetic: y - h/2 - s/2 - descender", GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_START, Point2D(100, 37)},
      {"ideographic as alphabetic", GC::TEXT_BASELINE_IDEOGRAPHIC, GC::TEXT_ALIGN_START, Point2D(100, 37)},
      {"unknown baseline as alphabetic", 9, GC::TEXT_ALIGN_START, Point2D(100, 37)},
      {"top: y - h/2 + s/2", GC::TEXT_BASELINE_TOP, GC::TEXT_ALIGN_START, Point2D(100, 43)},
      {"hanging: y - h/2 + xHeight/2", GC::TEXT_BASELINE_HANGING, GC::TEXT_ALIGN_START, Point2D(100, 41)},
      {"middle: y - h/2", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_START, Point2D(100, 38)},
      {"bottom: y - h/2 - s/2", GC::TEXT_BASELINE_BOTTOM, GC::TEXT_ALIGN_START, Point2D(100, 33)},
      {"left: x", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_LEFT, Point2D(100, 38)},
      {"end: x - w", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_END, Point2D(60, 38)},
      {"right: x - w", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_RIGHT, Point2D(60, 38)},
      {"center: x - w/2", GC::TEXT_BASELINE_MIDDLE, GC::TEXT_ALIGN_CENTER, Point2D(80, 38)},
      {"unknown alignment as start", GC::TEXT_BASELINE_MIDDLE, 7, Point2D(100, 38)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Point2D topLeft =
        TextTextureCache::getTextTopLeft(size, metrics, 10, static_cast<GC::TextBaseline>(row.baseline),
                                         static_cast<GC::TextAlign>(row.align), 100, 50);
    EXPECT_FLOAT_EQ(topLeft.x, row.expected.x);
    EXPECT_FLOAT_EQ(topLeft.y, row.expected.y);
  }
}

TEST(TextTextureCacheTest, NullFontDrawsNothingAndCachesNothing) {
  // The cache is static and other tests of the program may have filled it, so the size is compared
  // with its earlier value and not with zero.
  const size_t before = TextTextureCache::getSize();
  bool drawn = false;
  // The callback is the only way a draw can be seen here, so the flag staying false means that
  // nothing was drawn.
  TextTextureCache::drawText("Hi", SPFont(), GC::TEXT_BASELINE_ALPHABETIC, GC::TEXT_ALIGN_START, 0, 0, 0,
                             [&drawn](const SPTextureFrame&, const Point2D&, bool) { drawn = true; });
  EXPECT_FALSE(drawn);
  EXPECT_EQ(TextTextureCache::getTextFrame("Hi", SPFont(), 0), nullptr);
  EXPECT_EQ(TextTextureCache::getSize(), before);
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo

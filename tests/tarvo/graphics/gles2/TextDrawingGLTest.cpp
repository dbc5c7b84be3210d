// Canvas text drawn by the OpenGL ES 2 context, proven by the pixels read
// back: where the ink of a glyph lands for each alignment and baseline, what
// a stroke draws, how wide the measured text is, and text under a transform.
// The runs are rendered by the Linux font manager (DejaVu Sans).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "graphics/gles2/CanvasGLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/Font.h"
#include "tarvo/graphics/GlyphAtlas.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/TextRunCache.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/Device.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t WIDTH = 160;
const int32_t HEIGHT = 120;
const float FONT_SIZE = 40;
// A glyph with equal side bearings whose ink sits on the baseline and
// reaches the cap height.
const char* const CAPITAL = "H";
// A glyph whose ink fills its advance.
const char* const BLOCK = "\xE2\x96\x88";  // U+2588 FULL BLOCK

// The pixels of at least half coverage, as a box with exclusive right and
// bottom edges.
struct InkBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t count = 0;

  float centerX() const { return (left + right) / 2.0f; }
  int32_t width() const { return right - left; }
};

std::ostream& operator<<(std::ostream& out, const InkBox& box) {
  return out << "ink [" << box.left << ", " << box.right << ") x [" << box.top << ", " << box.bottom << ") of "
             << box.count << " pixels";
}

InkBox inkBox(const Pixels& pixels) {
  InkBox box;
  box.left = pixels.width;
  box.top = pixels.height;
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      if (pixels.at(x, y).a < 128) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
      ++box.count;
    }
  }
  return box;
}

// How two readings of the same size differ: the pixels that differ and the
// largest difference of a channel.
struct Difference {
  int differing = 0;
  int largest = 0;
};

Difference compare(const Pixels& first, const Pixels& second) {
  Difference difference;
  for (int32_t y = 0; y < first.height; ++y) {
    for (int32_t x = 0; x < first.width; ++x) {
      const RGBA a = first.at(x, y);
      const RGBA b = second.at(x, y);
      const int channel =
          std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      if (channel > 0) ++difference.differing;
      difference.largest = std::max(difference.largest, channel);
    }
  }
  return difference;
}

// Each test draws white text in DejaVu Sans into a WIDTH x HEIGHT canvas
// texture and reads it back.
class TextDrawingGLTest : public CanvasGLTest {
 protected:
  TextDrawingGLTest() : CanvasGLTest(WIDTH, HEIGHT, CanvasSetup::CANVAS_WITH_FONTS) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    font = std::make_shared<Font>("DejaVu Sans", 0, FONT_SIZE);
    canvas->setFont(font);
    setFill(WHITE);
    setStroke(WHITE);
  }

  void clear() { canvas->clear(Color4<float>(0, 0, 0, 0)); }

  // The placement of a rendered run of the given size for the alphabetic
  // baseline and start alignment at (x, y) in the fixture's font.
  Point2D alphabeticTopLeft(const Dimension2D& size, float x, float y) const {
    return TextTextureCache::getTextTopLeft(size, font->getFontMetrics(), font->getSize(),
                                            GraphicsContext::TEXT_BASELINE_ALPHABETIC,
                                            GraphicsContext::TEXT_ALIGN_START, x, y);
  }

  SPFont font;
};

// The rendered run is as high as the font's line (at least its size),
// rounded up; its baseline lies ascender below the line's top, and the line
// ends at the run's bottom edge. The run's top is placed from the point's y
// by the baseline as below, so the baseline lands at a fixed offset from y.
TEST_F(TextDrawingGLTest, GlyphInkLandsAtEveryAlignmentAndBaseline) {
  const FontMetrics metrics = font->getFontMetrics();
  ASSERT_GT(metrics.ascender, 0);
  ASSERT_LT(metrics.descender, 0);
  ASSERT_GT(metrics.capHeight, 0);
  const float s = FONT_SIZE;
  const float lineHeight = metrics.lineHeight;
  const float h = std::ceil(std::max(lineHeight, s));
  const float advance = canvas->measureText(CAPITAL).width;
  // The baseline's distance below the run's top.
  const float baselineInRun = h - lineHeight + metrics.ascender;

  struct Row {
    const char* label;
    GraphicsContext::TextAlign align;
    GraphicsContext::TextBaseline baseline;
    // The run's top relative to the point's y.
    float runTop;
    // The ink's centre relative to the point's x.
    float centerX;
  };
  const float alphabeticTop = -h / 2 - s / 2 - metrics.descender;
  const Row rows[] = {
      // Horizontally: the run starts at x, ends at x, or is centred on it.
      {"start", GraphicsContext::TEXT_ALIGN_START, GraphicsContext::TEXT_BASELINE_ALPHABETIC, alphabeticTop,
       advance / 2},
      {"left", GraphicsContext::TEXT_ALIGN_LEFT, GraphicsContext::TEXT_BASELINE_ALPHABETIC, alphabeticTop,
       advance / 2},
      {"end", GraphicsContext::TEXT_ALIGN_END, GraphicsContext::TEXT_BASELINE_ALPHABETIC, alphabeticTop,
       -advance / 2},
      {"right", GraphicsContext::TEXT_ALIGN_RIGHT, GraphicsContext::TEXT_BASELINE_ALPHABETIC, alphabeticTop,
       -advance / 2},
      {"center", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_ALPHABETIC, alphabeticTop, 0},
      // Vertically: the run's centre half the font size below y (top),
      // half the x-height below (hanging), at y (middle), half the size
      // above (bottom), and for the alphabetic and ideographic baselines
      // half the size plus the descender's depth above.
      {"top", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_TOP, -h / 2 + s / 2, 0},
      {"hanging", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_HANGING,
       -h / 2 + metrics.xHeight / 2, 0},
      {"middle", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_MIDDLE, -h / 2, 0},
      {"ideographic", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_IDEOGRAPHIC,
       alphabeticTop, 0},
      {"bottom", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_BOTTOM, -h / 2 - s / 2, 0},
  };
  const float x = 80;
  const float y = 60;
  // Glyph edges fall between pixels; a pixel of either side may pass the
  // half-coverage mark.
  const float tolerance = 1.5f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clear();
    canvas->setTextAlign(row.align);
    canvas->setTextBaseline(row.baseline);
    canvas->fillText(CAPITAL, x, y);
    const InkBox ink = inkBox(read());
    ASSERT_GT(ink.count, 50) << ink;
    const float baseline = y + row.runTop + baselineInRun;
    EXPECT_NEAR(baseline, ink.bottom, tolerance) << ink << ", baseline expected at " << baseline;
    EXPECT_NEAR(baseline - metrics.capHeight, ink.top, tolerance)
        << ink << ", cap height expected at " << baseline - metrics.capHeight;
    EXPECT_NEAR(x + row.centerX, ink.centerX(), tolerance) << ink;
    EXPECT_LT(ink.width(), advance) << ink << ": the side bearings stay blank";
    if (row.centerX > 0) {
      EXPECT_GE(ink.left, x) << ink << ": the ink starts right of the point";
    } else if (row.centerX < 0) {
      EXPECT_LE(ink.right, x) << ink << ": the ink ends left of the point";
    }
  }
}

// Text at whole-pixel positions without a scale was resampled: glyph edges
// blurred and no pixel reached full coverage. Whatever fractions the
// alignment and baseline add, the run's texels land one to one on pixels:
// the stems of an H are fully covered, and a row across them has only a
// pixel of partial coverage at each of their four edges.
TEST_F(TextDrawingGLTest, TextAtWholePixelsMapsTexelsToPixelsOneToOne) {
  struct Row {
    const char* label;
    GraphicsContext::TextAlign align;
    GraphicsContext::TextBaseline baseline;
    float x;
    float y;
    float size;
  };
  const Row rows[] = {
      {"left, alphabetic", GraphicsContext::TEXT_ALIGN_LEFT, GraphicsContext::TEXT_BASELINE_ALPHABETIC, 40, 80, 40},
      {"left, alphabetic, 15 px", GraphicsContext::TEXT_ALIGN_LEFT, GraphicsContext::TEXT_BASELINE_ALPHABETIC, 40,
       80, 15},
      {"center, middle", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_MIDDLE, 80, 60, 40},
      {"center, bottom, 23 px", GraphicsContext::TEXT_ALIGN_CENTER, GraphicsContext::TEXT_BASELINE_BOTTOM, 80, 60,
       23},
      {"right, top, translated", GraphicsContext::TEXT_ALIGN_RIGHT, GraphicsContext::TEXT_BASELINE_TOP, 100, 30,
       40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clear();
    canvas->setFont(std::make_shared<Font>("DejaVu Sans", 0, row.size));
    canvas->save();
    if (row.baseline == GraphicsContext::TEXT_BASELINE_TOP) canvas->translate(7, 11);
    canvas->setTextAlign(row.align);
    canvas->setTextBaseline(row.baseline);
    canvas->fillText(CAPITAL, row.x, row.y);
    canvas->restore();
    const Pixels pixels = read();
    const InkBox box = inkBox(pixels);
    ASSERT_GT(box.count, 0);
    int peak = 0;
    for (int32_t y = box.top; y < box.bottom; ++y) {
      for (int32_t x = box.left; x < box.right; ++x) peak = std::max(peak, static_cast<int>(pixels.at(x, y).a));
    }
    EXPECT_EQ(peak, 255) << "peak coverage";
    // A row through the middle of the stems, above the crossbar.
    const int32_t y = box.top + (box.bottom - box.top) / 4;
    int partial = 0;
    int full = 0;
    for (int32_t x = box.left - 2; x < box.right + 2; ++x) {
      const uint8_t a = pixels.at(x, y).a;
      if (a == 255) ++full;
      if (a > 0 && a < 255) ++partial;
    }
    EXPECT_LE(partial, 4) << "partly covered pixels across the stems, " << box;
    EXPECT_GE(full, 2) << "fully covered pixels across the stems, " << box;
  }
}

TEST_F(TextDrawingGLTest, MeasuredWidthIsTheInkWidthOfAFullBlock) {
  struct Row {
    const char* label;
    std::string text;
  };
  const Row rows[] = {{"one block", BLOCK}, {"three blocks", std::string(BLOCK) + BLOCK + BLOCK}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clear();
    canvas->fillText(row.text, 10, 80);
    const InkBox ink = inkBox(read());
    const float width = canvas->measureText(row.text).width;
    ASSERT_GT(width, 0);
    EXPECT_NEAR(width, ink.width(), 1.5f) << ink;
    EXPECT_NEAR(10, ink.left, 1.0f) << ink;
  }
}

TEST_F(TextDrawingGLTest, StrokeTextDrawsOnlyTheOutline) {
  canvas->setTextBaseline(GraphicsContext::TEXT_BASELINE_MIDDLE);
  canvas->fillText(BLOCK, 20, 60);
  const InkBox filled = inkBox(read());
  clear();
  canvas->setLineWidth(2);
  canvas->strokeText(BLOCK, 20, 60);
  const Pixels stroked = read();
  const InkBox outline = inkBox(stroked);
  ASSERT_GT(filled.width(), 10) << filled;
  ASSERT_GT(outline.count, 20) << outline;
  // The outline runs along the filled glyph's edges, a pixel or so either
  // side, and leaves the inside empty.
  EXPECT_NEAR(filled.left, outline.left, 2) << outline << " against " << filled;
  EXPECT_NEAR(filled.right, outline.right, 2) << outline << " against " << filled;
  EXPECT_NEAR(filled.top, outline.top, 2) << outline << " against " << filled;
  EXPECT_NEAR(filled.bottom, outline.bottom, 2) << outline << " against " << filled;
  EXPECT_TRUE(regionIs(stroked, filled.left + 4, filled.top + 4, filled.width() - 8, filled.bottom - filled.top - 8,
                       RGBA(0, 0, 0, 0)))
      << "inside the outline";
  const int32_t middle = (filled.top + filled.bottom) / 2;
  EXPECT_GE(stroked.at(filled.left, middle).a, 128) << "the left edge";
  EXPECT_GE(stroked.at(filled.right - 1, middle).a, 128) << "the right edge";
  EXPECT_LT(outline.count, filled.count / 2) << "an outline, not a fill";
}

TEST_F(TextDrawingGLTest, TextFollowsTheTransform) {
  canvas->setTextBaseline(GraphicsContext::TEXT_BASELINE_TOP);
  canvas->setFont(std::make_shared<Font>("DejaVu Sans", 0, 20));
  canvas->fillText(CAPITAL, 10, 8);
  const InkBox plain = inkBox(read());
  clear();
  canvas->scale(2, 2);
  canvas->fillText(CAPITAL, 10, 8);
  const InkBox scaled = inkBox(read());
  clear();
  canvas->setTransform(TransformationMatrix());
  canvas->translate(70, 30);
  canvas->fillText(CAPITAL, 10, 8);
  const InkBox translated = inkBox(read());
  ASSERT_GT(plain.count, 20) << plain;
  // Every edge of the plain ink, doubled; a pixel of the plain ink is two
  // after scaling.
  EXPECT_NEAR(2 * plain.left, scaled.left, 2) << scaled << " against " << plain;
  EXPECT_NEAR(2 * plain.right, scaled.right, 2) << scaled << " against " << plain;
  EXPECT_NEAR(2 * plain.top, scaled.top, 2) << scaled << " against " << plain;
  EXPECT_NEAR(2 * plain.bottom, scaled.bottom, 2) << scaled << " against " << plain;
  EXPECT_NEAR(4 * plain.count, scaled.count, plain.count) << scaled << " against " << plain;
  EXPECT_EQ(plain.left + 70, translated.left) << translated;
  EXPECT_EQ(plain.top + 30, translated.top) << translated;
  EXPECT_EQ(plain.count, translated.count) << translated;
}

// A pattern fill of text shows the pattern where the glyph is and nothing
// elsewhere; the pattern is anchored at the user origin like every fill.
TEST_F(TextDrawingGLTest, PatternTextShowsThePatternOnlyInsideTheGlyph) {
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithData(texels, Texture2D::RGBA8888, 2, 2, Dimension2D(2, 2)));
  texture->setAliasTexParameters();
  GraphicsContext::notifyTextureDirty();
  canvas->setFillPattern(Pattern(std::make_shared<TextureFrame>(texture), GraphicsContext::PATTERN_REPEAT));
  canvas->setTextBaseline(GraphicsContext::TEXT_BASELINE_MIDDLE);
  canvas->fillText(BLOCK, 20, 60);
  const InkBox box = inkBox(read());
  clear();
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
  canvas->fillText(BLOCK, 20, 60);
  const Pixels pixels = read();
  ASSERT_GT(box.width(), 10) << box;
  for (int32_t y = 0; y < HEIGHT; ++y) {
    for (int32_t x = 0; x < WIDTH; ++x) {
      const bool inside = x > box.left && x < box.right - 1 && y > box.top && y < box.bottom - 1;
      const bool outside = x < box.left - 1 || x > box.right || y < box.top - 1 || y > box.bottom;
      // A checkerboard of red and blue texels, one per pixel, from (0, 0).
      const RGBA expected = (x + y) % 2 == 0 ? RGBA(255, 0, 0, 255) : RGBA(0, 0, 255, 255);
      if (inside && !pixelIs(pixels, x, y, expected)) {
        ADD_FAILURE() << pixelIs(pixels, x, y, expected).message();
        return;
      }
      if (outside && !pixelIs(pixels, x, y, RGBA(0, 0, 0, 0))) {
        ADD_FAILURE() << pixelIs(pixels, x, y, RGBA(0, 0, 0, 0)).message();
        return;
      }
    }
  }
}

// Runs come from shared atlas pages. Under a scale and at fractions of a
// pixel, where the texels are filtered across the run's edges, a run drawn
// from its page looks exactly as the same run drawn from a texture of its
// own.
TEST_F(TextDrawingGLTest, RunsFromTheAtlasLookAsFromATextureOfTheirOwn) {
  const char* const text = "Hg|";
  const float x = 10.3f;
  const float y = 70.6f;
  auto underTransform = [this](const std::function<void()>& draw) {
    clear();
    canvas->save();
    canvas->translate(0.37f, 0.21f);
    canvas->scale(1.5f, 1.25f);
    draw();
    canvas->restore();
    return read();
  };
  const Pixels fromAtlas = underTransform([&]() { canvas->fillText(text, x, y); });

  const SPTexture2D own = std::make_shared<Texture2D>();
  ASSERT_TRUE(own->initWithString(text, font, Color4<float>(1, 1, 1, 1), 0));
  const SPTextureFrame frame = std::make_shared<TextureFrame>(own);
  const Dimension2D size = own->getContentSize();
  const Point2D topLeft = alphabeticTopLeft(size, x, y);
  const Pixels fromOwnTexture =
      underTransform([&]() { canvas->drawImage(frame, topLeft.x, topLeft.y, size.width, size.height); });

  ASSERT_GT(inkBox(fromOwnTexture).count, 0);
  const Difference difference = compare(fromAtlas, fromOwnTexture);
  EXPECT_LE(difference.largest, 1) << difference.differing << " pixels differ";
}

// A run is drawn over its ink only (its visible texels and one transparent
// texel around them), which must give the pixels of the whole run's
// quad under any transform: a fractional translation, a scale, a rotation
// and a global alpha (a rotation may move a filtered texel by one level, as
// any two quads over the same texels may). The run has wide empty margins (no ascender, no
// descender, side bearings), so the ink part is clearly smaller.
TEST_F(TextDrawingGLTest, RunDrawnOverItsInkGivesThePixelsOfTheWholeRun) {
  const char* const text = "ace";
  const float x = 12.4f;
  const float y = 60.7f;
  const SPTextureFrame whole = TextTextureCache::getTextFrame(text, font, 0);
  ASSERT_NE(whole, nullptr);
  const Rect& rect = whole->getRect();
  const Point2D topLeft = alphabeticTopLeft(Dimension2D(rect.width, rect.height), x, y);

  struct Row {
    const char* label;
    std::function<void(GraphicsContextGLES2&)> setUp;
    // Along the axes the texel coordinates interpolate to the same values
    // in both quads. Under a rotation the smaller quad's corners round
    // differently, which moves a filtered texel by at most one level.
    int tolerance;
  };
  const Row rows[] = {
      {"translation", [](GraphicsContextGLES2& c) { c.translate(3.37f, -2.61f); }, 0},
      {"scale", [](GraphicsContextGLES2& c) { c.scale(1.7f, 1.3f); }, 0},
      {"rotation",
       [](GraphicsContextGLES2& c) {
         c.translate(40, -10);
         c.rotate(0.35f);
       },
       1},
      {"global alpha",
       [](GraphicsContextGLES2& c) {
         c.setGlobalAlpha(0.75f);
         c.translate(0.5f, 0.25f);
       },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPTextureFrame drawn;
    Point2D drawnAt;
    auto underTransform = [&](const std::function<void()>& draw) {
      clear();
      canvas->save();
      row.setUp(*canvas);
      draw();
      canvas->restore();
      return read();
    };
    const Pixels trimmed = underTransform([&]() {
      TextTextureCache::drawText(text, font, GraphicsContext::TEXT_BASELINE_ALPHABETIC,
                                 GraphicsContext::TEXT_ALIGN_START, x, y, 0,
                                 [&](const SPTextureFrame& frame, const Point2D& at, bool stroke) {
                                   drawn = frame;
                                   drawnAt = at;
                                   canvas->drawTextTexture(frame, at, stroke);
                                 });
    });
    const Pixels full = underTransform([&]() { canvas->drawTextTexture(whole, topLeft, false); });

    ASSERT_NE(drawn, nullptr);
    const Rect& ink = drawn->getRect();
    EXPECT_EQ(drawn->getTexture(), whole->getTexture());
    EXPECT_LT(ink.width * ink.height, 0.9f * rect.width * rect.height) << "the margins are cut";
    EXPECT_GE(ink.x, rect.x);
    EXPECT_GE(ink.y, rect.y);
    EXPECT_LE(ink.x + ink.width, rect.x + rect.width);
    EXPECT_LE(ink.y + ink.height, rect.y + rect.height);
    EXPECT_FLOAT_EQ(drawnAt.x - topLeft.x, ink.x - rect.x);
    EXPECT_FLOAT_EQ(drawnAt.y - topLeft.y, ink.y - rect.y);

    ASSERT_GT(inkBox(full).count, 20);
    const Difference difference = compare(trimmed, full);
    EXPECT_LE(difference.largest, row.tolerance) << difference.differing << " pixels differ";
  }
}

// Under a transform of unit scale along the axes (a fractional
// translation, or the flip of a screen whose rows count up) a run lands on
// whole pixels one texel to a pixel; it is then sampled nearest and drawn
// over its visible texels only. That must give exactly the pixels of the
// whole run's frame drawn with linear filtering (drawImage) at the same
// whole-pixel place. Under a scale the run is filtered as before, so the
// same comparison holds there with the unsnapped place.
TEST_F(TextDrawingGLTest, RunsOnWholePixelsGiveThePixelsOfLinearFiltering) {
  const char* const text = "Wag|";
  const float x = 11.37f;
  const float y = 64.62f;
  struct Row {
    const char* label;
    TransformationMatrix transform;
    // Whether the run's place snaps to whole pixels under the transform.
    bool snaps;
  };
  TransformationMatrix translated;
  translated.translate(3.41f, -2.73f);
  TransformationMatrix flipped;
  flipped.translate(0.35f, HEIGHT + 0.6f);
  flipped.scale(1, -1);
  TransformationMatrix mirrored;
  mirrored.translate(WIDTH - 0.2f, 0.45f);
  mirrored.scale(-1, 1);
  TransformationMatrix scaled;
  scaled.translate(0.3f, 0.1f);
  scaled.scale(1.3f, 1.1f);
  const Row rows[] = {
      {"fractional translation", translated, true},
      {"rows flipped, as on a screen", flipped, true},
      {"columns flipped", mirrored, true},
      {"scale, filtered linearly", scaled, false},
  };
  const SPTextureFrame whole = TextTextureCache::getTextFrame(text, font, 0);
  ASSERT_NE(whole, nullptr);
  const Rect& rect = whole->getRect();
  const Point2D topLeft = alphabeticTopLeft(Dimension2D(rect.width, rect.height), x, y);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const float* m = row.transform.m;
    Point2D at = topLeft;
    if (row.snaps) {
      // The place whose corner maps to the nearest whole pixel.
      at.x = (std::round(m[0] * at.x + m[12]) - m[12]) * m[0];
      at.y = (std::round(m[5] * at.y + m[13]) - m[13]) * m[5];
    }
    auto underTransform = [&](const std::function<void()>& draw) {
      clear();
      canvas->save();
      canvas->setTransform(row.transform);
      draw();
      canvas->restore();
      return read();
    };
    const Pixels drawn = underTransform([&]() { canvas->fillText(text, x, y); });
    const Pixels linear = underTransform([&]() { canvas->drawImage(whole, at.x, at.y, rect.width, rect.height); });
    ASSERT_GT(inkBox(linear).count, 40);
    const Difference difference = compare(drawn, linear);
    EXPECT_EQ(difference.largest, 0) << difference.differing << " pixels differ";
  }
}

// Runs sampled nearest and quads of the same atlas page that must be
// filtered (a scaled drawImage of a run) go out in separate batches, and
// the page filters linearly again afterwards: a scaled draw of the page
// before, beside and after runs on whole pixels gives the same pixels.
TEST_F(TextDrawingGLTest, NearestSampledRunsLeaveTheAtlasFilteringLinearly) {
  const char* const text = "Hg|";
  const SPTextureFrame frame = TextTextureCache::getTextFrame(text, font, 0);
  ASSERT_NE(frame, nullptr);
  const Rect& rect = frame->getRect();
  // In the lower part of the canvas, clear of the run drawn in the upper.
  auto drawScaled = [&]() { canvas->drawImage(frame, 6.3f, 62.45f, rect.width * 1.6f, rect.height * 1.35f); };
  auto lowerPart = [](const Pixels& pixels) {
    Pixels part = pixels;
    for (int32_t yy = 0; yy < 60; ++yy) {
      for (int32_t xx = 0; xx < part.width; ++xx) {
        std::fill_n(&part.rgba[(static_cast<size_t>(yy) * part.width + xx) * 4], 4, 0);
      }
    }
    return part;
  };
  clear();
  drawScaled();
  const Pixels before = read();
  ASSERT_GT(inkBox(before).count, 40);
  ASSERT_EQ(inkBox(before).top, inkBox(lowerPart(before)).top) << "the scaled run stays in the lower part";

  clear();
  canvas->setTextBaseline(GraphicsContext::TEXT_BASELINE_TOP);
  canvas->fillText(text, 10.4f, 2.3f);
  drawScaled();
  canvas->fillText(text, 80.6f, 4.1f);
  const Pixels beside = read();
  clear();
  drawScaled();
  const Pixels after = read();

  Difference difference = compare(lowerPart(beside), before);
  EXPECT_EQ(difference.largest, 0) << "beside runs on whole pixels: " << difference.differing << " pixels differ";
  difference = compare(after, before);
  EXPECT_EQ(difference.largest, 0) << "after them: " << difference.differing << " pixels differ";
  EXPECT_GT(inkBox(beside).count, inkBox(before).count) << "the runs were drawn";
}

// Filled runs in a colour on whole pixels are drawn glyph by glyph from the
// glyph atlas the first time: the pixels of the run rendered whole and
// drawn from its texture, for every alignment and baseline, for colours
// with alpha, under fractional translations and a flipped screen. Where
// two glyphs share a pixel they are blended on the target rather than in
// the run's bitmap, which may move it by one level.
TEST_F(TextDrawingGLTest, RunsDrawnGlyphByGlyphGiveThePixelsOfTheRenderedRun) {
  struct Row {
    const char* label;
    const char* text;
    float size;
    GraphicsContext::TextAlign align;
    GraphicsContext::TextBaseline baseline;
    RGBA color;
    float alpha;
    std::function<void(GraphicsContextGLES2&)> transform;
  };
  auto none = [](GraphicsContextGLES2&) {};
  const Row rows[] = {
      {"kerned capitals", "AVAWa To", 24, GraphicsContext::TEXT_ALIGN_START,
       GraphicsContext::TEXT_BASELINE_ALPHABETIC, WHITE, 1, none},
      {"digits centred, top", "Score: 90817", 13, GraphicsContext::TEXT_ALIGN_CENTER,
       GraphicsContext::TEXT_BASELINE_TOP, RGBA(255, 200, 40, 255), 1, none},
      {"right, middle, fractional translation", "jig|gy", 31, GraphicsContext::TEXT_ALIGN_RIGHT,
       GraphicsContext::TEXT_BASELINE_MIDDLE, RGBA(40, 255, 120, 255), 1,
       [](GraphicsContextGLES2& c) { c.translate(-3.37f, 2.61f); }},
      {"translucent colour, global alpha, hanging", "Hello, world", 17, GraphicsContext::TEXT_ALIGN_END,
       GraphicsContext::TEXT_BASELINE_HANGING, RGBA(255, 0, 0, 230), 0.8f, none},
      {"rows flipped, bottom", "Flip 42", 20, GraphicsContext::TEXT_ALIGN_LEFT, GraphicsContext::TEXT_BASELINE_BOTTOM,
       WHITE, 1,
       [](GraphicsContextGLES2& c) {
         c.translate(0.35f, HEIGHT + 0.6f);
         c.scale(1, -1);
       }},
  };
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  const float x = 80.3f;
  const float y = 60.45f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPFont rowFont = std::make_shared<Font>("DejaVu Sans", 0, row.size);
    auto draw = [&](const std::function<void()>& text) {
      clear();
      canvas->save();
      row.transform(*canvas);
      canvas->setFont(rowFont);
      canvas->setTextAlign(row.align);
      canvas->setTextBaseline(row.baseline);
      canvas->setGlobalAlpha(row.alpha);
      setFill(row.color);
      text();
      canvas->restore();
      return read();
    };
    const size_t glyphsBefore = runs.getGlyphAtlas().size();
    const Pixels glyphs = draw([&]() { canvas->fillText(row.text, x, y); });
    EXPECT_GT(runs.getGlyphAtlas().size(), glyphsBefore) << "drawn from the glyph atlas";
    EXPECT_FALSE(runs.isCached(TextTextureCache::makeKey(0, row.text, *rowFont))) << "no run rendered";
    const Pixels whole = draw([&]() {
      TextTextureCache::drawText(row.text, rowFont, row.baseline, row.align, x, y, 0,
                                 [&](const SPTextureFrame& frame, const Point2D& at, bool stroke) {
                                   canvas->drawTextTexture(frame, at, stroke);
                                 });
    });
    ASSERT_GT(inkBox(whole).count, 20);
    const Difference difference = compare(glyphs, whole);
    EXPECT_LE(difference.largest, 1) << difference.differing << " pixels differ";
  }
}

// A run drawn again is rendered whole and cached: one quad from then on,
// the same pixels. A string drawn once in another font is another run.
TEST_F(TextDrawingGLTest, ARunDrawnAgainIsRenderedAndCached) {
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  const char* const text = "Again 7";
  clear();
  canvas->fillText(text, 10.5f, 60);
  const Pixels first = read();
  EXPECT_FALSE(runs.isCached(TextTextureCache::makeKey(0, text, *font)));
  const size_t glyphs = runs.getGlyphAtlas().size();
  clear();
  canvas->fillText(text, 10.5f, 60);
  const Pixels second = read();
  EXPECT_TRUE(runs.isCached(TextTextureCache::makeKey(0, text, *font))) << "the second time renders the run";
  EXPECT_EQ(runs.getGlyphAtlas().size(), glyphs);
  EXPECT_LE(compare(first, second).largest, 1);

  const SPFont smaller = std::make_shared<Font>("DejaVu Sans", 0, 20);
  canvas->setFont(smaller);
  canvas->fillText(text, 10.5f, 100);
  EXPECT_FALSE(runs.isCached(TextTextureCache::makeKey(0, text, *smaller)));
  EXPECT_GT(runs.getGlyphAtlas().size(), glyphs) << "new glyphs for the new size";
}

// A new string whose glyphs at their sub-pixel places are all in the atlas
// uploads nothing: in a font whose digits all advance alike, "00" and "11"
// put the glyphs of "10" and "01" at the same places.
TEST_F(TextDrawingGLTest, OnlyGlyphsNotYetInTheAtlasAreUploaded) {
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  canvas->setFont(std::make_shared<Font>("DejaVu Sans Mono", 0, 21.3f));
  canvas->fillText("10", 5, 40);
  canvas->fillText("01", 5, 80);
  const uint64_t uploaded = runs.getGlyphAtlas().getUploadedTexels();
  const size_t glyphs = runs.getGlyphAtlas().size();
  EXPECT_EQ(glyphs, 4u);
  canvas->fillText("00", 60, 40);
  canvas->fillText("11", 60, 80);
  EXPECT_EQ(runs.getGlyphAtlas().getUploadedTexels(), uploaded);
  EXPECT_EQ(runs.getGlyphAtlas().size(), glyphs);
  canvas->fillText("12", 100, 80);
  EXPECT_GT(runs.getGlyphAtlas().getUploadedTexels(), uploaded) << "the 2 is new";
  // Uploads are of the glyph's own rectangle and its padding: well below
  // the run's whole bitmap for a narrow glyph.
  EXPECT_LT(runs.getGlyphAtlas().getUploadedTexels() - uploaded,
            static_cast<uint64_t>(canvas->measureText("12").width * 25));
}

// Runs the glyph atlas does not serve are drawn from their rendered
// texture as before, and their glyphs are not kept: strokes, gradient and
// pattern fills, a scale, an operation other than drawing over, text with
// a line feed.
TEST_F(TextDrawingGLTest, RunsTheGlyphAtlasDoesNotServeAreRenderedWhole) {
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  Gradient gradient(Point2D(0, 0), Point2D(100, 0));
  gradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
  gradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
  struct Row {
    const char* label;
    const char* text;
    std::function<void()> draw;
  };
  const Row rows[] = {
      {"stroke", "Stroked", [this]() { canvas->strokeText("Stroked", 10, 60); }},
      {"gradient",
       "Gradient",
       [&]() {
         canvas->setFillGradient(gradient);
         canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
         canvas->fillText("Gradient", 10, 60);
       }},
      {"scale",
       "Scaled",
       [this]() {
         canvas->scale(1.5f, 1.5f);
         canvas->fillText("Scaled", 10, 60);
       }},
      {"copy",
       "Copied",
       [this]() {
         canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
         canvas->fillText("Copied", 10, 60);
       }},
      {"line feed", "two\nlines", [this]() { canvas->fillText("two\nlines", 10, 60); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clear();
    const size_t glyphs = runs.getGlyphAtlas().size();
    canvas->save();
    row.draw();
    canvas->restore();
    EXPECT_EQ(runs.getGlyphAtlas().size(), glyphs);
    EXPECT_GT(inkBox(read()).count, 20);
  }
}

// A page that draws glyphs without end (the alphabet at ever new sizes,
// each a face of its own) keeps the glyph atlas within its pages: full
// pages are emptied and taken again, the page textures alive stay within
// the atlas's bound once the frame is drawn, and text drawn after that
// still gives the pixels of the rendered run.
TEST_F(TextDrawingGLTest, EndlessDistinctGlyphsKeepTheAtlasBounded) {
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  auto livePages = []() {
    size_t count = 0;
    for (const Texture2D* texture : Texture2D::getLiveTextures()) {
      if (texture->getPixelFormat() == Texture2D::AI88) ++count;
    }
    return count;
  };
  for (int size = 60; size <= 200; size += 2) {
    canvas->setFont(std::make_shared<Font>("DejaVu Sans", 0, static_cast<float>(size)));
    canvas->fillText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", -10, 100);
    ASSERT_LE(runs.getGlyphAtlas().getPageCount(), GlyphAtlas::MAX_PAGES) << "at size " << size;
  }
  canvas->flush();
  EXPECT_GT(runs.getGlyphAtlas().getEvictions(), 0u);
  EXPECT_LE(livePages(), GlyphAtlas::MAX_PAGES);

  const char* const text = "After 1234";
  canvas->setFont(font);
  clear();
  const size_t glyphs = runs.getGlyphAtlas().size();
  canvas->fillText(text, 8.6f, 70.2f);
  const Pixels drawn = read();
  EXPECT_GT(runs.getGlyphAtlas().size(), glyphs);
  clear();
  TextTextureCache::drawText(text, font, GraphicsContext::TEXT_BASELINE_ALPHABETIC, GraphicsContext::TEXT_ALIGN_START,
                             8.6f, 70.2f, 0, [&](const SPTextureFrame& frame, const Point2D& at, bool stroke) {
                               canvas->drawTextTexture(frame, at, stroke);
                             });
  const Pixels whole = read();
  ASSERT_GT(inkBox(whole).count, 20);
  EXPECT_LE(compare(drawn, whole).largest, 1);
}

// A GL context made anew forgets the glyph atlas with the runs: a string
// drawn before is drawn glyph by glyph again from new pages, with the same
// pixels.
TEST_F(TextDrawingGLTest, AResetGLContextDrawsGlyphsFromANewAtlas) {
  TextRunCache& runs = canvas->getRenderer().getDevice().getTextCache();
  const char* const text = "Reset 31";
  clear();
  canvas->fillText(text, 12.2f, 70);
  const Pixels before = read();
  ASSERT_GT(runs.getGlyphAtlas().size(), 0u);
  GraphicsContext::notifyContextReset();
  EXPECT_EQ(runs.getGlyphAtlas().size(), 0u);
  EXPECT_EQ(runs.getGlyphAtlas().getPageCount(), 0u);
  clear();
  canvas->fillText(text, 12.2f, 70);
  const Pixels after = read();
  EXPECT_GT(runs.getGlyphAtlas().size(), 0u) << "glyph by glyph again";
  EXPECT_FALSE(runs.isCached(TextTextureCache::makeKey(0, text, *font)));
  ASSERT_GT(inkBox(after).count, 20);
  EXPECT_EQ(compare(before, after).largest, 0);
}

// A run of spaces has no visible texel: it draws nothing at all, and a
// following run still draws.
TEST_F(TextDrawingGLTest, RunWithoutInkDrawsNothing) {
  int draws = 0;
  TextTextureCache::drawText("   ", font, GraphicsContext::TEXT_BASELINE_ALPHABETIC, GraphicsContext::TEXT_ALIGN_START,
                             10, 60, 0, [&](const SPTextureFrame&, const Point2D&, bool) { ++draws; });
  EXPECT_EQ(draws, 0);
  ASSERT_NE(TextTextureCache::getTextFrame("   ", font, 0), nullptr) << "the run is cached all the same";
  canvas->fillText("   ", 10, 60);
  EXPECT_EQ(inkBox(read()).count, 0);
  canvas->fillText(CAPITAL, 10, 60);
  EXPECT_GT(inkBox(read()).count, 20);
}

// The runs of a frame in a colour wait in one batch a texture, whatever
// their strings and sizes: the runs drawn for the first time come from the
// glyph atlas's page in one draw, and once they are drawn again, from the
// page of rendered runs in one more.
TEST_F(TextDrawingGLTest, RunsInAColourGoOutInOneDraw) {
  clear();
  canvas->flush();
  const char* const strings[] = {"one", "two", "three", "four"};
  auto drawRuns = [&](int first, int count) {
    testing::resetGLCalls();
    for (int i = first; i < first + count; ++i) {
      canvas->setFont(std::make_shared<Font>("DejaVu Sans", 0, i % 2 == 0 ? 12.0f : 20.0f));
      setFill(i % 3 == 0 ? RED : GREEN);
      canvas->fillText(strings[i % 4], 5.0f + (i % 8) * 10, 20.0f + (i % 8) * 10);
    }
    canvas->flush();
    return testing::glCalls().drawElements;
  };
  EXPECT_EQ(drawRuns(0, 4), 1) << "drawn glyph by glyph";
  EXPECT_EQ(drawRuns(4, 4), 1) << "drawn again: rendered runs";
  EXPECT_EQ(drawRuns(8, 4), 1) << "drawn again: rendered runs";
  const Pixels pixels = read();
  EXPECT_GT(inkBox(pixels).count, 0);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

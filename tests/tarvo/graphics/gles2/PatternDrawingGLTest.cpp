// Pattern fills and strokes drawn by the OpenGL ES 2 context, proven by the
// pixels read back: every repetition mode with every drawing operation, the
// copies along x and y, and nothing outside the pattern on the sides where
// it does not repeat, with the pattern anchored at a translated user origin
// so that negative user coordinates are drawn too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t SIZE = 32;
// The user origin, where the pattern's first copy starts, in pixels.
const int32_t ORIGIN = 8;
// The pattern image: 4 x 4 texels, red in the top-left 2 x 2 quadrant and
// blue elsewhere, so each copy's phase shows along both axes.
const int32_t TILE = 4;

RGBA tileTexel(int32_t u, int32_t v) { return u < TILE / 2 && v < TILE / 2 ? RED : BLUE; }

int32_t floorMod(int32_t value, int32_t modulus) {
  const int32_t rest = value % modulus;
  return rest < 0 ? rest + modulus : rest;
}

struct Mode {
  const char* label;
  GraphicsContext::PatternRepeat repeat;
  bool alongX;
  bool alongY;
};

const Mode MODES[] = {
    {"repeat", GraphicsContext::PATTERN_REPEAT, true, true},
    {"repeat-x", GraphicsContext::PATTERN_REPEAT_X, true, false},
    {"repeat-y", GraphicsContext::PATTERN_REPEAT_Y, false, true},
    {"no-repeat", GraphicsContext::PATTERN_NO_REPEAT, false, false},
};

// The colour of the pattern at the user coordinates (u, v) of a pixel:
// the image's copy there, or nothing beyond the copies.
RGBA patternAt(const Mode& mode, int32_t u, int32_t v) {
  if (!mode.alongX && (u < 0 || u >= TILE)) return CLEAR;
  if (!mode.alongY && (v < 0 || v >= TILE)) return CLEAR;
  return tileTexel(floorMod(u, TILE), floorMod(v, TILE));
}

// Each test draws into a SIZE x SIZE canvas texture and reads it back;
// the pattern image is made before each test.
class PatternDrawingGLTest : public CanvasGLTest {
 protected:
  PatternDrawingGLTest() : CanvasGLTest(SIZE, SIZE) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    tile = makeFrame(TILE, TILE, [](int32_t u, int32_t v) { return tileTexel(u, v); });
  }

  void TearDown() override {
    tile.reset();
    CanvasGLTest::TearDown();
  }

  // Every pixel of the canvas against expected (x, y); the failure names
  // the first pixel that differs and how many do.
  ::testing::AssertionResult canvasIs(const std::function<RGBA(int32_t, int32_t)>& expected, int tolerance = 0) {
    const Pixels pixels = read();
    int32_t wrong = 0;
    int32_t firstX = -1;
    int32_t firstY = -1;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        if (pixels.at(x, y).near(expected(x, y), tolerance)) continue;
        if (wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; the first: "
                                         << pixelIs(pixels, firstX, firstY, expected(firstX, firstY), tolerance)
                                                .message();
  }

  void usePattern(const Mode& mode, bool stroke) {
    const Pattern pattern(tile, mode.repeat);
    if (stroke) {
      canvas->setStrokePattern(pattern);
      canvas->setStrokeStyleType(GraphicsContext::FILL_STYLE_PATTERN);
    } else {
      canvas->setFillPattern(pattern);
      canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
    }
  }

  SPTextureFrame tile;
};

// In user coordinates, the fills cover [-6, 18) x [-6, 14); strokeRect the
// band of width 8 around the square from (-2, -2) to (14, 14): outside
// [-6, 18) x [-6, 18), inside [2, 10) x [2, 10); the strokes a cross of two
// lines of width 8, [-6, 18) x [-6, 2) and [2, 10) x [-6, 18). The
// pattern's copies start at the user origin, pixel (8, 8).
TEST_F(PatternDrawingGLTest, EveryModeWithEveryOperation) {
  auto filled = [](int32_t u, int32_t v) { return u >= -6 && u < 18 && v >= -6 && v < 14; };
  auto band = [](int32_t u, int32_t v) {
    const bool outer = u >= -6 && u < 18 && v >= -6 && v < 18;
    const bool hole = u >= 2 && u < 10 && v >= 2 && v < 10;
    return outer && !hole;
  };
  auto cross = [](int32_t u, int32_t v) {
    return (u >= -6 && u < 18 && v >= -6 && v < 2) || (u >= 2 && u < 10 && v >= -6 && v < 18);
  };
  auto fillRectangle = std::make_shared<path::Path>();
  fillRectangle->rect(-6, -6, 24, 20);
  auto crossPath = std::make_shared<path::Path>();
  crossPath->moveTo(-6, -2);
  crossPath->lineTo(18, -2);
  crossPath->moveTo(6, -6);
  crossPath->lineTo(6, 18);

  struct Operation {
    const char* label;
    bool stroke;
    std::function<bool(int32_t, int32_t)> covers;
    std::function<void(GraphicsContextGLES2&)> draw;
  };
  const Operation operations[] = {
      {"fillRect", false, filled, [](GraphicsContextGLES2& c) { c.fillRect(-6, -6, 24, 20); }},
      {"fill", false, filled,
       [](GraphicsContextGLES2& c) {
         c.beginPath();
         c.rect(-6, -6, 24, 20);
         c.fill();
       }},
      {"fillPath", false, filled, [&](GraphicsContextGLES2& c) { c.fillPath(fillRectangle); }},
      {"strokeRect", true, band, [](GraphicsContextGLES2& c) { c.strokeRect(-2, -2, 16, 16); }},
      {"stroke", true, cross,
       [](GraphicsContextGLES2& c) {
         c.beginPath();
         c.moveTo(-6, -2);
         c.lineTo(18, -2);
         c.moveTo(6, -6);
         c.lineTo(6, 18);
         c.stroke();
       }},
      {"strokePath", true, cross, [&](GraphicsContextGLES2& c) { c.strokePath(crossPath); }},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.label);
    for (const Mode& mode : MODES) {
      SCOPED_TRACE(mode.label);
      canvas->setTransform(TransformationMatrix());
      canvas->clear(Color4<float>(0, 0, 0, 0));
      canvas->translate(ORIGIN, ORIGIN);
      canvas->setLineWidth(8);
      usePattern(mode, operation.stroke);
      operation.draw(*canvas);
      EXPECT_TRUE(canvasIs([&](int32_t x, int32_t y) {
        const int32_t u = x - ORIGIN;
        const int32_t v = y - ORIGIN;
        return operation.covers(u, v) ? patternAt(mode, u, v) : CLEAR;
      }));
    }
  }
}

// Under a scale the copies grow with the user space: each texel covers 2 x 2
// pixels, and the one copy of no-repeat 8 x 8.
TEST_F(PatternDrawingGLTest, CopiesScaleWithTheTransform) {
  for (const Mode& mode : MODES) {
    SCOPED_TRACE(mode.label);
    canvas->setTransform(TransformationMatrix());
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->translate(ORIGIN, ORIGIN);
    canvas->scale(2, 2);
    usePattern(mode, false);
    canvas->fillRect(-4, -4, 16, 16);
    EXPECT_TRUE(canvasIs([&](int32_t x, int32_t y) {
      // The user coordinates of the pixel, rounded down.
      const int32_t u = (x - ORIGIN) >= 0 ? (x - ORIGIN) / 2 : -((ORIGIN - x + 1) / 2);
      const int32_t v = (y - ORIGIN) >= 0 ? (y - ORIGIN) / 2 : -((ORIGIN - y + 1) / 2);
      return patternAt(mode, u, v);
    }));
  }
}

// A pattern drawn at half global alpha is premultiplied like every other
// fill: each channel of the texel is halved.
TEST_F(PatternDrawingGLTest, GlobalAlphaScalesEveryChannel) {
  for (const Mode& mode : MODES) {
    SCOPED_TRACE(mode.label);
    canvas->setGlobalAlpha(1);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
    canvas->setFillColor(Color4<uint8_t>(0, 255, 0, 255));
    canvas->fillRect(0, 16, SIZE, 16);
    canvas->setGlobalAlpha(0.5f);
    usePattern(mode, false);
    canvas->fillRect(0, 0, SIZE, SIZE);
    EXPECT_TRUE(canvasIs(
        [&](int32_t x, int32_t y) {
          const RGBA texel = patternAt(mode, x, y);
          const RGBA background = y >= 16 ? GREEN : CLEAR;
          // texel / 2 + background x (1 - texel alpha / 2)
          const float keep = 1 - texel.a / 510.0f;
          return RGBA(static_cast<uint8_t>(texel.r / 2 + background.r * keep),
                      static_cast<uint8_t>(texel.g / 2 + background.g * keep),
                      static_cast<uint8_t>(texel.b / 2 + background.b * keep),
                      static_cast<uint8_t>(texel.a / 2 + background.a * keep));
        },
        2));
  }
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

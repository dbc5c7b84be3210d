// Fills with more points than the general fill takes within a frame are
// counted in the stencil buffer instead: self-intersecting scribbles, as a
// hostile page draws them, proven by the pixels against the tessellated
// fill and against the nonzero rule evaluated at every pixel centre, in
// every fill style, under a clip and with an unbounded composite operation.
// How long each way takes is measured in bench/path, not here.
//
// The canvas has no antialiasing, so a pixel is covered exactly when its
// centre lies inside the shape; pixels whose centre lies within a small
// margin of an edge are left out, since the rasteriser snaps vertices to
// its sub-pixel grid.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/path/Path.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t SIZE = 128;
const double EDGE_MARGIN = 1.0 / 32;

// count pseudo-random points within the canvas, the same every run.
std::vector<Point2D> scribble(int count, uint32_t seed) {
  std::vector<Point2D> points;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = 4 + static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * (SIZE - 8);
    seed = seed * 1664525u + 1013904223u;
    const float y = 4 + static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * (SIZE - 8);
    points.emplace_back(x, y);
  }
  return points;
}

// Per pixel of the canvas: whether its centre is inside the closed polygon
// by the nonzero rule, and whether it is farther than EDGE_MARGIN from every
// edge.
struct Coverage {
  std::vector<bool> inside;
  std::vector<bool> clear;
};

Coverage nonzeroCoverage(const std::vector<Point2D>& points) {
  Coverage coverage;
  coverage.inside.assign(SIZE * SIZE, false);
  coverage.clear.assign(SIZE * SIZE, true);
  for (int32_t y = 0; y < SIZE; ++y) {
    for (int32_t x = 0; x < SIZE; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      int winding = 0;
      bool clear = true;
      for (size_t i = 0; i < points.size(); ++i) {
        const Point2D& a = points[i];
        const Point2D& b = points[(i + 1) % points.size()];
        const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
        const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (ay <= py && by > py && cross > 0) ++winding;
        if (ay > py && by <= py && cross < 0) --winding;
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        const double ex = ax + t * dx - px, ey = ay + t * dy - py;
        if (ex * ex + ey * ey < EDGE_MARGIN * EDGE_MARGIN) clear = false;
      }
      coverage.inside[y * SIZE + x] = winding != 0;
      coverage.clear[y * SIZE + x] = clear;
    }
  }
  return coverage;
}

class LargeFillGLTest : public CanvasGLTest {
 protected:
  LargeFillGLTest() : CanvasGLTest(SIZE, SIZE) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    canvas->clear(Color4<float>(0, 0, 0, 0));
    setFill(RED);
  }

  void trace(const std::vector<Point2D>& points) {
    canvas->beginPath();
    canvas->moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) canvas->lineTo(points[i].x, points[i].y);
    canvas->closePath();
  }

  static path::SPPath pathOf(const std::vector<Point2D>& points) {
    auto made = std::make_shared<path::Path>();
    made->beginPath();
    made->moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) made->lineTo(points[i].x, points[i].y);
    made->closePath();
    return made;
  }

  // Pixels away from the edges that differ from expected(x, y, inside).
  static ::testing::AssertionResult matches(const Pixels& pixels, const Coverage& coverage,
                                            const std::function<RGBA(int32_t, int32_t, bool)>& expected) {
    int wrong = 0;
    std::string first;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        if (!coverage.clear[y * SIZE + x]) continue;
        const RGBA want = expected(x, y, coverage.inside[y * SIZE + x]);
        const RGBA got = pixels.at(x, y);
        if (got.near(want, 1)) continue;
        if (wrong++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got.r) + "," +
                  std::to_string(got.g) + "," + std::to_string(got.b) + "," + std::to_string(got.a) +
                  ", expected " + std::to_string(want.r) + "," + std::to_string(want.g) + "," +
                  std::to_string(want.b) + "," + std::to_string(want.a);
        }
      }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; the first " << first;
  }
};

RGBA redInside(int32_t, int32_t, bool inside) { return inside ? RED : CLEAR; }

// A scribble just beyond the budget: the stencil fill gives the pixels of
// its tessellation (each triangle filled alone), and both follow the
// nonzero rule; one within the budget, and a long outline that never
// crosses itself, still go through the tessellator.
TEST_F(LargeFillGLTest, AScribbleBeyondTheBudgetFillsThePixelsOfItsTessellation) {
  const std::vector<Point2D> small = scribble(60, 7);
  const std::vector<Point2D> large = scribble(150, 11);
  EXPECT_FALSE(pathOf(small)->fillExceedsTessellationBudget());
  // Many points that never cross keep the general fill, which is fast for
  // them.
  std::vector<Point2D> outline;
  for (int i = 0; i < 1000; ++i) {
    const double a = 2 * M_PI * i / 1000;
    const double r = 40 + 10 * std::sin(37 * a);
    outline.emplace_back(static_cast<float>(64 + r * std::cos(a)), static_cast<float>(64 + r * std::sin(a)));
  }
  EXPECT_FALSE(pathOf(outline)->fillExceedsTessellationBudget());
  path::SPPath largePath = pathOf(large);
  ASSERT_TRUE(largePath->fillExceedsTessellationBudget());

  trace(small);
  canvas->fill();
  EXPECT_TRUE(matches(read(), nonzeroCoverage(small), redInside)) << "tessellated";

  const Coverage coverage = nonzeroCoverage(large);
  canvas->clear(Color4<float>(0, 0, 0, 0));
  trace(large);
  canvas->fill();
  const Pixels throughStencil = read();
  EXPECT_TRUE(matches(throughStencil, coverage, redInside)) << "through the stencil";

  path::TessellationData triangles;
  path::Tessellator::getInstance().tessellateFill(*largePath->getPolylines(), triangles, nullptr);
  ASSERT_FALSE(triangles.isEmpty());
  canvas->clear(Color4<float>(0, 0, 0, 0));
  for (const path::TessellationData::Batch& batch : triangles.getBatches()) {
    for (uint32_t i = 0; i + 2 < batch.indexCount; i += 3) {
      canvas->beginPath();
      for (uint32_t k = 0; k < 3; ++k) {
        const Point2D& p = triangles.getVertices()[batch.firstVertex + triangles.getIndices()[batch.firstIndex + i + k]];
        if (k == 0) {
          canvas->moveTo(p.x, p.y);
        } else {
          canvas->lineTo(p.x, p.y);
        }
      }
      canvas->closePath();
      canvas->fill();
    }
  }
  const Pixels tessellated = read();
  EXPECT_TRUE(matches(tessellated, coverage, [&throughStencil](int32_t x, int32_t y, bool) {
    return throughStencil.at(x, y);
  })) << "the tessellation against the stencil fill";
}

// A 4,000-point scribble, which the tessellator would take minutes over,
// in every fill style, under a clip and with an unbounded composite
// operation; the canvas draws normally afterwards.
TEST_F(LargeFillGLTest, AHugeScribbleFillsByTheNonzeroRuleInEveryStyle) {
  const std::vector<Point2D> points = scribble(4000, 3);
  ASSERT_TRUE(pathOf(points)->fillExceedsTessellationBudget());
  const Coverage coverage = nonzeroCoverage(points);
  auto inClip = [](int32_t x, int32_t y) { return x >= 16 && x < 96 && y >= 24 && y < 112; };
  struct Row {
    const char* label;
    std::function<void()> style;
    std::function<RGBA(int32_t, int32_t, bool)> expected;
  };
  const std::vector<Row> rows = {
      {"a colour", [this]() { setFill(RED); }, [](int32_t, int32_t, bool inside) { return inside ? RED : BLUE; }},
      {"a colour under a clip",
       [this]() {
         clipToRect(16, 24, 80, 88);
         setFill(RED);
       },
       [&inClip](int32_t x, int32_t y, bool inside) { return inside && inClip(x, y) ? RED : BLUE; }},
      {"copy under a clip",
       [this]() {
         clipToRect(16, 24, 80, 88);
         setFill(GREEN);
         canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
       },
       [&inClip](int32_t x, int32_t y, bool inside) { return inClip(x, y) ? (inside ? GREEN : CLEAR) : BLUE; }},
      {"a gradient",
       [this]() {
         Gradient gradient(Point2D(0, 0), Point2D(SIZE, 0));
         gradient.addColorStop(0, Color4<float>(0, 1, 0, 1));
         gradient.addColorStop(1, Color4<float>(0, 1, 0, 1));
         canvas->setFillGradient(gradient);
         canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
       },
       [](int32_t, int32_t, bool inside) { return inside ? GREEN : BLUE; }},
      {"a pattern",
       [this]() {
         canvas->setFillPattern(Pattern(solidFrame(GREEN, 4), GraphicsContext::PATTERN_REPEAT));
         canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
       },
       [](int32_t, int32_t, bool inside) { return inside ? GREEN : BLUE; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    setFill(BLUE);
    canvas->fillRect(0, 0, SIZE, SIZE);
    canvas->save();
    row.style();
    trace(points);
    canvas->fill();
    canvas->restore();
    EXPECT_TRUE(matches(read(), coverage, row.expected));
    // The stencil holds no coverage afterwards: a plain fill covers only its
    // rectangle.
    setFill(WHITE);
    canvas->fillRect(0, 0, 2, 2);
    const Pixels after = read();
    EXPECT_EQ(after.at(0, 0), WHITE);
    EXPECT_NE(after.at(3, 3), WHITE);
  }
}

// A clip by a scribble beyond the budget is counted in the stencil as the
// fill is, never through the general fill: alone, nested in a rectangle
// clip either way round, rebuilt after a gradient fill, and under a fill
// that is itself counted in the stencil. A scribble just beyond the budget
// comes first (the general fill would take it in reasonable time), then a
// 4,000-point one, which the general fill would take minutes over.
TEST_F(LargeFillGLTest, AScribbleBeyondTheBudgetClipsByTheNonzeroRuleWithoutTheGeneralFill) {
  auto inRect = [](int32_t x, int32_t y) { return x >= 16 && x < 96 && y >= 24 && y < 112; };
  const std::vector<Point2D> other = scribble(150, 5);
  ASSERT_TRUE(pathOf(other)->fillExceedsTessellationBudget());
  const Coverage otherCoverage = nonzeroCoverage(other);
  struct Row {
    const char* label;
    // Sets the clip (the scribble traced) and draws; the expected pixel
    // from whether it is inside the scribble.
    std::function<void()> draw;
    std::function<RGBA(int32_t, int32_t, bool)> expected;
  };
  struct Scribble {
    int points;
    uint32_t seed;
  };
  for (const Scribble& size : {Scribble{150, 11}, Scribble{4000, 3}}) {
    SCOPED_TRACE(std::to_string(size.points) + " points");
    const std::vector<Point2D> points = scribble(size.points, size.seed);
    ASSERT_TRUE(pathOf(points)->fillExceedsTessellationBudget());
    const Coverage coverage = nonzeroCoverage(points);
    const std::vector<Row> rows = {
        {"alone",
         [&]() {
           trace(points);
           canvas->clip();
           setFill(RED);
           canvas->fillRect(0, 0, SIZE, SIZE);
         },
         [](int32_t, int32_t, bool inside) { return inside ? RED : BLUE; }},
        {"inside a rectangle clip",
         [&]() {
           clipToRect(16, 24, 80, 88);
           trace(points);
           canvas->clip();
           setFill(RED);
           canvas->fillRect(0, 0, SIZE, SIZE);
         },
         [&inRect](int32_t x, int32_t y, bool inside) { return inside && inRect(x, y) ? RED : BLUE; }},
        {"then a rectangle clip",
         [&]() {
           trace(points);
           canvas->clip();
           clipToRect(16, 24, 80, 88);
           setFill(RED);
           canvas->fillRect(0, 0, SIZE, SIZE);
         },
         [&inRect](int32_t x, int32_t y, bool inside) { return inside && inRect(x, y) ? RED : BLUE; }},
        {"rebuilt after a gradient fill",
         [&]() {
           trace(points);
           canvas->clip();
           Gradient gradient(Point2D(0, 0), Point2D(SIZE, 0));
           gradient.addColorStop(0, Color4<float>(0, 1, 0, 1));
           gradient.addColorStop(1, Color4<float>(0, 1, 0, 1));
           canvas->setFillGradient(gradient);
           canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
           canvas->fillRect(0, 0, SIZE / 2, SIZE);
           setFill(RED);
           canvas->fillRect(SIZE / 2, 0, SIZE / 2, SIZE);
         },
         [](int32_t x, int32_t, bool inside) { return inside ? (x < SIZE / 2 ? GREEN : RED) : BLUE; }},
        {"under a scribble filled through the stencil",
         [&]() {
           trace(points);
           canvas->clip();
           setFill(RED);
           trace(other);
           canvas->fill();
         },
         [&otherCoverage](int32_t x, int32_t y, bool inside) {
           return inside && otherCoverage.inside[y * SIZE + x] ? RED : BLUE;
         }},
    };
    const uint64_t generalFills = path::Tessellator::getInstance().getGeneralFillCount();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      canvas->clear(Color4<float>(0, 0, 0, 0));
      setFill(BLUE);
      canvas->fillRect(0, 0, SIZE, SIZE);
      canvas->save();
      row.draw();
      canvas->restore();
      Coverage checked = coverage;
      for (size_t i = 0; i < checked.clear.size(); ++i) {
        checked.clear[i] = checked.clear[i] && otherCoverage.clear[i];
      }
      EXPECT_TRUE(matches(read(), checked, row.expected));
      // Restored, nothing clips: a plain fill covers the whole canvas.
      setFill(WHITE);
      canvas->fillRect(0, 0, SIZE, SIZE);
      const Pixels after = read();
      EXPECT_EQ(after.at(0, 0), WHITE);
      EXPECT_EQ(after.at(SIZE / 2, SIZE / 2), WHITE);
    }
    ASSERT_EQ(path::Tessellator::getInstance().getGeneralFillCount(), generalFills)
        << "the clip went through the general fill";
  }
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

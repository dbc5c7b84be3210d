// Paths as the canvas draws them, proven by the pixels read back: arcs of a
// turn or more and arcs that are only a point, paths and strokes under a
// non-uniform scale and a skew, the flattening of circles, the stroke at a
// cusp, calls with arguments that are not finite, and convex polygons and
// fans against the general fill. Shapes are also checked whole against reference images.
//
// The canvas has no antialiasing, so a pixel is covered exactly when its
// centre lies inside the shape; probes sit at least a pixel away from every
// edge.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t SIZE = 128;
// Reference scenes come from the same renderer; this only absorbs float
// rounding between driver builds.
const int REFERENCE_TOLERANCE = 2;
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

class PathDrawingGLTest : public CanvasGLTest {
 protected:
  PathDrawingGLTest() : CanvasGLTest(SIZE, SIZE) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    canvas->clear(Color4<float>(0, 0, 0, 0));
    setFill(RED);
    setStroke(BLUE);
  }
};

// arc(55, 55, 40, 0, 3 pi) used to draw half a circle: the sweep was taken
// modulo a turn.
TEST_F(PathDrawingGLTest, ArcSweepingATurnOrMoreDrawsTheWholeCircle) {
  struct Row {
    const char* label;
    bool clockwise;
    float start;
    float end;
  };
  const std::vector<Row> rows = {
      {"clockwise 0 to 3 pi", true, 0, static_cast<float>(3 * M_PI)},
      {"anticlockwise 0 to -3 pi", false, 0, static_cast<float>(-3 * M_PI)},
      {"clockwise 1 to 1 + 2 pi", true, 1, static_cast<float>(1 + 2 * M_PI)},
      {"anticlockwise 0 to 2 pi", false, 0, static_cast<float>(2 * M_PI)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->beginPath();
    canvas->arc(row.clockwise, 64, 64, 40, row.start, row.end);
    canvas->fill();
    expectProbes({{"centre", 64, 64, RED},
                  {"right", 100, 64, RED},
                  {"left", 27, 64, RED},
                  {"top", 64, 27, RED},
                  {"bottom", 64, 100, RED},
                  {"outside", 64, 110, CLEAR}});
  }
  canvas->clear(Color4<float>(0, 0, 0, 0));
  canvas->beginPath();
  canvas->arc(true, 64, 64, 40, 0, static_cast<float>(3 * M_PI));
  canvas->fill();
  EXPECT_TRUE(matchesReference(read(), "arc-sweeping-three-half-turns", REFERENCE_TOLERANCE));
}

// An arc that is a point (equal angles, or radius 0) lost the next lineTo or
// drew a full circle; it only adds its start point to the line.
TEST_F(PathDrawingGLTest, ArcThatIsAPointOnlyJoinsTheLinesThroughItsStart) {
  struct Row {
    const char* label;
    float radius;
    float start;
    float end;
    // Where the arc starts, which the lines pass through.
    float pointX;
    float pointY;
  };
  const std::vector<Row> rows = {
      {"equal angles", 30, 1, 1, static_cast<float>(64 + 30 * std::cos(1.0)),
       static_cast<float>(64 + 30 * std::sin(1.0))},
      {"radius 0", 0, 0, static_cast<float>(M_PI), 64, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setLineWidth(6);
    canvas->beginPath();
    canvas->moveTo(10, 40);
    canvas->arc(true, 64, 64, row.radius, row.start, row.end);
    canvas->lineTo(120, 20);
    canvas->stroke();
    const auto along = [](float x0, float y0, float x1, float y1, float f, const char* label) {
      return ColorProbe{label, static_cast<int32_t>(x0 + (x1 - x0) * f), static_cast<int32_t>(y0 + (y1 - y0) * f),
                        BLUE};
    };
    expectProbes({along(10, 40, row.pointX, row.pointY, 0.5f, "line to the arc's start"),
                  along(row.pointX, row.pointY, 120, 20, 0.5f, "line from the arc's start on"),
                  along(row.pointX, row.pointY, 120, 20, 0.9f, "near the line's end"),
                  // A full circle of radius 30 would pass here.
                  {"top of the circle", 64, 34, CLEAR},
                  {"left of the circle", 34, 64, CLEAR}});
    if (row.radius > 0) {
      EXPECT_TRUE(matchesReference(read(), "arc-with-equal-angles", REFERENCE_TOLERANCE));
    }
  }
}

// Under scale(3, 1) a circle stayed a circle and a stroke stayed as wide in
// x as in y; under a skew the stroke kept a round pen.
TEST_F(PathDrawingGLTest, PathsAndStrokesFollowANonUniformScale) {
  canvas->save();
  canvas->scale(3, 1);
  canvas->beginPath();
  canvas->arc(true, 21, 30, 18, 0, static_cast<float>(2 * M_PI));
  canvas->fill();
  canvas->setLineWidth(4);
  canvas->beginPath();
  canvas->rect(8, 70, 26, 40);
  canvas->stroke();
  canvas->restore();
  expectProbes({
      // The ellipse spans x 9 to 117 and y 12 to 48.
      {"ellipse left", 12, 30, RED},
      {"ellipse right", 114, 30, RED},
      {"ellipse top", 63, 14, RED},
      {"above the ellipse", 63, 10, CLEAR},
      // A circle through the ellipse's ends would reach down to y 84.
      {"below the ellipse", 63, 52, CLEAR},
      // The rectangle's left side spans x 18 to 30, its top y 68 to 72.
      {"left side, outer part", 19, 90, BLUE},
      {"left side, inner part", 29, 90, BLUE},
      {"inside the rectangle", 32, 90, CLEAR},
      {"top side", 63, 71, BLUE},
      {"below the top side", 63, 73, CLEAR},
      {"above the top side", 63, 67, CLEAR},
  });
  EXPECT_TRUE(matchesReference(read(), "non-uniform-scale-ellipse-and-stroke", REFERENCE_TOLERANCE));
}

// arcTo rounds the corner in user space: under scale(2, 1) the corner of
// radius 20 is a quarter ellipse of radii 40 and 20, not a circle of
// radius 40.
TEST_F(PathDrawingGLTest, ArcToUnderANonUniformScaleRoundsWithAnEllipse) {
  canvas->scale(2, 1);
  canvas->setLineWidth(2);
  canvas->beginPath();
  canvas->moveTo(10, 10);
  canvas->arcTo(50, 10, 50, 50, 20);
  canvas->lineTo(50, 60);
  canvas->stroke();
  // The ellipse's centre is (60, 30) on the screen.
  const auto onEllipse = [](double angle, const char* label) {
    return ColorProbe{label, static_cast<int32_t>(60 + 40 * std::cos(angle)),
                      static_cast<int32_t>(30 + 20 * std::sin(angle)), BLUE};
  };
  expectProbes({{"line to the corner", 40, 10, BLUE},
                onEllipse(-M_PI / 4, "middle of the corner"),
                onEllipse(-M_PI / 8, "late in the corner"),
                {"line on from the corner", 100, 45, BLUE},
                {"inside the corner", 80, 25, CLEAR}});
}

TEST_F(PathDrawingGLTest, StrokeUnderASkewIsTheSkewedPen) {
  // x' = x + y / 2: the vertical line x = 30 becomes the slanted one through
  // (30 + y / 2, y); its pen of width 16 covers 8 on either side in x.
  canvas->transform(TransformationMatrix(1, 0, 0.5f, 1, 0, 0));
  canvas->setLineWidth(16);
  canvas->beginPath();
  canvas->moveTo(30, 10);
  canvas->lineTo(30, 118);
  canvas->stroke();
  expectProbes({
      {"on the line", 62, 64, BLUE},
      {"7 right of it", 69, 64, BLUE},
      {"7 left of it", 55, 64, BLUE},
      {"9 right of it", 71, 64, CLEAR},
      {"9 left of it", 53, 64, CLEAR},
  });
}

// A circle of radius 52 was flattened to 16 sides, a coarser polygon than
// the 40 points a circle of radius 50 gets: its sides cut a pixel off the
// circle between corners.
TEST_F(PathDrawingGLTest, LargerCircleIsFlattenedAtLeastAsFinelyAsASmallerOne) {
  canvas->beginPath();
  canvas->arc(true, 64, 64, 52, 0, static_cast<float>(2 * M_PI));
  canvas->fill();
  // 51.5 from the centre, halfway between corners of a 16-sided polygon
  // (whose sides are 51.0 from the centre there).
  const double angle = M_PI / 16;
  const int32_t x = static_cast<int32_t>(64 + 51.5 * std::cos(angle));
  const int32_t y = static_cast<int32_t>(64 + 51.5 * std::sin(angle));
  expectProbes({{"near the edge between corners", x, y, RED}, {"centre", 64, 64, RED}});
}

// Circles are flattened from tables of unit points kept by point count,
// shared by every circle of that count: each circle, whatever its radius,
// scale and place (partly off the canvas included), covers every pixel
// whose centre lies inside it by more than the chords' quarter pixel, and
// none outside it. Two circles of one count drawn in turn use one table.
TEST_F(PathDrawingGLTest, CirclesAtEveryRadiusAndScaleCoverTheirDisc) {
  struct Row {
    const char* label;
    float x;
    float y;
    float radius;
    float scale;
  };
  const std::vector<Row> rows = {
      {"radius 3", 20.5f, 30.25f, 3, 1},
      {"radius 10", 64, 64, 10, 1},
      {"radius 10.2, the same point count", 40.3f, 70.7f, 10.2f, 1},
      {"radius 40", 60, 58, 40, 1},
      {"radius 4 drawn 6 times larger", 10, 11, 4, 6},
      {"radius 90 drawn at a third", 190, 180, 90, 1.0f / 3},
      {"past the left and top edges", 5, -8, 30, 1},
      {"past the right and bottom edges", 120, 125, 25, 1},
      {"mostly off the canvas", -40, 64, 50, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setTransform(TransformationMatrix());
    canvas->scale(row.scale, row.scale);
    canvas->beginPath();
    canvas->arc(true, row.x, row.y, row.radius, 0, static_cast<float>(2 * M_PI));
    canvas->fill();
    canvas->setTransform(TransformationMatrix());
    const Pixels pixels = read();
    const double cx = row.x * row.scale;
    const double cy = row.y * row.scale;
    const double r = row.radius * row.scale;
    int inside = 0;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d < r - 0.5) {
          ++inside;
          ASSERT_EQ(pixels.at(x, y), RED) << "inside at " << x << ", " << y << ", " << d << " from the centre";
        } else if (d > r + 0.5) {
          ASSERT_EQ(pixels.at(x, y), CLEAR) << "outside at " << x << ", " << y << ", " << d << " from the centre";
        }
      }
    }
    EXPECT_GT(inside, 0);
  }
}

// The butt caps of a stroked arc were square to its first and last chord
// instead of its radii: tilted by half a flattening step, a pixel out at
// the edges of a line 40 wide. A quarter circle of radius 60 around (20,
// 20) from (80, 20) to (20, 80); the caps lie along x = 20 and y = 20.
TEST_F(PathDrawingGLTest, ButtCapsOfAnArcLieAlongItsRadii) {
  canvas->setLineWidth(40);
  canvas->setLineCap(GraphicsContext::LINE_CAP_BUTT);
  canvas->beginPath();
  canvas->arc(true, 20, 20, 60, 0, static_cast<float>(M_PI / 2));
  canvas->stroke();
  expectProbes({
      {"end, outer edge, past the end", 19, 99, CLEAR},
      {"end, outer edge, before the end", 20, 99, BLUE},
      {"end, inner edge, past the end", 19, 60, CLEAR},
      {"end, inner edge, before the end", 20, 60, BLUE},
      {"start, outer edge, past the start", 99, 19, CLEAR},
      {"start, outer edge, after the start", 99, 20, BLUE},
      {"start, inner edge, past the start", 60, 19, CLEAR},
      {"start, inner edge, after the start", 60, 20, BLUE},
  });
}

// The cubic's cusp got a miter spike reaching far past the line's width.
TEST_F(PathDrawingGLTest, StrokeAtACuspStaysWithinTheLineWidth) {
  canvas->setLineWidth(8);
  canvas->beginPath();
  // The cusp is at (60, 37.5), pointing up.
  canvas->moveTo(12, 96);
  canvas->bezierCurveTo(108, 18, 12, 18, 108, 96);
  canvas->stroke();
  expectProbes({
      {"at the cusp", 60, 37, BLUE},
      {"3 above the cusp", 60, 34, BLUE},
      {"6 above the cusp", 60, 31, CLEAR},
      {"10 above the cusp", 60, 27, CLEAR},
  });
  EXPECT_TRUE(matchesReference(read(), "stroke-of-a-cubic-with-a-cusp", REFERENCE_TOLERANCE));
}

// A retained path's cubic was flattened once, in its own units, so drawn
// under scale(20, 20) it showed corners 20 times as far from the curve as
// in its own units, up to several pixels. Now it is flattened for the size
// it is drawn at: the same pixels as the curve built at that size, filled
// and stroked.
TEST_F(PathDrawingGLTest, RetainedCurveDrawnEnlargedMatchesTheCurveBuiltAtThatSize) {
  const float SCALE = 20;
  // Control points in the retained path's units; the direct path uses them
  // times SCALE: a bulging cubic from (8, 112) to (116, 116).
  const float curve[8] = {0.4f, 5.6f, 0.8f, 0.2f, 5.6f, 0.4f, 5.8f, 5.8f};
  const auto build = [&curve](float factor, const std::function<void(const float*)>& cubic) {
    float p[8];
    for (int i = 0; i < 8; ++i) p[i] = curve[i] * factor;
    cubic(p);
  };
  struct Row {
    const char* label;
    bool stroke;
  } rows[] = {{"fill", false}, {"stroke", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto retained = std::make_shared<path::Path>();
    build(1, [&retained](const float* p) {
      retained->moveTo(p[0], p[1]);
      retained->bezierCurveTo(p[2], p[3], p[4], p[5], p[6], p[7]);
    });
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    canvas->scale(SCALE, SCALE);
    canvas->setLineWidth(6 / SCALE);
    if (row.stroke) {
      canvas->strokePath(retained);
    } else {
      canvas->fillPath(retained);
    }
    canvas->restore();
    const Pixels enlarged = read();

    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setLineWidth(6);
    canvas->beginPath();
    build(SCALE, [this](const float* p) {
      canvas->moveTo(p[0], p[1]);
      canvas->bezierCurveTo(p[2], p[3], p[4], p[5], p[6], p[7]);
    });
    if (row.stroke) {
      canvas->stroke();
    } else {
      canvas->fill();
    }
    const Pixels direct = read();

    ASSERT_EQ(enlarged.rgba.size(), direct.rgba.size());
    int drawn = 0;
    int differing = 0;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        if (direct.at(x, y).a != 0) ++drawn;
        if (!enlarged.at(x, y).near(direct.at(x, y), 2)) ++differing;
      }
    }
    EXPECT_GT(drawn, 1000) << "the scene draws the curve";
    // Rounding in the transform may move a few pixels on the edge.
    EXPECT_LE(differing, 4) << "of " << drawn << " pixels drawn";
  }
}

// Path calls with an argument that is not finite are ignored; they used to
// make the whole sub-path vanish.
// Convex contours (circles, convex polygons) are filled as polygons of
// their corners and star-shaped ones cut between their corners or as fans
// from their centre, without the general fill. A
// scene of random translucent shapes as the fills benchmark draws them
// (polygons of 3 to 8 corners, closed curves of four cubic Béziers, some
// left open, circles, L shapes that no fan covers, and stars blunt to sharp
// either way round) must give the same pixels as the general fill of
// the same contours, which each path is sent to by a second contour that
// encloses nothing. A pixel covered twice, or missed, by a polygon or a fan
// shows as a different colour.
TEST_F(PathDrawingGLTest, ConvexPolygonsAndFansCoverThePixelsOfTheGeneralFill) {
  enum Clip { NO_CLIP, RECT_CLIP, STAR_CLIP };
  struct Row {
    const char* label;
    bool transformed;
    Clip clip;
  };
  const Row rows[] = {
      {"device space", false, NO_CLIP},
      {"rotated and scaled unevenly", true, NO_CLIP},
      {"clipped to a rectangle", false, RECT_CLIP},
      {"transformed, clipped to a star", true, STAR_CLIP},
  };
  const auto star = [this](float cx, float cy, float outer, float inner) {
    for (int i = 0; i < 14; ++i) {
      const float a = static_cast<float>(M_PI * i / 7);
      const float r = i % 2 == 0 ? outer : inner;
      if (i == 0) {
        canvas->moveTo(cx + r * std::cos(a), cy + r * std::sin(a));
      } else {
        canvas->lineTo(cx + r * std::cos(a), cy + r * std::sin(a));
      }
    }
    canvas->closePath();
  };
  const auto drawScene = [this, &star](const Row& row, bool general) {
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    if (row.clip == RECT_CLIP) clipToRect(20.5f, 13.25f, 70, 90);
    if (row.transformed) {
      canvas->translate(60, 10);
      canvas->rotate(0.4f);
      canvas->scale(1.3f, 0.7f);
    }
    if (row.clip == STAR_CLIP) {
      canvas->beginPath();
      star(40, 60, 60, 25);
      if (general) {
        canvas->moveTo(0, 0);
        canvas->lineTo(3, 0);
      }
      canvas->clip();
    }
    std::mt19937 random(17);
    const auto range = [&random](double low, double high) {
      return static_cast<float>(std::uniform_real_distribution<double>(low, high)(random));
    };
    for (int i = 0; i < 120; ++i) {
      setFill(RGBA(static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256),
                   static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(40 + random() % 160)));
      const float cx = range(-10, SIZE + 10);
      const float cy = range(-10, SIZE + 10);
      const float radius = range(4, 40);
      canvas->beginPath();
      if (i >= 90) {
        // A star of 3 to 12 points, blunt to needle-sharp, either way
        // round: cut between its corners where the first triangle and each
        // arc's triangle can be made to fit, else fanned from its centre.
        const int points = 3 + static_cast<int>(random() % 10);
        const float inner = radius * range(0.05, 0.9);
        const float turn = range(0, 2 * M_PI);
        const float way = i % 2 == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 2 * points; ++k) {
          const float angle = turn + way * static_cast<float>(M_PI * k / points);
          const float r = k % 2 == 0 ? radius : inner;
          if (k == 0) {
            canvas->moveTo(cx + r * std::cos(angle), cy + r * std::sin(angle));
          } else {
            canvas->lineTo(cx + r * std::cos(angle), cy + r * std::sin(angle));
          }
        }
      } else if (i % 4 == 3) {
        // An L, whose mean corner lies in its notch: no fan from there
        // covers it.
        const float w = radius;
        const float t = radius * range(0.2, 0.4);
        canvas->moveTo(cx, cy);
        canvas->lineTo(cx + w, cy);
        canvas->lineTo(cx + w, cy + t);
        canvas->lineTo(cx + t, cy + t);
        canvas->lineTo(cx + t, cy + w);
        canvas->lineTo(cx, cy + w);
      } else if (i % 3 == 0) {
        const int corners = 3 + static_cast<int>(random() % 6);
        for (int k = 0; k < corners; ++k) {
          const float angle = static_cast<float>(2 * M_PI * k / corners) + range(0, 0.5);
          const float r = radius * range(0.5, 1.0);
          const float x = cx + r * std::cos(angle);
          const float y = cy + r * std::sin(angle);
          if (k == 0) {
            canvas->moveTo(x, y);
          } else {
            canvas->lineTo(x, y);
          }
        }
      } else if (i % 3 == 1) {
        canvas->moveTo(cx + radius, cy);
        for (int k = 1; k <= 4; ++k) {
          const float angle = static_cast<float>(M_PI / 2 * k);
          const float c1 = range(0.6, 1.4) * radius;
          const float c2 = range(0.6, 1.4) * radius;
          canvas->bezierCurveTo(cx + c1 * std::cos(angle - static_cast<float>(M_PI / 3)),
                                cy + c1 * std::sin(angle - static_cast<float>(M_PI / 3)),
                                cx + c2 * std::cos(angle - static_cast<float>(M_PI / 6)),
                                cy + c2 * std::sin(angle - static_cast<float>(M_PI / 6)),
                                cx + radius * std::cos(angle), cy + radius * std::sin(angle));
        }
      } else {
        // Short of a whole turn: a whole circle in a colour is drawn as a
        // disc, from its equation rather than its cut.
        canvas->arc(i % 2 == 0, cx, cy, radius, 0, static_cast<float>(2 * M_PI - 0.25));
      }
      if (i % 2 == 0) canvas->closePath();
      if (general) {
        canvas->moveTo(0, 0);
        canvas->lineTo(3, 0);
      }
      canvas->fill();
    }
    canvas->restore();
    return read();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Pixels expected = drawScene(row, true);
    const Pixels got = drawScene(row, false);
    int painted = 0;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        ASSERT_EQ(got.at(x, y), expected.at(x, y)) << "at " << x << ", " << y;
        if (got.at(x, y) != CLEAR) ++painted;
      }
    }
    EXPECT_GT(painted, SIZE * SIZE / 8) << "the scene is drawn";
  }
}

TEST_F(PathDrawingGLTest, PathCallsWithArgumentsThatAreNotFiniteAreIgnored) {
  struct Row {
    const char* label;
    std::function<void(GraphicsContext&)> call;
  };
  const float N = NOT_A_NUMBER;
  const std::vector<Row> rows = {
      {"moveTo", [N](GraphicsContext& c) { c.moveTo(N, 5); }},
      {"lineTo", [N](GraphicsContext& c) { c.lineTo(N, 5); }},
      {"lineTo infinity", [](GraphicsContext& c) { c.lineTo(64, INFINITE); }},
      {"quadraticCurveTo", [N](GraphicsContext& c) { c.quadraticCurveTo(50, N, 60, 70); }},
      {"bezierCurveTo", [](GraphicsContext& c) { c.bezierCurveTo(50, 10, -INFINITE, 20, 60, 70); }},
      {"arc", [N](GraphicsContext& c) { c.arc(true, 64, 64, N, 0, 1); }},
      {"arc angle", [](GraphicsContext& c) { c.arc(true, 64, 64, 20, 0, INFINITE); }},
      {"arcTo", [N](GraphicsContext& c) { c.arcTo(100, 30, 100, N, 10); }},
      {"rect", [N](GraphicsContext& c) { c.rect(0, 0, N, 10); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setLineWidth(6);
    canvas->beginPath();
    canvas->moveTo(10, 30);
    row.call(*canvas);
    canvas->lineTo(118, 30);
    canvas->lineTo(118, 100);
    canvas->stroke();
    expectProbes({{"first line", 64, 30, BLUE}, {"second line", 118, 64, BLUE}, {"elsewhere", 64, 64, CLEAR}});
  }
}

// Transform calls with an argument that is not finite were applied, and all
// drawing vanished until restore; a line width that is not a positive
// number was kept.
TEST_F(PathDrawingGLTest, StateCallsWithArgumentsThatAreNotFiniteAreIgnored) {
  struct Row {
    const char* label;
    std::function<void(GraphicsContext&)> call;
  };
  const float N = NOT_A_NUMBER;
  const std::vector<Row> rows = {
      {"scale", [N](GraphicsContext& c) { c.scale(N, 1); }},
      {"scale infinity", [](GraphicsContext& c) { c.scale(2, INFINITE); }},
      {"translate", [N](GraphicsContext& c) { c.translate(10, N); }},
      {"rotate", [](GraphicsContext& c) { c.rotate(INFINITE); }},
      {"transform", [N](GraphicsContext& c) { c.transform(TransformationMatrix(1, 0, 0, 1, N, 0)); }},
      {"setTransform", [](GraphicsContext& c) { c.setTransform(TransformationMatrix(INFINITE, 0, 0, 1, 0, 0)); }},
      {"lineWidth", [N](GraphicsContext& c) { c.setLineWidth(N); }},
      {"lineWidth infinity", [](GraphicsContext& c) { c.setLineWidth(INFINITE); }},
      {"lineWidth 0", [](GraphicsContext& c) { c.setLineWidth(0); }},
      {"lineWidth negative", [](GraphicsContext& c) { c.setLineWidth(-3); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    canvas->setLineWidth(10);
    row.call(*canvas);
    EXPECT_EQ(10.0f, canvas->getLineWidth());
    canvas->fillRect(20, 20, 30, 30);
    canvas->beginPath();
    canvas->moveTo(70, 90);
    canvas->lineTo(120, 90);
    canvas->stroke();
    canvas->restore();
    expectProbes({{"rectangle", 35, 35, RED},
                  {"beside the rectangle", 55, 35, CLEAR},
                  {"line", 100, 90, BLUE},
                  {"4 below the line", 100, 94, BLUE},
                  {"6 below the line", 100, 96, CLEAR}});
  }
}

// A whole circle filled in a colour is drawn from its equation: exactly the
// pixels whose centres lie inside the circle as the transform maps it (an
// ellipse under a non-uniform scale or a skew), each blended once, also
// where the circle is far larger than the canvas.
TEST_F(PathDrawingGLTest, WholeCirclesCoverThePixelsWhoseCentresTheyHold) {
  struct Row {
    const char* label;
    TransformationMatrix matrix;
    float cx;
    float cy;
    float radius;
    bool clockwise;
  };
  const std::vector<Row> rows = {
      {"circle", TransformationMatrix(), 64, 64, 40, true},
      {"small, anticlockwise, off the pixel grid", TransformationMatrix(), 20.3f, 30.7f, 3.2f, false},
      {"non-uniform scale", TransformationMatrix(2, 0, 0, 0.5f, 0, 0), 32, 100, 25, true},
      {"rotated and skewed", TransformationMatrix(1, 0.3f, 0.5f, 1, 10, -5), 50, 60, 30, true},
      {"mirrored", TransformationMatrix(-1, 0, 0, 1, 128, 0), 40, 64, 30, false},
      {"far larger than the canvas", TransformationMatrix(), 64, 300, 260, true},
  };
  // Translucent: a pixel blended twice (on the diagonal between the two
  // triangles) would be darker than the others.
  const RGBA translucent(255, 0, 0, 128);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    canvas->setTransform(row.matrix);
    setFill(translucent);
    canvas->beginPath();
    canvas->arc(row.clockwise, row.cx, row.cy, row.radius, 0, static_cast<float>(2 * M_PI));
    canvas->fill();
    canvas->restore();
    const Pixels got = read();
    // The ellipse on the screen: centre + cos t x first + sin t x second.
    float centre[2];
    float first[2];
    float second[2];
    row.matrix.mapPoint(&centre[0], &centre[1], row.cx, row.cy);
    row.matrix.mapPoint(&first[0], &first[1], row.cx + row.radius, row.cy);
    row.matrix.mapPoint(&second[0], &second[1], row.cx, row.cy + row.radius);
    const double a = first[0] - centre[0], b = first[1] - centre[1];
    const double c = second[0] - centre[0], d = second[1] - centre[1];
    const double determinant = a * d - b * c;
    RGBA inside = CLEAR;
    int covered = 0;
    for (int32_t y = 0; y < SIZE; ++y) {
      for (int32_t x = 0; x < SIZE; ++x) {
        const double px = x + 0.5 - centre[0];
        const double py = y + 0.5 - centre[1];
        const double u = (d * px - c * py) / determinant;
        const double v = (-b * px + a * py) / determinant;
        const double distance = u * u + v * v;
        // Centres on the curve itself may go either way in float.
        if (std::fabs(distance - 1) < 1e-3) continue;
        const RGBA pixel = got.at(x, y);
        if (distance > 1) {
          ASSERT_EQ(pixel, CLEAR) << "outside at " << x << ", " << y;
          continue;
        }
        ASSERT_NE(pixel, CLEAR) << "inside at " << x << ", " << y;
        if (covered++ == 0) inside = pixel;
        ASSERT_EQ(pixel, inside) << "blended once at " << x << ", " << y;
      }
    }
    EXPECT_GT(covered, 20) << "the circle is drawn";
  }
}

// A disc takes its place among the other drawing: under what came before
// and over what comes after, inside the clip, and with a composite that
// also clears outside the shape.
TEST_F(PathDrawingGLTest, WholeCirclesKeepOrderClipAndComposite) {
  const auto circle = [this](float cx, float cy, float radius) {
    canvas->beginPath();
    canvas->arc(true, cx, cy, radius, 0, static_cast<float>(2 * M_PI));
    canvas->fill();
  };
  setFill(BLUE);
  canvas->fillRect(0, 0, 64, 128);
  setFill(RED);
  circle(64, 64, 30);
  setFill(GREEN);
  canvas->fillRect(64, 0, 64, 64);
  // Every colour opaque: the disc's box, around the circle, keeps the blue.
  expectProbes({{"blue under the circle's left", 20, 64, BLUE},
                {"blue beside the circle, inside its box", 37, 37, BLUE},
                {"the circle over the blue", 50, 64, RED},
                {"the circle alone", 80, 80, RED},
                {"green over the circle", 70, 50, GREEN},
                {"nothing", 120, 120, CLEAR}});

  canvas->clear(Color4<float>(0, 0, 0, 0));
  canvas->save();
  clipToRect(0, 0, 64, 128);
  setFill(RED);
  circle(64, 64, 30);
  canvas->restore();
  expectProbes({{"inside the clip", 50, 64, RED}, {"outside the clip", 80, 64, CLEAR}});

  // Too large for a disc's precision (a radius beyond 16,384): filled from
  // its outline, the same circle.
  canvas->clear(Color4<float>(0, 0, 0, 0));
  setFill(RED);
  circle(64, 20064, 20000);
  expectProbes({{"above the huge circle's top", 64, 62, CLEAR},
                {"inside its top", 64, 66, RED},
                {"inside, off its axis", 10, 70, RED},
                {"outside, off its axis", 10, 62, CLEAR}});

  canvas->clear(Color4<float>(0, 0, 0, 0));
  setFill(BLUE);
  canvas->fillRect(0, 0, 128, 128);
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
  setFill(RED);
  circle(64, 64, 30);
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
  expectProbes({{"the circle copied", 64, 64, RED},
                {"cleared beside it", 10, 64, CLEAR},
                {"cleared in the box's corner", 40, 40, CLEAR}});
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

/*
 * Exercises the path builder from drawing calls to triangles: each case issues calls such as
 * moveTo, arc or rect on a Path, then reads back its contours, polylines or tessellations. Fills
 * are judged mostly by sample points, each with the number of times it must be covered, so a test
 * need not know how the triangles were cut. Vertex and index counts are checked where they tell
 * one way of cutting from another. Many cases are tables of rows, and SCOPED_TRACE puts the row's
 * label into a failure. A tessellation is held through a shared pointer and refilled in place by
 * the path, so a pointer taken early shows the results of later requests, and the order of the
 * requests in a test matters.
 */
#include "tarvo/path/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "path/TriangleCoverage.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {
namespace {

using coverage::expectCoverage;
using coverage::Sample;

// The float nearest to pi is slightly above it, so 2 * PI is a hair more than a whole turn and
// must still count as exactly one circle.
const float PI = static_cast<float>(M_PI);
const float NaN = std::numeric_limits<float>::quiet_NaN();
// The values of the two colours do not matter to the tests, but they must differ, or a recolouring
// could not be told from a stale cache.
const uint32_t RED = 0xFF0000FF;
const uint32_t BLUE = 0xFFFF0000;

// Contours without segments are left out, because a bare moveTo or the contour that closePath
// starts would otherwise add entries that draw nothing.
std::vector<int> typesOfContoursWithSegments(const Path& path) {
  std::vector<int> types;
  for (const Contour* contour : path.getContours()) {
    if (!contour->getSegments().empty()) types.push_back(contour->getType());
  }
  return types;
}

// One path with the classification and the coverage it must give. The types are those of the
// contours that have segments, in the order they were added.
struct FillRow {
  const char* label;
  std::function<void(Path&)> build;
  bool complex;
  std::vector<int> types;
  std::vector<Sample> samples;
};

TEST(PathTest, ClassificationAndFill) {
  const int RECT = PathSegment::TYPE_RECT_CONTOUR;
  const int ARC = PathSegment::TYPE_ARC_CONTOUR;
  const int GENERAL = PathSegment::TYPE_CONTOUR;
  // The direction of turn decides between the two circle rows. A circle that winds the same way as
  // the rectangle adds to its winding and the middle stays filled; one that winds the other way
  // cancels it to 0 there, which is the hole. In the second case (50, 25) is 25 from the centre,
  // outside the radius of 20, and so is covered.
  std::vector<FillRow> rows = {
      {"two rectangles apart are two quads",
       [](Path& p) { p.rect(0, 0, 10, 10); p.rect(20, 0, 10, 10); }, false, {RECT, RECT},
       {{5, 5, 1}, {25, 5, 1}, {15, 5, 0}}},
      {"overlapping rectangles are filled once where they overlap",
       [](Path& p) { p.rect(0, 0, 60, 60); p.rect(40, 40, 60, 60); }, false, {RECT, RECT},
       {{10, 10, 1}, {50, 50, 1}, {90, 90, 1}, {90, 10, 0}}},
      {"clockwise circle in a rectangle keeps the quick fills but is filled once",
       [](Path& p) { p.arc(true, 50, 50, 20, 0, 2 * PI); p.rect(0, 0, 100, 100); }, false, {ARC, RECT},
       {{50, 50, 1}, {5, 5, 1}}},
      {"anticlockwise circle in a rectangle leaves a hole",
       [](Path& p) { p.arc(false, 50, 50, 20, 0, -2 * PI); p.rect(0, 0, 100, 100); }, true, {ARC, RECT},
       {{50, 50, 0}, {5, 5, 1}, {50, 25, 1}}},
      {"an arc after a rectangle joins its contour",
       [](Path& p) { p.rect(0, 0, 10, 10); p.arc(true, 50, 50, 10, 0, PI); }, true, {GENERAL}, {}},
      {"moveTo then arc is still an arc contour",
       [](Path& p) { p.moveTo(0, 0); p.arc(true, 50, 0, 10, 0, PI); }, false, {ARC}, {{40, 1, 0}, {50, 5, 1}}},
      {"two arcs in one contour",
       [](Path& p) { p.arc(true, 0, 0, 10, 0, PI / 2); p.arc(true, 20, 0, 10, 0, PI / 2); }, true, {GENERAL}, {}},
      {"a turn gives a full circle in its own contour",
       [](Path& p) { p.arc(true, 0, 0, 10, 1, 1 + 2 * PI); }, false, {ARC}, {{0, 0, 1}, {-9, 0, 1}, {0, 11, 0}}},
      {"equal angles give only a point", [](Path& p) { p.arc(true, 0, 0, 10, 1, 1); }, false, {}, {{0, 0, 0}}},
      {"lineTo without moveTo adds nothing", [](Path& p) { p.lineTo(5, 5); }, true, {}, {}},
      {"triangle", [](Path& p) { p.moveTo(0, 0); p.lineTo(100, 0); p.lineTo(0, 100); p.closePath(); }, true,
       {GENERAL}, {{10, 10, 1}, {60, 60, 0}}},
  };
  for (const FillRow& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    row.build(path);
    EXPECT_EQ(path.isComplex(), row.complex);
    EXPECT_EQ(typesOfContoursWithSegments(path), row.types);
    // With no colour given the fill holds bare positions; CachesAreRebuiltOnlyWhenStale checks
    // that its list of coloured vertices is then empty.
    const SPTessellationData& fill = path.getFillTessellation(nullptr);
    expectCoverage(*fill, row.samples);
    // This holds for the overlapping rectangles too: their common area is covered once, so no
    // batch may be marked as drawing over itself.
    for (const auto& batch : fill->getBatches()) EXPECT_FALSE(batch.overlapping);
  }

  Path twoRects;
  twoRects.rect(0, 0, 10, 10);
  twoRects.rect(20, 0, 10, 10);
  // Four corners for each rectangle, shared by its two triangles: 2 * 4 vertices and 2 * 6
  // indices. The general fill is not needed for this.
  EXPECT_EQ(twoRects.getFillTessellation(nullptr)->getVertexCount(), 8u);
  EXPECT_EQ(twoRects.getFillTessellation(nullptr)->getIndexCount(), 12u);
}

// A complex path of one contour that is convex or star-shaped is filled as
// a convex polygon (one vertex per corner) or a fan (the centre, the corners and the
// first again) instead of through the general fill; any other is not.
TEST(PathTest, OneConvexOrStarShapedContourIsAPolygonOrAFan) {
  // Ten corners a tenth of a turn apart around (100, 100), with radii 50 and 20 in turn, so the
  // tips point to 0, 72, 144, 216 and 288 degrees. It leaves the contour open, so that each row
  // decides whether to close it.
  const auto star = [](Path& p) {
    for (int i = 0; i < 10; ++i) {
      const float a = PI * i / 5;
      const float r = i % 2 == 0 ? 50.0f : 20.0f;
      if (i == 0) {
        p.moveTo(100 + r * std::cos(a), 100 + r * std::sin(a));
      } else {
        p.lineTo(100 + r * std::cos(a), 100 + r * std::sin(a));
      }
    }
  };
  // (145, 100) is in the tip at 0 degrees, 45 out of 50. (55, 100) is as far out on the other
  // side, where the corner has radius 20, so it is empty. (130, 115) lies in the notch beside the
  // first tip: the edge from (150, 100) to the corner at 36 degrees passes x = 130 at about y =
  // 107.
  const std::vector<Sample> starSamples = {{100, 100, 1}, {145, 100, 1}, {100, 81, 1}, {130, 115, 0}, {55, 100, 0}};
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
    uint32_t vertices;  // 0: the general fill's, not checked
    std::vector<Sample> samples;
  };
  std::vector<Row> rows = {
      {"triangle closed by its implicit edge", [](Path& p) { p.moveTo(0, 0); p.lineTo(100, 0); p.lineTo(0, 100); },
       3, {{10, 10, 1}, {90, 5, 1}, {60, 60, 0}}},
      // The star is cut between its 10 corners, without the fan's centre.
      {"closed star", [&star](Path& p) { star(p); p.closePath(); }, 10, starSamples},
      {"star under a moveTo that starts nothing", [&star](Path& p) { p.moveTo(500, 500); star(p); }, 10,
       starSamples},
      {"star and a line that encloses nothing", [&star](Path& p) { star(p); p.moveTo(0, 0); p.lineTo(10, 0); }, 0,
       starSamples},
      {"L shape", [](Path& p) { p.moveTo(0, 0); p.lineTo(100, 0); p.lineTo(100, 40); p.lineTo(40, 40);
                                p.lineTo(40, 100); p.lineTo(0, 100); }, 0,
       {{20, 20, 1}, {90, 20, 1}, {20, 90, 1}, {70, 70, 0}}},
      {"circle gone round twice by its nonzero winding", [](Path& p) {
         // 32 steps of PI / 8 make 4 * PI, two turns over the same 16 points. Every corner bends
         // the same way, yet this is not a simple convex polygon. The winding inside is 2, and the
         // area must still be covered once, not twice.
         p.moveTo(150, 100);
         for (int i = 1; i <= 32; ++i) p.lineTo(100 + 50 * std::cos(PI * i / 8), 100 + 50 * std::sin(PI * i / 8));
       }, 0, {{100, 100, 1}, {140, 100, 1}, {151, 100, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    row.build(path);
    // The quick fills serve paths that are not complex, so a row that were not complex would tell
    // nothing about the polygon and the fan.
    ASSERT_TRUE(path.isComplex());
    const SPTessellationData& fill = path.getFillTessellation(&RED);
    // A row with 0 still has to produce some vertices, so an empty fill cannot pass merely because
    // its count is left open.
    if (row.vertices != 0) {
      EXPECT_EQ(fill->getVertexCount(), row.vertices);
    } else {
      EXPECT_GT(fill->getVertexCount(), 0u);
    }
    expectCoverage(*fill, row.samples);
    ASSERT_EQ(fill->getBatches().size(), 1u);
    EXPECT_EQ(fill->getBatches()[0].coat, 0u);
    EXPECT_FALSE(fill->getBatches()[0].overlapping);
  }
}

// The line from the centre to the arc's start and the implicit edge back bound the pie. At 300
// degrees the outline is no longer convex, and the mouth between 300 and 360 degrees is what a
// careless fan would cover.
TEST(PathTest, PieLeavesItsMouthEmpty) {
  struct Row {
    const char* label;
    float degrees;
  };
  Row rows[] = {{"90 degrees", 90}, {"300 degrees", 300}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The quality is a tolerance, so the smaller value gives more points. Divided by the 80 that
    // relates tolerance to deviation, 20 lets a chord stray by 0.25 and 1 by 0.0125.
    for (float quality : {20.0f, 1.0f}) {
      Path path;
      path.setQuality(quality);
      path.moveTo(100, 100);
      path.arc(true, 100, 100, 50, 0, row.degrees * PI / 180);
      EXPECT_FALSE(path.isComplex());
      std::vector<Sample> samples;
      // The samples stand at 5, 15 and so on up to 355 degrees, so none falls on an edge at 0, 90
      // or 300 degrees, where coverage would hang on rounding. For 90 degrees the 9 samples up to
      // 85 are inside, for 300 degrees the 30 up to 295.
      for (int angle = 5; angle < 360; angle += 10) {
        double a = angle * M_PI / 180;
        bool inside = angle < row.degrees;
        samples.push_back(Sample{static_cast<float>(100 + 30 * std::cos(a)),
                                 static_cast<float>(100 + 30 * std::sin(a)), inside ? 1 : 0});
      }
      expectCoverage(*path.getFillTessellation(&RED), samples);
    }
  }
}

TEST(PathTest, ClosePathStartsContourWithoutCapsAtStalePoints) {
  Path path;
  path.moveTo(0, 0);
  path.lineTo(100, 0);
  path.lineTo(100, 100);
  path.closePath();
  // closePath leaves a second contour behind that has no segments and whose current point is the
  // start of the closed one, (0, 0), not the last corner (100, 100).
  ASSERT_EQ(path.getContours().size(), 2u);
  float point[2];
  path.getContours()[1]->getCurrentPoint(point);
  EXPECT_EQ(point[0], 0);
  EXPECT_EQ(point[1], 0);
  path.lineTo(200, 200);  // only sets the point of the new contour
  EXPECT_TRUE(path.getContours()[1]->getSegments().empty());

  // Three sides, three mitred joints (the closing one included), and no
  // caps: the sub-path is closed.
  const SPTessellationData& stroke = path.getStrokeTessellation(Tessellator::LINE_CAP_ROUND, 0, nullptr, 10);
  EXPECT_EQ(stroke->getVertexCount(), 22u);
  EXPECT_EQ(stroke->getIndexCount(), 36u);
  // (200, 200) is the point that the lineTo after closePath left behind. A round cap there would
  // mean that a contour without segments was stroked.
  expectCoverage(*stroke, {{200, 200, 0}, {50, 0, 1}});

  // A rectangle is closed too; an open polyline gets its caps.
  Path rect;
  // A fourth side with its joint adds 6 vertices to the triangle's 22. Two sides with one joint
  // fit the same count, 22 - 2 * 6 = 10, and the other 44 of the open polyline belong to its two
  // round ends.
  rect.rect(0, 0, 100, 50);
  EXPECT_EQ(rect.getStrokeTessellation(Tessellator::LINE_CAP_ROUND, 0, nullptr, 10)->getVertexCount(), 28u);
  Path open;
  open.moveTo(0, 0);
  open.lineTo(100, 0);
  open.lineTo(100, 50);
  EXPECT_EQ(open.getStrokeTessellation(Tessellator::LINE_CAP_ROUND, 0, nullptr, 10)->getVertexCount(), 10u + 44u);
}

TEST(PathTest, LinesAreStrokedPairByPair) {
  Path path;
  path.moveTo(-50, -50);
  // The separator in z marks the first point of each pair, so no line may run from (100, 0) to (0,
  // 50). (50, 25) is on that diagonal and must stay empty. Nor is there a line from the moveTo
  // point.
  std::vector<Point3D> pairs = {{0, 0, Tessellator::LINE_SEPARATOR_Z},
                                {100, 0, 0},
                                {0, 50, Tessellator::LINE_SEPARATOR_Z},
                                {100, 50, 0}};
  path.addLines(pairs);
  EXPECT_FALSE(path.isComplex());
  const SPTessellationData& stroke = path.getStrokeTessellation(Tessellator::LINE_CAP_ROUND, 0, nullptr, 10);
  // The round caps reach half the width, 5, past the ends of a line, so 3 beyond either end of the
  // second line is still covered.
  expectCoverage(*stroke, {{-50, -50, 0}, {50, 25, 0}, {50, 0, 1}, {-3, 50, 1}, {103, 50, 1}});
}

TEST(PathTest, CachesAreRebuiltOnlyWhenStale) {
  Path path;
  path.rect(0, 0, 10, 10);
  // The arguments are the line cap, the line join, an optional colour and the width. The shared
  // pointer is copied on purpose: the later requests below are checked through it, without
  // fetching the stroke again.
  SPTessellationData stroke = path.getStrokeTessellation(0, 0, &RED, 2);
  EXPECT_TRUE(stroke->isChanged());
  // Asking again with the same arguments must give the same object, and this second request is
  // also what clears the changed flag tested next.
  EXPECT_EQ(path.getStrokeTessellation(0, 0, &RED, 2), stroke);
  EXPECT_FALSE(stroke->isChanged()) << "an unchanged stroke is handed out as it is";

  path.getStrokeTessellation(0, 0, &BLUE, 2);
  EXPECT_EQ(stroke->getColoredVertices()[0].color, BLUE);
  EXPECT_TRUE(stroke->isChanged()) << "recoloured vertices must be uploaded again";

  // The count for cap 0 is kept to compare with after the cap has changed to 1 and back and the
  // width has doubled. A rectangle has no curves to flatten again, so its number of triangles does
  // not depend on the width.
  uint32_t indices = stroke->getIndexCount();
  path.getStrokeTessellation(1, 0, &BLUE, 2);
  EXPECT_GT(stroke->getIndexCount(), 0u);
  EXPECT_FLOAT_EQ(stroke->getStrokeWidth(), 2);
  EXPECT_EQ(stroke->getLineCap(), 1);
  path.getStrokeTessellation(0, 0, &BLUE, 4);
  EXPECT_FLOAT_EQ(stroke->getStrokeWidth(), 4);
  EXPECT_EQ(stroke->getIndexCount(), indices);

  SPTessellationData fill = path.getFillTessellation(nullptr);
  EXPECT_TRUE(fill->getColoredVertices().empty());
  path.getFillTessellation(&RED);
  EXPECT_EQ(fill->getColoredVertices().size(), 4u);
  // Adding to the path makes its fill stale: the coloured vertices go from the 4 corners of one
  // rectangle to 8. The earlier uncoloured form must be emptied and not left with the points of
  // the old path.
  path.rect(20, 0, 10, 10);
  EXPECT_EQ(path.getFillTessellation(&RED)->getColoredVertices().size(), 8u);
  EXPECT_TRUE(fill->getVertices().empty()) << "a rebuilt fill holds only the requested form";
}

// A retained path's curves and arcs follow the scale it is drawn at: fewer
// points drawn reduced, more drawn enlarged, within the clamps; a scale
// that is not a number counts as 1. A change rebuilds the polylines.
TEST(PathTest, FlatteningScaleSetsThePointsOfCurvesAndArcs) {
  const auto pointsAt = [](const std::function<void(Path&)>& build, float scale) {
    Path path;
    build(path);
    // The polylines are built once before the scale is set, so the count returned is right only if
    // the new scale makes the path drop them.
    path.getPolylines();
    path.setFlatteningScale(scale);
    return (*path.getPolylines())[0]->size();
  };
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
  } rows[] = {
      {"cubic",
       [](Path& path) {
         path.moveTo(0, 0);
         path.bezierCurveTo(120, -60, -20, 80, 100, 40);
       }},
      {"quadratic",
       [](Path& path) {
         path.moveTo(0, 0);
         path.quadraticCurveTo(50, 100, 100, 0);
       }},
      {"circle", [](Path& path) { path.arc(true, 0, 0, 50, 0, 2 * PI); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const size_t atOne = pointsAt(row.build, 1);
    EXPECT_LT(pointsAt(row.build, 0.05f), atOne) << "drawn reduced";
    EXPECT_GT(pointsAt(row.build, 20), atOne) << "drawn enlarged";
    // Not a number falls back to the count at scale 1, while 0, as a number below the range, is
    // raised to the lower clamp. The two must not be handled alike.
    EXPECT_EQ(pointsAt(row.build, NaN), atOne);
    EXPECT_EQ(pointsAt(row.build, 1e9f), pointsAt(row.build, Path::MAX_FLATTENING_SCALE));
    EXPECT_EQ(pointsAt(row.build, 1e-9f), pointsAt(row.build, Path::MIN_FLATTENING_SCALE));
    EXPECT_EQ(pointsAt(row.build, 0), pointsAt(row.build, Path::MIN_FLATTENING_SCALE));
  }
}

// A stroke wider than a curve is tight flattens the curve again for the
// width, with more points; the fill keeps the points it had, and a thin
// stroke takes the fill's. A stroke kept for one width is rebuilt, with
// the points of the new width, when another width is asked for.
TEST(PathTest, WideStrokesFlattenForTheirWidthWhileFillsKeepTheirPoints) {
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
  } rows[] = {
      {"small arc",
       [](Path& path) {
         path.moveTo(0, 0);
         path.arc(true, 50, 50, 4, 0, 1.5f * PI);
         path.lineTo(90, 0);
       }},
      {"tight quadratic",
       [](Path& path) {
         path.moveTo(60, 290);
         path.quadraticCurveTo(160, 300, 60, 310);
       }},
      {"tight cubic",
       [](Path& path) {
         path.moveTo(240, 250);
         path.bezierCurveTo(380, 240, 380, 260, 240, 262);
       }},
  };
  // Adds up the points of all polylines, because closing or moving may leave a path with more than
  // one.
  const auto pointsOf = [](Path& path) {
    size_t points = 0;
    for (const SPPolyline& line : *path.getPolylines()) points += line->size();
    return points;
  };
  // The stroke of the fill's own polylines, with the corners inside curves
  // shared as the path's stroke shares them.
  const auto strokeOfFillPoints = [](Path& path, float width) {
    TessellationData data;
    Tessellator::getInstance().tessellateStroke(*path.getPolylines(), data, Tessellator::LINE_CAP_BUTT,
                                                Tessellator::LINE_JOIN_MITER, nullptr, width,
                                                Tessellator::DEFAULT_MITER_LIMIT, nullptr,
                                                path.getQuality() / PathSegment::TOLERANCE_PER_DEVIATION);
    return data.getVertexCount();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    row.build(path);
    // The reference counts come from a path that was never stroked, so points made for a wide
    // stroke cannot slip into the values they are compared with.
    Path neverStroked;
    row.build(neverStroked);
    const size_t fillPoints = pointsOf(neverStroked);
    const uint32_t fillVertices = neverStroked.getFillTessellation(nullptr)->getVertexCount();

    SPTessellationData stroke = path.getStrokeTessellation(0, 0, nullptr, 2);
    EXPECT_EQ(stroke->getVertexCount(), strokeOfFillPoints(path, 2)) << "a thin stroke takes the fill's points";
    // Half of this width is 50, far more than the radius 4 of the small arc. At tolerance 20 a
    // whole turn of such an arc takes 16 points by itself but 32 for this half width, as the arc
    // segment's own tests show.
    path.getStrokeTessellation(0, 0, nullptr, 100);
    const uint32_t wide = stroke->getVertexCount();
    EXPECT_NE(wide, strokeOfFillPoints(path, 100)) << "a wide stroke takes points of its own";
    // Read after the wide stroke on purpose: its denser points must be kept apart from the
    // polylines that the fill uses.
    EXPECT_EQ(pointsOf(path), fillPoints) << "the fill's points stay";
    EXPECT_EQ(path.getFillTessellation(nullptr)->getVertexCount(), fillVertices);

    // Going back to the thin width must rebuild the stroke and drop the wide points. Testing only
    // thin then wide would miss a cache that never returns to the fill's polylines.
    path.getStrokeTessellation(0, 0, nullptr, 2);
    EXPECT_TRUE(stroke->isChanged());
    EXPECT_EQ(stroke->getVertexCount(), strokeOfFillPoints(path, 2)) << "back to the thin width";
    path.getStrokeTessellation(0, 0, nullptr, 100);
    EXPECT_EQ(stroke->getVertexCount(), wide) << "and to the wide one again";
  }
}

// A retained circle of radius 0.25 drawn at scale 1000 (250 pixels on the
// screen) got the points of scale 256, whose chords lay a pixel inside the
// circle there. Its chords now keep within a quarter pixel at that scale.
TEST(PathTest, RetainedCircleDrawnAtScale1000KeepsWithinAQuarterPixel) {
  const float scale = 1000;
  Path path;
  path.arc(true, 0, 0, 0.25f, 0, 2 * PI);
  path.setFlatteningScale(scale);
  const Polyline& line = *(*path.getPolylines())[0];
  ASSERT_GT(line.size(), 2u);
  // A chord strays furthest from its circle at its middle, so the radius less the middle's
  // distance from the centre is the depth. It is worked out in double, as a quarter pixel at scale
  // 1000 is only 0.00025 in the path's units.
  double deepest = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double mx = (static_cast<double>(line[i].x) + line[i + 1].x) / 2;
    const double my = (static_cast<double>(line[i].y) + line[i + 1].y) / 2;
    deepest = std::max(deepest, 0.25 - std::hypot(mx, my));
  }
  EXPECT_LE(deepest * scale, 0.25 + 1e-3) << "pixels between a chord's middle and the circle";
}

TEST(PathTest, BoundingBoxes) {
  Path path;
  path.moveTo(5, 5);
  // A moveTo alone draws nothing, so the box is still empty, which shows as a width and height of
  // -1. A size of 0 could not serve, since a single point has that.
  Rect empty = path.getBoundingBox();
  EXPECT_EQ(empty.x, 0);
  EXPECT_EQ(empty.width, -1);
  EXPECT_EQ(empty.height, -1);

  path.rect(10, 20, 30, 40);
  path.moveTo(0, 100);
  path.lineTo(5, 110);
  // The rectangle spans x 10 to 40 and y 20 to 60, the line x 0 to 5 and y 100 to 110, together 0
  // to 40 and 20 to 110. The unused point (5, 5) must not pull the top up to 5.
  Rect box = path.getBoundingBox();
  EXPECT_FLOAT_EQ(box.x, 0);
  EXPECT_FLOAT_EQ(box.y, 20);
  EXPECT_FLOAT_EQ(box.width, 40);
  EXPECT_FLOAT_EQ(box.height, 90);
  // Half the width, 2, is added on each side, so the corner moves by -2 and each size grows by 4.
  Rect stroke = path.getStrokeBoundingBox(4);
  EXPECT_FLOAT_EQ(stroke.x, -2);
  EXPECT_FLOAT_EQ(stroke.y, 18);
  EXPECT_FLOAT_EQ(stroke.width, 44);
  EXPECT_FLOAT_EQ(stroke.height, 94);
}

TEST(PathTest, MatrixMapsLaterPoints) {
  SPTransformationMatrix matrix = std::make_shared<TransformationMatrix>();
  matrix->translate(100, 0);
  Path path;
  path.setMatrix(matrix);
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  matrix->translate(0, 50);  // the owner's matrix changes: later points only
  path.lineTo(10, 10);
  // The first two points were mapped when they were added, with x moved by 100. The third also
  // gets the later move, so its y is 10 + 50 = 60, and the first two must not follow.
  const Polyline& line = *(*path.getPolylines())[0];
  ASSERT_EQ(line.size(), 3u);
  EXPECT_FLOAT_EQ(line[0].x, 100);
  EXPECT_FLOAT_EQ(line[1].x, 110);
  EXPECT_FLOAT_EQ(line[2].y, 60);

  // A mirroring matrix turns a clockwise arc anticlockwise; it stays an arc
  // of the mapped radius around the mapped centre.
  SPTransformationMatrix mirror = std::make_shared<TransformationMatrix>(-2, 0, 0, 2, 0, 0);
  Path mirrored;
  mirrored.setMatrix(mirror);
  mirrored.arc(true, 10, 10, 5, 0, PI / 2);
  const auto* arc = dynamic_cast<const ArcSegment*>(mirrored.getContours()[0]->getSegments()[0]);
  ASSERT_NE(arc, nullptr);
  EXPECT_FALSE(arc->isClockwise());
  EXPECT_FLOAT_EQ(arc->getRadius(), 10);
  EXPECT_FLOAT_EQ(arc->getCentre().x, -20);
  EXPECT_NEAR(arc->getEndPoint().x, -20, 1e-4);
  EXPECT_NEAR(arc->getEndPoint().y, 30, 1e-4);
}

// A fill that is one whole circle or ellipse is handed to the renderer as its
// centre and half-axes; anything more or less is not.
TEST(PathTest, OnlyALoneWholeTurnIsAFilledEllipse) {
  struct Row {
    const char* label;
    std::function<void(Path&)> build;
    bool ellipse;
    float centre[2];
    // Two half-axes as x, y pairs: {5, 0, 0, 5} is (5, 0) and (0, 5). Neither the start angle nor
    // the direction of the turn shows in them.
    float axes[4];
  };
  const std::vector<Row> rows = {
      {"a circle", [](Path& p) { p.arc(true, 10, 20, 5, 0, 2 * PI); }, true, {10, 20}, {5, 0, 0, 5}},
      {"anticlockwise, from another angle, closed",
       [](Path& p) {
         p.arc(false, 10, 20, 5, 1, 1 - 2 * PI);
         p.closePath();
       },
       true, {10, 20}, {5, 0, 0, 5}},
      {"then a move that draws nothing",
       [](Path& p) {
         p.arc(true, 10, 20, 5, 0, 2 * PI);
         p.moveTo(50, 50);
       },
       true, {10, 20}, {5, 0, 0, 5}},
      {"under a non-uniform scale",
       [](Path& p) {
         // The matrix scales by 2 and 3 and then moves by 1, so the centre is (2 * 10 + 1, 3 * 20
         // + 1) = (21, 61) and the half-axes are 5 * 2 and 5 * 3 long.
         p.setMatrix(std::make_shared<TransformationMatrix>(2, 0, 0, 3, 1, 1));
         p.arc(true, 10, 20, 5, 0, 2 * PI);
       },
       true, {21, 61}, {10, 0, 0, 15}},
      {"three quarters of a turn", [](Path& p) { p.arc(true, 10, 20, 5, 0, 1.5f * PI); }, false, {}, {}},
      {"a pie: a line from the centre first",
       [](Path& p) {
         // The whole turn covers the same area as the plain circle, but the line from the centre
         // is a second segment, so the outline is more than an ellipse.
         p.moveTo(10, 20);
         p.arc(true, 10, 20, 5, 0, 2 * PI);
       },
       false, {}, {}},
      {"a line after the turn",
       [](Path& p) {
         p.arc(true, 10, 20, 5, 0, 2 * PI);
         p.lineTo(40, 40);
       },
       false, {}, {}},
      {"two circles",
       [](Path& p) {
         p.arc(true, 10, 20, 5, 0, 2 * PI);
         p.closePath();
         p.arc(true, 40, 20, 5, 0, 2 * PI);
       },
       false, {}, {}},
      {"a rectangle", [](Path& p) { p.rect(0, 0, 10, 10); }, false, {}, {}},
      {"nothing", [](Path&) {}, false, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    row.build(path);
    float centre[2];
    float axes[4];
    ASSERT_EQ(path.getFilledEllipse(centre, axes), row.ellipse);
    // The outputs are not initialised here, so they are read only when the call reports an
    // ellipse.
    if (!row.ellipse) continue;
    EXPECT_NEAR(centre[0], row.centre[0], 1e-4);
    EXPECT_NEAR(centre[1], row.centre[1], 1e-4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(axes[i], row.axes[i], 1e-4) << "axis value " << i;
  }
}

TEST(PathTest, ArcTo) {
  Path corner;
  corner.moveTo(0, 0);
  // The corner at (100, 0) is square, so each tangent point lies 20 / tan(45 degrees) = 20 from
  // it, at (80, 0) and (100, 20). The centre is (80, 20).
  corner.arcTo(100, 0, 100, 100, 20);
  const Polyline& rounded = *(*corner.getPolylines())[0];
  EXPECT_NEAR(rounded[1].x, 80, 1e-3) << "a line to the first tangent point";
  EXPECT_NEAR(rounded[1].y, 0, 1e-3);
  EXPECT_NEAR(rounded.back().x, 100, 1e-3) << "then the arc to the second";
  EXPECT_NEAR(rounded.back().y, 20, 1e-3);
  // An arc taken the long way round the circle would have the same two tangent points, but it
  // would curve away from the corner. Going past x = 100 would show that the arc leaves its
  // tangent.
  for (const Point3D& point : rounded) EXPECT_LE(point.x, 100.001f);

  struct Row {
    const char* label;
    float x2;
    float y2;
    float radius;
  };
  // All of these give a straight line to (x1, y1) = (100, 0).
  Row rows[] = {{"second point beyond the first, on one line", 200, 0, 20},
                {"second point back towards the start", 50, 0, 20},
                {"zero radius", 100, 100, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Path path;
    path.moveTo(0, 0);
    path.arcTo(100, 0, row.x2, row.y2, row.radius);
    const Polyline& line = *(*path.getPolylines())[0];
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].x, 100);
    EXPECT_EQ(line[1].y, 0);
  }
}

TEST(PathTest, CopyIsIndependent) {
  Path path;
  path.rect(0, 0, 10, 10);
  path.moveTo(20, 20);
  path.lineTo(30, 30);
  // The fill is built before the copy is made, so the copy is taken from a path that already holds
  // a tessellation and must not end up sharing it.
  SPTessellationData fill = path.getFillTessellation(&RED);

  Path copy(path);
  EXPECT_TRUE(copy.isComplex());
  ASSERT_EQ(copy.getContours().size(), path.getContours().size());
  EXPECT_NE(copy.getContours()[0], path.getContours()[0]);
  const SPTessellationData& copied = copy.getFillTessellation(&RED);
  EXPECT_NE(copied, fill);
  EXPECT_EQ(copied->getIndices(), fill->getIndices());

  path.lineTo(40, 20);  // continues the original's current contour only
  EXPECT_EQ(path.getContours().back()->getSegments().size(), 2u);
  EXPECT_EQ(copy.getContours().back()->getSegments().size(), 1u);
  // Both paths have now grown from the same contour in different directions; each must count its
  // own two lines and not three.
  copy.lineTo(20, 40);
  EXPECT_EQ(copy.getContours().back()->getSegments().size(), 2u);
}

// A path rebuilt in place (beginPath, or a change after a copy) reuses its
// polyline and tessellation storage: each rebuild must give exactly what a
// new path built the same way gives, with nothing left from the shapes
// before it, whether it has more contours than the last one or fewer.
TEST(PathTest, RebuiltPathHoldsOnlyItsOwnPointsAndTriangles) {
  struct Shape {
    const char* label;
    std::function<void(Path&)> build;
  };
  const std::vector<Shape> shapes = {
      {"three contours: a rectangle, a circle and a triangle",
       [](Path& p) {
         p.rect(0, 0, 30, 20);
         p.arc(true, 60, 60, 25, 0, 2 * PI);
         p.moveTo(100, 10);
         p.lineTo(140, 10);
         p.lineTo(120, 50);
         p.closePath();
       }},
      {"one small triangle, fewer points and contours than before",
       [](Path& p) {
         p.moveTo(5, 5);
         p.lineTo(9, 5);
         p.lineTo(7, 8);
         p.closePath();
       }},
      {"a closed cubic blob", [](Path& p) {
         p.moveTo(50, 20);
         p.bezierCurveTo(80, 20, 80, 60, 50, 60);
         p.bezierCurveTo(20, 60, 20, 20, 50, 20);
         p.closePath();
       }},
      {"a circle alone", [](Path& p) { p.arc(true, 40, 40, 12, 0, 2 * PI); }},
  };
  // A failed ASSERT leaves only this lambda, so the caller goes on with the next shape.
  // Coordinates are compared exactly, without a tolerance, because the same calls must run through
  // the same arithmetic whether the storage is new or reused.
  auto expectSame = [](Path& rebuilt, Path& fresh) {
    const Polylines& got = *rebuilt.getPolylines();
    const Polylines& want = *fresh.getPolylines();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i]->size(), want[i]->size()) << "polyline " << i;
      for (size_t j = 0; j < got[i]->size(); ++j) {
        EXPECT_EQ((*got[i])[j].x, (*want[i])[j].x) << "polyline " << i << " point " << j;
        EXPECT_EQ((*got[i])[j].y, (*want[i])[j].y) << "polyline " << i << " point " << j;
        EXPECT_EQ((*got[i])[j].z, (*want[i])[j].z) << "polyline " << i << " point " << j;
      }
    }
    const TessellationData& gotFill = *rebuilt.getFillTessellation(&RED);
    const TessellationData& wantFill = *fresh.getFillTessellation(&RED);
    EXPECT_EQ(gotFill.getIndices(), wantFill.getIndices());
    ASSERT_EQ(gotFill.getColoredVertices().size(), wantFill.getColoredVertices().size());
    for (size_t j = 0; j < gotFill.getColoredVertices().size(); ++j) {
      EXPECT_EQ(gotFill.getColoredVertices()[j].x, wantFill.getColoredVertices()[j].x) << "vertex " << j;
      EXPECT_EQ(gotFill.getColoredVertices()[j].y, wantFill.getColoredVertices()[j].y) << "vertex " << j;
    }
    ASSERT_EQ(gotFill.getBatches().size(), wantFill.getBatches().size());
    EXPECT_EQ(gotFill.getVertexCount(), wantFill.getVertexCount());
  };

  // Every shape after every other, in one reused path.
  Path reused;
  // Four shapes give 16 pairs, including each shape after itself, so the reused storage has to
  // shrink, grow and stay the same size.
  for (const Shape& previous : shapes) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(shape.label) + " after " + previous.label);
      reused.beginPath();
      previous.build(reused);
      // Builds the tessellation of the earlier shape for real; without it there would be nothing
      // old in the storage for the next shape to overwrite.
      reused.getFillTessellation(&RED);
      reused.beginPath();
      shape.build(reused);
      Path fresh;
      shape.build(fresh);
      expectSame(reused, fresh);
    }
  }

  // A copy whose polylines were built, then changed and rebuilt; the
  // original keeps its own.
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::string("copy of ") + shape.label + ", rebuilt as a triangle");
    Path original;
    shape.build(original);
    // Building the polylines first means the copy is taken with them in place, so rebuilding the
    // copy would spoil the original if they were shared.
    original.getPolylines();
    Path copy(original);
    copy.beginPath();
    shapes[1].build(copy);
    Path fresh;
    shapes[1].build(fresh);
    expectSame(copy, fresh);
    Path freshOriginal;
    shape.build(freshOriginal);
    expectSame(original, freshOriginal);
  }
}

// Calls with arguments that are not finite are ignored; a point that the
// matrix maps beyond the float range keeps its sub-path out of the
// tessellations.
TEST(PathTest, NonFiniteCoordinatesAreNotTessellated) {
  Path ignoring;
  ignoring.moveTo(0, 0);
  ignoring.lineTo(NaN, 10);
  ignoring.arc(true, 5, 5, std::numeric_limits<float>::infinity(), 0, 1);
  ignoring.lineTo(10, 0);
  // Only the last lineTo counts, so the single segment runs from (0, 0) to (10, 0), without a
  // trace of the two ignored calls.
  ASSERT_EQ(ignoring.getContours().front()->getSegments().size(), 1u);
  EXPECT_EQ(ignoring.getContours().front()->getEndPoint().x, 10);

  Path path;
  path.setMatrix(std::make_shared<TransformationMatrix>(10, 0, 0, 10, 0, 0));
  path.rect(2, 2, 1, 1);
  path.moveTo(0, 0);
  // 1e38 is a finite float, so the call is accepted, but the matrix makes it 1e39, above the float
  // limit of about 3.4e38. The last lineTo is fine by itself, yet it shares the sub-path and is
  // left out with it.
  path.lineTo(1e38f, 1);
  path.lineTo(1, 1);
  const SPTessellationData& fill = path.getFillTessellation(nullptr);
  expectCoverage(*fill, {{25, 25, 1}});
  for (const Point2D& v : fill->getVertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  const SPTessellationData& stroke = path.getStrokeTessellation(0, 0, nullptr, 2);
  for (const Point2D& v : stroke->getVertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  // 28 is the count of a closed rectangle's stroke in the closePath test, so the other sub-path
  // added nothing. The fill's sample (25, 25) is the middle of the same rectangle, mapped to 20 to
  // 30.
  EXPECT_EQ(stroke->getVertexCount(), 28u) << "only the rectangle";
}

TEST(PathTest, CanvasScriptBlockDump) {
  Path path;
  path.moveTo(1, 2);
  path.lineTo(3, 4);
  path.fillStyle = "none";
  ::testing::internal::CaptureStdout();
  path.printCanvasScriptBlock();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("(function(p) {\n  var ctx= new Path();\n    ctx.beginPath();\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    ctx.moveTo(1.000000,2.000000);\n  ctx.lineTo(3.000000,4.000000);\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("       ////// ----> contorno sin fill ni stroke.  p.push( ctx );\n})(paths);\n\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("fillStyle"), std::string::npos);
}

}  // namespace
}  // namespace path
}  // namespace tarvo

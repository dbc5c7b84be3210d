/*
 * Checks how a contour turns drawing calls into path segments, and what it then reports about
 * them: points, length, bounding box, orientation, type and a flattened polyline. A typical test
 * builds a contour through calls such as moveTo, lineTo and arc, then compares segment counts and
 * coordinates with values worked out by hand. Table-driven tests name the current row with
 * SCOPED_TRACE, so a failure points to its case. Later tests read a value, change the contour and
 * read again, which would expose a stale measurement or a segment shared between contours. Tests
 * share only constants and helpers, so they can run in any order.
 */
#include "tarvo/path/Contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarvo {
namespace path {
namespace {

// Angles are floats, so an arc's end is rarely exact: 10 * cos(PI / 2) comes out as a tiny
// non-zero number. Hence the tolerances wherever arcs are compared.
const float PI = static_cast<float>(M_PI);
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Hands flatten an empty vector, so the sizes the tests check count this contour's points alone.
// The default tolerance of 1 matters to the expected point count of the quarter circle in
// FlattenListsEveryJointOnce.
std::vector<Point3D> flattened(const Contour& contour, float tolerance = 1) {
  std::vector<Point3D> polyline;
  contour.flatten(polyline, tolerance);
  return polyline;
}

// Compares x and y only; a wrong z would pass unnoticed.
void expectPoint(const Point3D& point, float x, float y) {
  EXPECT_NEAR(point.x, x, 1e-3) << "x";
  EXPECT_NEAR(point.y, y, 1e-3) << "y";
}

// Overload for the float pairs filled by getCurrentPoint, getPointAt and getPointAtLength. The
// parameter is really a pointer, so the compiler does not check that the caller's array holds two
// elements.
void expectPoint(const float point[2], float x, float y) {
  EXPECT_NEAR(point[0], x, 1e-3) << "x";
  EXPECT_NEAR(point[1], y, 1e-3) << "y";
}

TEST(ContourTest, LineToWithoutCurrentPointOnlyMoves) {
  Contour contour;
  EXPECT_EQ(contour.getType(), PathSegment::TYPE_CONTOUR);
  EXPECT_FALSE(contour.hasCurrentPoint());
  // With no current point there is nothing to draw from, so this call acts as a moveTo. The second
  // lineTo then yields the first segment, from (10, 10) to (20, 10).
  contour.lineTo(10, 10);
  EXPECT_TRUE(contour.getSegments().empty());
  EXPECT_TRUE(contour.hasCurrentPoint());
  contour.lineTo(20, 10);
  ASSERT_EQ(contour.getSegments().size(), 1u);
  expectPoint(contour.getStartPoint(), 10, 10);
  expectPoint(contour.getEndPoint(), 20, 10);
  EXPECT_EQ(contour.getSegments()[0]->getParent(), &contour);
  float current[2];
  contour.getCurrentPoint(current);
  expectPoint(current, 20, 10);
}

// Builds a contour for a closePath case.
struct CloseCase {
  const char* label;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*build)(Contour&);
  // Counts the closing line too: the open triangle has two drawn lines and ends with 3, while the
  // one that already returns to its start keeps its 3.
  size_t segmentsAfter;
};

TEST(ContourTest, ClosePath) {
  CloseCase rows[] = {
      {"empty contour stays empty", [](Contour& c) { c.moveTo(5, 5); }, 0},
      {"single line gets its closing line", [](Contour& c) { c.moveTo(0, 0); c.lineTo(10, 0); }, 2},
      {"single partial arc gets its closing line", [](Contour& c) { c.arc(true, 0, 0, 10, 0, PI / 2); }, 2},
      {"single rectangle is already closed", [](Contour& c) { c.rect(0, 0, 10, 0, 10, 10, 0, 10); }, 1},
      {"open triangle is closed", [](Contour& c) { c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(10, 10); }, 3},
      {"triangle ending at its start is left alone",
       [](Contour& c) { c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(0, 10); c.lineTo(0, 0); }, 3},
  };
  for (const CloseCase& row : rows) {
    SCOPED_TRACE(row.label);
    Contour contour;
    row.build(contour);
    contour.closePath();
    EXPECT_EQ(contour.getSegments().size(), row.segmentsAfter);
    // The contour that was only moved has no segments, so there are no ends to compare. For the
    // others, closed means that the end point falls on the start point.
    if (!contour.getSegments().empty()) {
      const Point3D& start = contour.getStartPoint();
      expectPoint(contour.getEndPoint(), start.x, start.y);
    }
  }
}

TEST(ContourTest, ArcJoinsTheCurrentPointWithALine) {
  Contour fresh;
  // The last two arguments are the start angle and the sweep. Half a turn from (10, 0) ends at
  // (-10, 0), and with no current point no joining line comes before the arc.
  fresh.arc(true, 0, 0, 10, 0, PI);
  ASSERT_EQ(fresh.getSegments().size(), 1u);
  EXPECT_EQ(fresh.getOrientation(), PathSegment::ORIENTATION_CLOCKWISE);
  float current[2];
  fresh.getCurrentPoint(current);
  expectPoint(current, -10, 0);

  Contour moved;
  moved.moveTo(-50, 0);
  // The arc begins at (10, 0), away from the current point, so a line from (-50, 0) to there is
  // added first. The negative sweep of a quarter turn then ends at (0, -10).
  moved.arc(false, 0, 0, 10, 0, -PI / 2);
  ASSERT_EQ(moved.getSegments().size(), 2u);
  EXPECT_EQ(moved.getSegments()[0]->getType(), PathSegment::TYPE_LINEAR);
  expectPoint(moved.getSegments()[0]->getStartPoint(), -50, 0);
  expectPoint(moved.getSegments()[0]->getEndPoint(), 10, 0);
  EXPECT_EQ(moved.getSegments()[1]->getType(), PathSegment::TYPE_ARC);
  expectPoint(moved.getEndPoint(), 0, -10);
}

// An arc with a NaN or infinite argument must be dropped whole: no arc, no joining line and no
// change to the current point. One bad value stored in a segment would otherwise spread into
// lengths and boxes.
TEST(ContourTest, NonFiniteArcAddsNothing) {
  struct Row {
    const char* label;
    float x, y, radius, start, sweep;
  } rows[] = {
      {"NaN centre", NaN, 0, 10, 0, 1},
      {"infinite centre", 0, -INF, 10, 0, 1},
      {"NaN radius", 0, 0, NaN, 0, 1},
      {"infinite radius", 0, 0, INF, 0, 1},
      {"NaN start angle", 0, 0, 10, NaN, 1},
      {"infinite sweep", 0, 0, 10, 0, INF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Contour contour;
    contour.moveTo(1, 2);
    contour.arc(true, row.x, row.y, row.radius, row.start, row.sweep);
    EXPECT_TRUE(contour.getSegments().empty());
    float current[2];
    contour.getCurrentPoint(current);
    expectPoint(current, 1, 2);
    // A contour that has only been moved flattens to no points, although it does have a current
    // point.
    EXPECT_TRUE(flattened(contour).empty());
  }
}

// A curve never waits for a moveTo. It starts at the current point if there is one, otherwise at a
// point stored by setCurrentPoint, and failing both at its first control point, here (5, 6). After
// a reset the old position (200, 200) is not used as a start.
TEST(ContourTest, CurveStartPoint) {
  struct Row {
    const char* label;
    void (*prepare)(Contour&);
    float startX, startY;
  } rows[] = {
      {"new contour starts at the control point", [](Contour&) {}, 5, 6},
      {"reset contour starts at the control point",
       [](Contour& c) { c.moveTo(100, 100); c.lineTo(200, 200); c.reset(); }, 5, 6},
      {"moved contour starts at the moved-to point", [](Contour& c) { c.moveTo(1, 2); }, 1, 2},
      {"stored point without a sub-path is the start", [](Contour& c) { c.setCurrentPoint(Point2D(3, 4)); }, 3, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Contour quadratic;
    // Each curve kind gets its own contour prepared in the same way, since the first curve would
    // leave a current point behind for the second.
    row.prepare(quadratic);
    quadratic.quadraticCurveTo(5, 6, 9, 9);
    ASSERT_EQ(quadratic.getSegments().size(), 1u);
    expectPoint(quadratic.getStartPoint(), row.startX, row.startY);
    EXPECT_TRUE(quadratic.hasCurrentPoint());

    Contour cubic;
    row.prepare(cubic);
    cubic.bezierCurveTo(5, 6, 7, 7, 9, 9);
    ASSERT_EQ(cubic.getSegments().size(), 1u);
    EXPECT_EQ(cubic.getSegments()[0]->getType(), PathSegment::TYPE_CUBIC);
    expectPoint(cubic.getStartPoint(), row.startX, row.startY);
  }
}

// Storing a point and having a current point are separate states. After setCurrentPoint,
// hasCurrentPoint is still false, so lineTo only moves and replaces the stored (3, 4) with (10,
// 10).
TEST(ContourTest, SetCurrentPointDoesNotStartASubPath) {
  Contour contour;
  contour.setCurrentPoint(Point2D(3, 4));
  EXPECT_FALSE(contour.hasCurrentPoint());
  contour.lineTo(10, 10);
  EXPECT_TRUE(contour.getSegments().empty());
  contour.reset();
  float current[2];
  contour.getCurrentPoint(current);  // reset keeps the stored value
  expectPoint(current, 10, 10);
  EXPECT_FALSE(contour.hasCurrentPoint());
}

TEST(ContourTest, LineStripAddsNeitherLengthNorBounds) {
  Contour contour;
  contour.moveTo(10, 10);
  contour.lineTo(20, 30);
  // The strip reaches far outside the line, to x = 200 and y = 100, so a box or length that took
  // it in would clearly differ. Expected are just the line's corners and its length, the root of
  // 10 * 10 + 20 * 20 = 500.
  contour.addLineStrip({Point3D(100, 100, 0), Point3D(200, 50, 0)});
  ASSERT_EQ(contour.getSegments().size(), 2u);
  const BoundingBox2D& box = contour.getBoundingBox();
  EXPECT_FLOAT_EQ(box.x, 10);
  EXPECT_FLOAT_EQ(box.y, 10);
  EXPECT_FLOAT_EQ(box.right, 20);
  EXPECT_FLOAT_EQ(box.bottom, 30);
  EXPECT_NEAR(contour.getLength(), std::sqrt(500.0f), 1e-4);

  std::vector<Point3D> polyline = flattened(contour);
  ASSERT_EQ(polyline.size(), 4u);
  expectPoint(polyline[1], 20, 30);  // the strip starts at the current point
  expectPoint(polyline[3], 200, 50);
  float current[2];
  contour.getCurrentPoint(current);
  expectPoint(current, 200, 50);

  // An empty strip adds no segment, so the count stays at 2.
  contour.addLineStrip({});
  EXPECT_EQ(contour.getSegments().size(), 2u);

  Contour stripOnly;
  // With no current point the strip starts at its own first point, which is then listed again as a
  // strip point: (5, 5), (5, 5), (6, 6).
  stripOnly.addLineStrip({Point3D(5, 5, 0), Point3D(6, 6, 0)});
  EXPECT_TRUE(stripOnly.getBoundingBox().isEmpty());
  std::vector<Point3D> stripPolyline = flattened(stripOnly);
  ASSERT_EQ(stripPolyline.size(), 3u);  // the first point doubles as the start
  expectPoint(stripPolyline[0], 5, 5);
  expectPoint(stripPolyline[1], 5, 5);
}

// Neighbouring segments share a joint, which must appear once: two lines give 3 points, not 4. The
// rectangle gives 5 because its first corner returns at the end. The quarter circle is 100 * PI /
// 2, about 157.08, long, and 158 points make 157 steps of about one unit. The straight cubic adds
// only its end point.
TEST(ContourTest, FlattenListsEveryJointOnce) {
  struct Row {
    const char* label;
    void (*build)(Contour&);
    size_t points;
  } rows[] = {
      {"empty", [](Contour&) {}, 0},
      {"two lines", [](Contour& c) { c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(10, 10); }, 3},
      {"rectangle closes on its first corner", [](Contour& c) { c.rect(0, 0, 10, 0, 10, 10, 0, 10); }, 5},
      {"quarter circle of radius 100", [](Contour& c) { c.arc(true, 0, 0, 100, 0, PI / 2); }, 158},
      {"line then straight cubic", [](Contour& c) { c.moveTo(0, 0); c.lineTo(10, 0); c.bezierCurveTo(13, 0, 17, 0, 20, 0); }, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Contour contour;
    row.build(contour);
    std::vector<Point3D> polyline = flattened(contour);
    EXPECT_EQ(polyline.size(), row.points);
    if (!polyline.empty()) {
      expectPoint(polyline.front(), contour.getStartPoint().x, contour.getStartPoint().y);
      expectPoint(polyline.back(), contour.getEndPoint().x, contour.getEndPoint().y);
    }
  }
}

TEST(ContourTest, PointsAlongTheContour) {
  // Lines of length 10 and 30: the first owns fractions 0 to 0.25.
  Contour contour;
  contour.moveTo(0, 0);
  contour.lineTo(10, 0);
  contour.lineTo(10, 30);
  EXPECT_FLOAT_EQ(contour.getLength(), 40);

  // The same row type serves both tables: t is a fraction of the length in the first and a
  // distance in the second.
  struct Row {
    float t;
    float x, y;
  } fractions[] = {{0, 0, 0}, {0.125f, 5, 0}, {0.25f, 10, 0}, {0.5f, 10, 10}, {1, 10, 30}, {-0.5f, 10, 10}, {2, 10, 30}};
  // Negative fractions count back from the end, so -0.5 gives the same point as 0.5: 20 of 40,
  // which is 10 into the second line. Fractions above 1 stop at the end point.
  for (const Row& row : fractions) {
    SCOPED_TRACE("fraction " + std::to_string(row.t));
    float point[2];
    contour.getPointAt(point, row.t);
    expectPoint(point, row.x, row.y);
  }

  // A distance of -5 means 35 of 40, or 25 up the second line. Unlike fractions, a distance past
  // the end does not stop there: 40 is still the end point, but 41 gives (0, 0).
  Row distances[] = {{5, 5, 0}, {15, 10, 5}, {-5, 10, 25}, {40, 10, 30}, {41, 0, 0}};
  for (const Row& row : distances) {
    SCOPED_TRACE("distance " + std::to_string(row.t));
    // Starting from -1 proves that (0, 0) was written by the call and not left over in the array.
    float point[2] = {-1, -1};
    contour.getPointAtLength(point, row.t);
    expectPoint(point, row.x, row.y);
  }

  Contour empty;
  float point[2] = {-1, -1};
  empty.getPointAt(point, 0.5f);
  expectPoint(point, 0, 0);
  expectPoint(empty.getStartPoint(), 0, 0);
}

TEST(ContourTest, BoundsOrientationAndType) {
  Contour contour;
  // The corners run right to left, down, then left to right, which is anticlockwise with y
  // pointing down.
  contour.rect(10, 10, 0, 10, 0, 20, 10, 20);
  EXPECT_EQ(contour.getType(), PathSegment::TYPE_RECT_CONTOUR);
  EXPECT_EQ(contour.getOrientation(), PathSegment::ORIENTATION_ANTICLOCKWISE);
  // The full circle reaches from 40 to 60 on both axes, so it extends the rectangle's box to 60,
  // while the left and top edges still come from the rectangle.
  contour.arc(true, 50, 50, 10, 0, 2 * PI);
  const BoundingBox2D& box = contour.getBoundingBox();
  EXPECT_NEAR(box.x, 0, 1e-3);
  EXPECT_NEAR(box.y, 10, 1e-3);
  EXPECT_NEAR(box.right, 60, 1e-3);
  EXPECT_NEAR(box.bottom, 60, 1e-3);
  EXPECT_EQ(contour.getSegments().size(), 3u);  // rectangle, joining line, arc

  contour.reset();
  EXPECT_EQ(contour.getType(), PathSegment::TYPE_CONTOUR);
  EXPECT_EQ(contour.getOrientation(), PathSegment::ORIENTATION_NONE);
  EXPECT_TRUE(contour.getBoundingBox().isEmpty());
  EXPECT_FLOAT_EQ(contour.getLength(), 0);
}

// Reset keeps the segment objects and hands them out again, so rebuilding the same shape must give
// the same pointers in the same order. The shape mixes segment kinds, and the polylines are
// compared as well, because a reused object could still hold points from its earlier use.
TEST(ContourTest, ResetReusesPooledSegments) {
  auto build = [](Contour& c) {
    c.moveTo(0, 0);
    c.lineTo(10, 0);
    c.quadraticCurveTo(20, 0, 20, 10);
    c.arc(true, 20, 20, 10, -PI / 2, PI);
    c.addLineStrip({Point3D(0, 40, 0)});
  };
  Contour contour;
  build(contour);
  // Copied by value, since the contour's own list is emptied by reset. Only the addresses are
  // needed later.
  std::vector<PathSegment*> first = contour.getSegments();
  std::vector<Point3D> firstPolyline = flattened(contour);

  contour.reset();
  build(contour);
  EXPECT_EQ(contour.getSegments(), first);
  std::vector<Point3D> secondPolyline = flattened(contour);
  ASSERT_EQ(secondPolyline.size(), firstPolyline.size());
  for (size_t i = 0; i < firstPolyline.size(); ++i) {
    EXPECT_FLOAT_EQ(secondPolyline[i].x, firstPolyline[i].x) << i;
    EXPECT_FLOAT_EQ(secondPolyline[i].y, firstPolyline[i].y) << i;
  }

  // A different shape takes the pooled objects with new geometry.
  contour.reset();
  contour.moveTo(100, 100);
  contour.lineTo(110, 100);
  ASSERT_EQ(contour.getSegments().size(), 1u);
  EXPECT_EQ(contour.getSegments()[0], first[0]);
  expectPoint(contour.getStartPoint(), 100, 100);
  EXPECT_FLOAT_EQ(contour.getLength(), 10);
}

// The contour's length and the shares of its segments are summed when
// they are asked for: they follow every segment added after a reading, and a
// contour rebuilt over its pooled curves measures the new ones.
TEST(ContourTest, LengthFollowsTheSegments) {
  Contour contour;
  contour.moveTo(0, 0);
  contour.lineTo(10, 0);
  EXPECT_FLOAT_EQ(contour.getLength(), 10);
  contour.bezierCurveTo(13, 0, 17, 0, 20, 0);  // straight: length 10
  EXPECT_FLOAT_EQ(contour.getLength(), 20);
  float point[2];
  // The total is now 20, so 0.75 is 15 along: 5 into the straight cubic. The shares must have been
  // worked out again after the cubic was added, as the first line now owns only half.
  contour.getPointAt(point, 0.75f);
  expectPoint(point, 15, 0);
  contour.lineTo(20, 20);
  contour.getPointAt(point, 0.75f);  // 30 of 40: on the last line
  expectPoint(point, 20, 10);
  // Counting back 5 from 40 gives 35, which is 15 into the last line.
  contour.getPointAtLength(point, -5);
  expectPoint(point, 20, 15);

  // The pooled curve, measured above as the straight cubic, set again as a
  // quadratic about 160 long.
  contour.reset();
  contour.moveTo(0, 0);
  contour.quadraticCurveTo(0, 100, 100, 100);
  float sum = 0;
  for (const PathSegment* segment : contour.getSegments()) sum += segment->getLength();
  // The straight distance between the ends is already about 141, so a length of 10 left over from
  // the cubic could not pass.
  EXPECT_GT(sum, 150);
  EXPECT_FLOAT_EQ(contour.getLength(), sum);

  // A copy made before the length was asked for measures its own clones.
  Contour fresh;
  fresh.moveTo(0, 0);
  fresh.lineTo(30, 40);
  fresh.quadraticCurveTo(60, 40, 60, 80);
  Contour copy(fresh);
  EXPECT_FLOAT_EQ(copy.getLength(), fresh.getLength());
  // The line is 50 long (30, 40, 50), and the curve's ends are also 50 apart. A bent curve is
  // longer than that, so the sum must exceed 100.
  EXPECT_GT(copy.getLength(), 50 + 50);

  // update() keeps the box and the length in step with moved segments.
  for (PathSegment* segment : fresh.getSegments()) segment->translate(-10, 0);
  fresh.update();
  EXPECT_NEAR(fresh.getBoundingBox().x, 10, 1e-4);
  EXPECT_NEAR(fresh.getLength(), copy.getLength(), 1e-3);
}

// Boxes of curves, arcs and contours are measured when asked for: the box
// read after every step equals that of a contour built whole, through
// segments added after a reading, pooled segments set anew, and moves of
// the contour read before or after it moved.
TEST(ContourTest, BoxIsMeasuredWhenAskedForAndFollowsEveryChange) {
  auto expectBox = [](const BoundingBox2D& box, float x, float y, float right, float bottom) {
    EXPECT_NEAR(box.x, x, 1e-3);
    EXPECT_NEAR(box.y, y, 1e-3);
    EXPECT_NEAR(box.right, right, 1e-3);
    EXPECT_NEAR(box.bottom, bottom, 1e-3);
  };
  Contour contour;
  contour.moveTo(0, 0);
  contour.lineTo(10, 0);
  expectBox(contour.getBoundingBox(), 0, 0, 10, 0);
  // A quadratic bulging to y = 50 and a half circle of radius 10 below it.
  contour.quadraticCurveTo(20, 100, 40, 0);
  expectBox(contour.getBoundingBox(), 0, 0, 40, 50);
  // The arc runs from (50, 0) over (60, -10) to (70, 0), which sets the new top and right edges.
  // The joining line from (40, 0) stays inside the box.
  contour.arc(true, 60, 0, 10, PI, PI);
  expectBox(contour.getBoundingBox(), 0, -10, 70, 50);

  // Moved before its box was read again: the box moves with it.
  Contour unread;
  unread.moveTo(0, 0);
  unread.quadraticCurveTo(20, 100, 40, 0);
  // The box would have been 0, 0, 40, 50. Subtracting (-5, 5) gives 5, -5, 45, 45, and the
  // segment's own box must agree with the contour's.
  unread.translate(-5, 5);
  expectBox(unread.getBoundingBox(), 5, -5, 45, 45);
  const BoundingBox2D& curveBox = unread.getSegments()[0]->getBoundingBox();
  expectBox(curveBox, 5, -5, 45, 45);

  // Pooled segments set anew measure their new geometry.
  contour.reset();
  EXPECT_TRUE(contour.getBoundingBox().isEmpty());
  contour.moveTo(100, 100);
  // The control point pulls up to y = 0, but the curve only gets halfway there, to y = 50. The arc
  // then starts at (180, 100), which sets the right edge.
  contour.quadraticCurveTo(120, 0, 140, 100);
  contour.arc(false, 160, 100, 20, 0, -PI / 2);
  expectBox(contour.getBoundingBox(), 100, 50, 180, 100);
}

TEST(ContourTest, CopiesOwnIndependentClones) {
  Contour original;
  original.moveTo(0, 0);
  original.lineTo(10, 0);
  original.arc(true, 10, 10, 10, -PI / 2, PI / 2);
  original.setType(PathSegment::TYPE_ARC_CONTOUR);

  SPPathSegment cloned = original.clone();
  // The raw pointer is borrowed from cloned, which has to outlive every use of copy.
  Contour* copy = dynamic_cast<Contour*>(cloned.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getType(), PathSegment::TYPE_ARC_CONTOUR);
  EXPECT_TRUE(copy->hasCurrentPoint());
  EXPECT_FLOAT_EQ(copy->getLength(), original.getLength());
  ASSERT_EQ(copy->getSegments().size(), original.getSegments().size());
  for (size_t i = 0; i < copy->getSegments().size(); ++i) {
    EXPECT_NE(copy->getSegments()[i], original.getSegments()[i]);
    // Cloned segments must name the copy as parent, not the contour they were cloned from.
    EXPECT_EQ(copy->getSegments()[i]->getParent(), copy);
  }
  float point[2];
  copy->getPointAt(point, 1);
  expectPoint(point, 20, 10);
  std::vector<Point3D> before = flattened(*copy);

  // Rebuilding the original reuses its pooled segments with new geometry, so any segment shared
  // with the copy would change the copy's polyline.
  original.reset();
  original.moveTo(50, 50);
  original.lineTo(60, 60);
  original.lineTo(70, 50);
  std::vector<Point3D> after = flattened(*copy);
  ASSERT_EQ(after.size(), before.size());
  expectPoint(after.back(), before.back().x, before.back().y);

  copy->lineTo(0, 100);  // the copy builds on from its own empty pools
  // The four are the first line, the line joining it to the arc, the arc and the new line. The
  // joining line counts even though the arc begins where the first line ended, at (10, 0).
  EXPECT_EQ(copy->getSegments().size(), 4u);
  expectPoint(copy->getEndPoint(), 0, 100);
}

TEST(ContourTest, CanvasScriptDump) {
  Contour contour;
  contour.moveTo(1, 2);
  contour.lineTo(3, 4);
  contour.quadraticCurveTo(5, 6, 7, 8);
  // The dump goes to standard output, so it has to be captured around the call. The comparison is
  // exact, including the indentation and the six decimals.
  testing::internal::CaptureStdout();
  contour.printCanvasScript();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ctx.moveTo(1.000000,2.000000);\n"
            "  ctx.lineTo(3.000000,4.000000);\n"
            "  ctx.quadraticCurveTo(5.000000,6.000000,7.000000,8.000000);\n");
  testing::internal::CaptureStdout();
  // A contour without segments must print nothing at all, not even an empty block.
  Contour().printCanvasScriptBlock();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace path
}  // namespace tarvo

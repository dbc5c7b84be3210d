#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tarvo/path/ArcSegment.h"
#include "tarvo/path/BoundingBox2D.h"
#include "tarvo/path/LineStripSegment.h"
#include "tarvo/path/LinearSegment.h"
#include "tarvo/path/RectSegment.h"

namespace tarvo {
namespace path {
namespace {

const float PI = static_cast<float>(M_PI);
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

void expectBox(const BoundingBox2D& box, float x, float y, float right, float bottom) {
  EXPECT_NEAR(box.x, x, 1e-3);
  EXPECT_NEAR(box.y, y, 1e-3);
  EXPECT_NEAR(box.right, right, 1e-3);
  EXPECT_NEAR(box.bottom, bottom, 1e-3);
  EXPECT_NEAR(box.width, right - x, 1e-3);
  EXPECT_NEAR(box.height, bottom - y, 1e-3);
}

void expectPoint(const float point[2], float x, float y) {
  EXPECT_NEAR(point[0], x, 1e-3) << "x";
  EXPECT_NEAR(point[1], y, 1e-3) << "y";
}

TEST(BoundingBox2DTest, UniteAndUnion) {
  BoundingBox2D box;
  EXPECT_TRUE(box.isEmpty());
  box.unite(5, 6);
  expectBox(box, 5, 6, 5, 6);
  EXPECT_FALSE(box.isEmpty());
  box.unite(-1, 10);
  expectBox(box, -1, 6, 5, 10);

  BoundingBox2D empty;
  box.unionRectangle(empty);  // an empty box does not drag in (0, 0)
  expectBox(box, -1, 6, 5, 10);

  BoundingBox2D other;
  other.unite(20, 30);
  other.unite(21, 31);
  box.unionRectangle(other);
  expectBox(box, -1, 6, 21, 31);

  BoundingBox2D fromEmpty;
  fromEmpty.unionRectangle(other);
  expectBox(fromEmpty, 20, 30, 21, 31);
}

TEST(LinearSegmentTest, GeometryAndPoints) {
  LinearSegment line(10, 20, 40, 60);
  EXPECT_FLOAT_EQ(line.getLength(), 50);
  expectBox(line.getBoundingBox(), 10, 20, 40, 60);
  EXPECT_EQ(line.getType(), PathSegment::TYPE_LINEAR);
  EXPECT_EQ(line.getOrientation(), PathSegment::ORIENTATION_NONE);
  EXPECT_FLOAT_EQ(line.getStartX(), 10);
  EXPECT_FLOAT_EQ(line.getEndX(), 40);

  float point[2];
  line.getPointAt(point, 0.5f);
  expectPoint(point, 25, 40);
  line.getPointAt(point, -0.25f);  // counts from the end
  expectPoint(point, 32.5f, 50);
  line.getPointAtLength(point, 10);
  expectPoint(point, 16, 28);

  LinearSegment dot(3, 4, 3, 4);
  dot.getPointAtLength(point, 1);
  expectPoint(point, 3, 4);

  std::vector<Point3D> polyline;
  line.flatten(polyline, 1);
  ASSERT_EQ(polyline.size(), 1u);
  EXPECT_FLOAT_EQ(polyline[0].x, 10);
}

TEST(ArcSegmentTest, EndPointsAndBoundingBox) {
  struct Row {
    const char* label;
    float startAngle, sweep;
    bool clockwise;
    float x, y, right, bottom;
  } rows[] = {
      {"clockwise quarter from 0", 0, PI / 2, true, 0, 0, 100, 100},
      {"clockwise half through pi/2", 0, PI, true, -100, 0, 100, 100},
      {"anticlockwise half through 3pi/2", 0, -PI, false, -100, -100, 100, 0},
      {"full circle", 0, 2 * PI, true, -100, -100, 100, 100},
      {"small arc inside one quadrant", PI / 6, PI / 6, true, 50, 50, 86.603f, 86.603f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ArcSegment arc(0, 0, 100, row.startAngle, row.sweep, row.clockwise);
    expectBox(arc.getBoundingBox(), row.x, row.y, row.right, row.bottom);
    EXPECT_NEAR(arc.getLength(), std::fabs(row.sweep) * 100, 1e-3);
    EXPECT_EQ(arc.getOrientation(),
              row.clockwise ? PathSegment::ORIENTATION_CLOCKWISE : PathSegment::ORIENTATION_ANTICLOCKWISE);
  }

  ArcSegment quarter(10, 20, 100, 0, PI / 2, true);
  EXPECT_NEAR(quarter.getStartPoint().x, 110, 1e-3);
  EXPECT_NEAR(quarter.getEndPoint().y, 120, 1e-3);
  float point[2];
  quarter.getPointAt(point, 0.5f);
  expectPoint(point, 10 + 70.7107f, 20 + 70.7107f);
  quarter.getPointAtLength(point, quarter.getLength() * 1.5f);  // wraps around
  expectPoint(point, 10 + 70.7107f, 20 + 70.7107f);
}

// A longer arc of the same sweep never gets fewer points.
TEST(ArcSegmentTest, FlattenedPointCountGrowsWithTheRadius) {
  for (float sweep : {PI / 3, PI, 2 * PI}) {
    int previous = 0;
    for (float radius = 1; radius <= 400; radius += 0.5f) {
      const int count = ArcSegment(0, 0, radius, 0, sweep, true).getFlattenedPointCount(20);
      ASSERT_GE(count, previous) << "sweep " << sweep << ", radius " << radius;
      previous = count;
    }
  }
}

// The chords of a flattened arc keep within tolerance / 80 of it (a
// quarter pixel at the default tolerance), on the screen: through the axes
// too. Fewer points would not: the count is the smallest that does, unless
// the count by length or the floor of 16 per turn asks for more.
TEST(ArcSegmentTest, FlattenedChordsKeepWithinTheDeviation) {
  const float ellipse[4] = {3, 0, 0.5f, 1};
  struct Row {
    const char* label;
    float radius, sweep, tolerance;
    const float* axes;
  } rows[] = {
      {"small circle", 4, 2 * PI, 20, nullptr},       {"medium circle", 22, 2 * PI, 20, nullptr},
      {"large circle", 150, 2 * PI, 20, nullptr},     {"quarter, fine tolerance", 40, PI / 2, 5, nullptr},
      {"half, coarse tolerance", 40, -PI, 50, nullptr}, {"stretched and slanted", 30, 2 * PI, 20, ellipse},
      {"huge circle", 5000, 2 * PI, 20, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const float identity[4] = {1, 0, 0, 1};
    ArcSegment arc(100, 50, row.radius, 0.3f, row.sweep, row.sweep > 0, row.axes ? row.axes : identity);
    std::vector<Point3D> points;
    arc.flatten(points, row.tolerance);
    points.push_back(arc.getEndPoint());
    const double allowed = row.tolerance / ArcSegment::TOLERANCE_PER_DEVIATION;
    // The largest distance of the arc from the chord over it, sampled.
    double worst = 0;
    const int n = static_cast<int>(points.size()) - 1;
    for (int i = 0; i < n; ++i) {
      const Point3D& a = points[i];
      const Point3D& b = points[i + 1];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      for (int k = 1; k < 16; ++k) {
        float on[2];
        arc.getPointAt(on, (i + k / 16.0f) / n);
        const double distance = std::fabs((b.x - a.x) * (on[1] - a.y) - (b.y - a.y) * (on[0] - a.x)) / length;
        worst = std::max(worst, distance);
      }
    }
    EXPECT_LE(worst, allowed * 1.01) << n << " chords";
    const int floor = static_cast<int>(std::ceil(std::fabs(row.sweep) / (PI / 8) - 1e-4));
    if (arc.getLength() / row.tolerance < 16 && n > floor) {
      // One chord fewer over the same sweep would reach past the deviation
      // on a circle of the arc's largest radius on the screen.
      const double r = arc.getLength() / std::fabs(row.sweep);
      const double fewer = r * (1 - std::cos(std::fabs(row.sweep) / (n - 1) / 2));
      EXPECT_GT(fewer, allowed) << n << " chords";
    }
  }
}

// Axes draw the circle through a linear map: an ellipse, a slanted one, a
// mirrored one that turns the other way on the screen.
// A stroke whose half width is larger than an arc's radius gets chords
// that turn little enough for its edges: a circle of radius 4 gets 32
// points for a line 100 wide instead of its 16, while one larger than the
// half width keeps its own count; however wide the line, a turn gets at
// most MAX_STROKE_CHORDS_PER_TURN; a width that is not a positive number
// changes nothing.
TEST(ArcSegmentTest, WideStrokesGiveArcsSmallerThanTheLinePointsForTheWidth) {
  const float turn = static_cast<float>(2 * M_PI);
  struct Row {
    const char* label;
    float radius;
    float sweep;
    float halfWidth;
    int expected;
  } rows[] = {
      {"radius 4, no stroke", 4, turn, 0, 16},
      {"radius 4, 100 wide", 4, turn, 50, 32},
      {"radius 4, half a turn, 100 wide", 4, turn / 2, 50, 16},
      {"radius 100, 100 wide", 100, turn, 50, ArcSegment(0, 0, 100, 0, turn, true).getFlattenedPointCount(20)},
      {"radius 4, 1e9 wide", 4, turn, 5e8f, ArcSegment::MAX_STROKE_CHORDS_PER_TURN},
      {"radius 4, width not a number", 4, turn, std::numeric_limits<float>::quiet_NaN(), 16},
      {"radius 4, negative width", 4, turn, -50, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ArcSegment arc(0, 0, row.radius, 0, row.sweep, true);
    EXPECT_EQ(arc.getFlattenedPointCount(20, row.halfWidth), row.expected);
    std::vector<Point3D> polyline;
    arc.flatten(polyline, 20, row.halfWidth);
    EXPECT_EQ(polyline.size(), static_cast<size_t>(row.expected));
  }
}

TEST(ArcSegmentTest, AxesMakeAnEllipse) {
  struct Row {
    const char* label;
    float axes[4];
    float x, y, right, bottom;
    int orientation;
  } rows[] = {
      {"scale 3 by 1", {3, 0, 0, 1}, -30, -10, 30, 10, PathSegment::ORIENTATION_CLOCKWISE},
      // x = 10 cos t + 5 sin t reaches sqrt(125).
      {"skew", {1, 0, 0.5f, 1}, -11.1803f, -10, 11.1803f, 10, PathSegment::ORIENTATION_CLOCKWISE},
      {"mirrored", {-2, 0, 0, 1}, -20, -10, 20, 10, PathSegment::ORIENTATION_ANTICLOCKWISE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ArcSegment arc(0, 0, 10, 0, 2 * PI, true, row.axes);
    expectBox(arc.getBoundingBox(), row.x, row.y, row.right, row.bottom);
    EXPECT_EQ(arc.getOrientation(), row.orientation);
    EXPECT_FALSE(arc.isCircular());
  }
  const float wide[4] = {3, 0, 0, 1};
  ArcSegment half(5, 5, 10, 0, PI, true, wide);
  EXPECT_NEAR(half.getStartPoint().x, 35, 1e-3);
  EXPECT_NEAR(half.getEndPoint().x, -25, 1e-3);
  float point[2];
  half.getPointAt(point, 0.5f);
  expectPoint(point, 5, 15);
  expectBox(half.getBoundingBox(), -25, 5, 35, 15);
}

TEST(ArcSegmentTest, FlattenedPointCounts) {
  struct Row {
    const char* label;
    float radius, sweep, tolerance;
    int expected;
  } rows[] = {
      {"quarter circle, tolerance 1", 100, PI / 2, 1, 157},
      // By the chords' deviation (1.25) alone: too short to count by length.
      {"quarter circle, coarse tolerance", 100, PI / 2, 100, 5},
      {"full circle, tolerance 1", 100, 2 * PI, 1, 628},
      {"full circle, coarse tolerance", 100, 2 * PI, 100, 20},
      // 16 points by length, but never fewer than the 33 that keep the
      // chords within a quarter pixel.
      {"full circle just long enough to count by length", 52, 2 * PI, 20, 33},
      {"full circle too short to count by length", 50, 2 * PI, 20, 32},
      // The floor of 16 a turn: the chords alone would take 9.
      {"full circle of the default tolerance, radius 4", 4, 2 * PI, 20, 16},
      {"full circle of the default tolerance, radius 40", 40, 2 * PI, 20, 29},
      {"full circle of the default tolerance, radius 200", 200, 2 * PI, 20, 63},
      // Sixteen points at least: the chords alone would make it a triangle.
      {"full circle of radius 0.5", 0.5f, 2 * PI, 20, 16},
      {"tiny arc", 1, 0.01f, 1, 1},
      {"no sweep", 10, 0, 20, 1},
      {"anticlockwise quarter", 100, -PI / 2, 1, 157},
      {"zero tolerance is capped", 100, PI / 2, 0, ArcSegment::MAX_FLATTENED_POINTS},
      {"tiny tolerance is capped", 1e6f, 2 * PI, 1e-6f, ArcSegment::MAX_FLATTENED_POINTS},
      {"huge sweep is capped", 1, 1e9f, 1e12f, ArcSegment::MAX_FLATTENED_POINTS},
      {"negative tolerance falls back to quarters", 100, PI / 2, -1, 16},
      {"NaN tolerance falls back to quarters", 100, PI / 2, NaN, 16},
      {"NaN radius flattens to nothing", NaN, PI / 2, 1, 0},
      {"infinite radius flattens to nothing", INF, PI / 2, 1, 0},
      {"infinite sweep flattens to nothing", 100, INF, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ArcSegment arc(0, 0, row.radius, 0, row.sweep, row.sweep > 0);
    EXPECT_EQ(arc.getFlattenedPointCount(row.tolerance), row.expected);
    std::vector<Point3D> polyline;
    arc.flatten(polyline, row.tolerance);
    EXPECT_EQ(polyline.size(), static_cast<size_t>(row.expected));
  }

  // The points run from the start point at t = i / n, without the end point.
  ArcSegment quarter(0, 0, 100, 0, PI / 2, true);
  std::vector<Point3D> polyline;
  quarter.flatten(polyline, 10);
  ASSERT_EQ(polyline.size(), 16u);
  EXPECT_NEAR(polyline[0].x, 100, 1e-3);
  EXPECT_NEAR(polyline[0].y, 0, 1e-3);
  EXPECT_NEAR(polyline[8].x, 70.7107f, 1e-3);
  EXPECT_LT(polyline[15].x, 10);
  EXPECT_GT(polyline[15].x, 9);
}

TEST(RectSegmentTest, GeometryOrientationAndPoints) {
  struct Row {
    const char* label;
    float corners[8];
    int orientation;
  } rows[] = {
      {"along +x first", {0, 0, 10, 0, 10, 20, 0, 20}, PathSegment::ORIENTATION_CLOCKWISE},
      {"along -x first", {10, 0, 0, 0, 0, 20, 10, 20}, PathSegment::ORIENTATION_ANTICLOCKWISE},
      {"along +y first", {0, 0, 0, 20, 10, 20, 10, 0}, PathSegment::ORIENTATION_CLOCKWISE},
      {"along -y first", {0, 20, 0, 0, 10, 0, 10, 20}, PathSegment::ORIENTATION_ANTICLOCKWISE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const float* c = row.corners;
    RectSegment rect(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    EXPECT_EQ(rect.getOrientation(), row.orientation);
    expectBox(rect.getBoundingBox(), 0, 0, 10, 20);
    EXPECT_FLOAT_EQ(rect.getLength(), 60);
    EXPECT_FLOAT_EQ(rect.getEndPoint().x, c[0]);
  }

  RectSegment rect(0, 0, 10, 0, 10, 20, 0, 20);
  struct PointRow {
    float t;
    float x, y;
  } points[] = {
      // Sides of shares 1/6, 1/3, 1/6, 1/3 of the perimeter.
      {0, 0, 0},        {1.0f / 12, 5, 0}, {1.0f / 6, 10, 0}, {1.0f / 3, 10, 10}, {7.0f / 12, 5, 20},
      {2.0f / 3, 0, 20}, {0.75f, 0, 15},   {1, 0, 0},         {-0.25f, 0, 15},
  };
  for (const PointRow& row : points) {
    SCOPED_TRACE(row.t);
    float point[2];
    rect.getPointAt(point, row.t);
    expectPoint(point, row.x, row.y);
  }
  float point[2];
  rect.getPointAt(point, 1.0001f);  // beyond the last side: the end point
  expectPoint(point, 0, 0);
  rect.getPointAtLength(point, 65);  // wraps around the perimeter
  expectPoint(point, 5, 0);

  RectSegment collapsed(3, 4, 3, 4, 3, 4, 3, 4);
  EXPECT_FLOAT_EQ(collapsed.getLength(), 0);
  collapsed.getPointAt(point, 0.5f);
  expectPoint(point, 3, 4);
  collapsed.getPointAtLength(point, 2);
  expectPoint(point, 3, 4);
}

TEST(LineStripSegmentTest, CarriesPointsWithoutLengthOrBounds) {
  const float separator = 2415155216384.0f;
  LineStripSegment strip(Point3D(1, 1, 0), {Point3D(2, 2, separator), Point3D(3, 3, 0)});
  EXPECT_EQ(strip.getType(), PathSegment::TYPE_LINE_STRIP);
  EXPECT_FLOAT_EQ(strip.getLength(), 0);
  EXPECT_TRUE(strip.getBoundingBox().isEmpty());
  EXPECT_FLOAT_EQ(strip.getStartPoint().x, 1);
  EXPECT_FLOAT_EQ(strip.getEndPoint().x, 3);

  std::vector<Point3D> polyline;
  strip.flatten(polyline, 1);
  ASSERT_EQ(polyline.size(), 2u);
  EXPECT_FLOAT_EQ(polyline[1].z, separator);

  float point[2] = {-7, -7};
  strip.getPointAt(point, 0.5f);
  strip.getPointAtLength(point, 1);
  expectPoint(point, -7, -7);
}

TEST(PathSegmentTest, ClonesAreIndependentCopies) {
  LinearSegment line(0, 0, 1, 1);
  ArcSegment arc(0, 0, 10, 0, PI, true);
  RectSegment rect(0, 0, 1, 0, 1, 1, 0, 1);
  LineStripSegment strip(Point3D(), {Point3D(5, 5, 0)});
  PathSegment* originals[] = {&line, &arc, &rect, &strip};
  for (PathSegment* original : originals) {
    SCOPED_TRACE(original->getType());
    SPPathSegment copy = original->clone();
    EXPECT_EQ(copy->getType(), original->getType());
    EXPECT_FLOAT_EQ(copy->getLength(), original->getLength());
    original->translate(100, 100);
    EXPECT_FLOAT_EQ(original->getEndPoint().x, copy->getEndPoint().x - 100);
  }
  line.set(7, 7, 8, 8);
  EXPECT_FLOAT_EQ(line.getStartX(), 7);
}

}  // namespace
}  // namespace path
}  // namespace tarvo

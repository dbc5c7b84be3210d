#include "tarvo/path/BezierSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvo/path/Path.h"

namespace tarvo {
namespace path {
namespace {

float distanceToOrigin(const Point3D& point) { return std::sqrt(point.x * point.x + point.y * point.y); }

TEST(BezierSegmentTest, StraightCurvesKeepOnlyTheirEnds) {
  struct Row {
    const char* label;
    BezierSegment curve;
  } rows[] = {
      {"cubic with controls on the chord", BezierSegment(0, 0, 3, 0, 7, 0, 10, 0)},
      {"diagonal cubic with controls on the chord", BezierSegment(0, 0, 2, 2, 5, 5, 10, 10)},
      {"quadratic with control on the chord", BezierSegment(0, 0, 5, 5, 10, 10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<Point3D>& points = row.curve.getPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0].x, 0);
    EXPECT_FLOAT_EQ(points[1].x, 10);
    std::vector<Point3D> polyline;
    row.curve.flatten(polyline, 1);
    EXPECT_EQ(polyline.size(), 1u);
  }
}

TEST(BezierSegmentTest, ControlsBeyondTheEndsSubdivideWithinTheLevelLimit) {
  BezierSegment curve(0, 0, -10, 0, 20, 0, 10, 0);
  const std::vector<Point3D>& points = curve.getPoints();
  EXPECT_GT(points.size(), 2u);
  EXPECT_LE(points.size(), (1u << 17) + 2);
  // The curve overshoots both ends on the chord; its box shows it.
  EXPECT_LT(curve.getBoundingBox().x, 0);
  EXPECT_GT(curve.getBoundingBox().right, 10);
  EXPECT_FLOAT_EQ(curve.getBoundingBox().height, 0);
}

TEST(BezierSegmentTest, QuarterCircleApproximation) {
  // The usual cubic for a quarter circle of radius 100: its polyline stays
  // near the circle and its length near 50 pi.
  const float k = 55.228475f;
  BezierSegment curve(100, 0, 100, k, k, 100, 0, 100);
  const std::vector<Point3D>& points = curve.getPoints();
  ASSERT_GT(points.size(), 4u);
  EXPECT_FLOAT_EQ(points.front().x, 100);
  EXPECT_FLOAT_EQ(points.back().y, 100);
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    EXPECT_NEAR(distanceToOrigin(points[i]), 100, 1.5f) << "point " << i;
  }
  EXPECT_NEAR(curve.getLength(), 50 * M_PI, 1.0);
  EXPECT_NEAR(curve.getBoundingBox().right, 100, 1e-3);
  EXPECT_NEAR(curve.getBoundingBox().bottom, 100, 1e-3);

  float point[2];
  curve.getPointAt(point, 0.5f);  // from the control points, not the polyline
  EXPECT_NEAR(point[0], 70.71f, 0.05f);
  EXPECT_NEAR(point[1], 70.71f, 0.05f);

  // Flattened at the default tolerance its points lie on the curve, so
  // within the cubic's own 0.03 of the circle; a coarser tolerance gives
  // fewer of them.
  std::vector<Point3D> polyline;
  curve.flatten(polyline, 20);
  ASSERT_GT(polyline.size(), 4u);
  for (size_t i = 0; i < polyline.size(); ++i) {
    EXPECT_NEAR(distanceToOrigin(polyline[i]), 100, 0.05f) << "point " << i;
  }
  std::vector<Point3D> coarse;
  curve.flatten(coarse, 1000);
  EXPECT_LT(coarse.size(), polyline.size());
}

TEST(BezierSegmentTest, QuadraticCurve) {
  BezierSegment curve(0, 0, 50, 100, 100, 0);
  EXPECT_EQ(curve.getType(), PathSegment::TYPE_QUADRATIC);
  EXPECT_FLOAT_EQ(curve.getEndPoint().x, 100);
  EXPECT_GT(curve.getPoints().size(), 4u);
  EXPECT_NEAR(curve.getBoundingBox().bottom, 50, 0.5f);
  float point[2];
  curve.getPointAt(point, 0.5f);
  EXPECT_FLOAT_EQ(point[0], 50);
  EXPECT_FLOAT_EQ(point[1], 50);
  curve.getPointAtLength(point, curve.getLength());
  EXPECT_NEAR(point[0], 100, 1e-3);
}

TEST(BezierSegmentTest, ControlPointIndices) {
  BezierSegment quadratic(1, 1, 2, 2, 3, 3);
  BezierSegment cubic(1, 1, 2, 2, 3, 3, 4, 4);
  struct Row {
    const BezierSegment* curve;
    int index;
    float x;
  } rows[] = {
      {&quadratic, 0, 1}, {&quadratic, 1, 2}, {&quadratic, 2, 3}, {&quadratic, 3, 0}, {&quadratic, -1, 1},
      {&cubic, 0, 1},     {&cubic, 1, 2},     {&cubic, 2, 3},     {&cubic, 3, 4},     {&cubic, 9, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.curve->isCubic() ? "cubic " : "quadratic ") + std::to_string(row.index));
    EXPECT_FLOAT_EQ(row.curve->getControlPoint(row.index).x, row.x);
  }
}

TEST(BezierSegmentTest, ReinitialisingChangesDegree) {
  BezierSegment curve(0, 0, 50, 100, 100, 0);
  curve.set(0, 0, 3, 0, 7, 0, 10, 0);
  EXPECT_TRUE(curve.isCubic());
  EXPECT_EQ(curve.getPoints().size(), 2u);
  EXPECT_FLOAT_EQ(curve.getLength(), 10);
  curve.set(5, 5, 5, 5, 5, 5);  // a point: no length
  EXPECT_FALSE(curve.isCubic());
  EXPECT_FLOAT_EQ(curve.getLength(), 0);
  float point[2];
  curve.getPointAtLength(point, 3);
  EXPECT_FLOAT_EQ(point[0], 5);
}

TEST(BezierSegmentTest, NonFiniteControlsTerminate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  BezierSegment cubic(0, 0, nan, 0, 1, 1, 2, 2);
  EXPECT_LE(cubic.getPoints().size(), (1u << 17) + 2);
  BezierSegment quadratic(0, 0, std::numeric_limits<float>::infinity(), 0, 2, 2);
  EXPECT_LE(quadratic.getPoints().size(), (1u << 17) + 2);
}

// The length of a subdivision's polyline, summed in order from the start.
float polylineLength(const std::vector<Point3D>& points) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const float dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

// The length is measured when it is asked for, without keeping points: it
// stays that of the subdivision's polyline, and follows the curve through
// what changes it after it was measured (a pooled segment set again) or
// keeps it (a translation, a copy).
TEST(BezierSegmentTest, LengthIsThatOfTheSubdivision) {
  const float k = 55.228475f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* label;
    BezierSegment curve;
  } rows[] = {
      {"quarter circle", BezierSegment(100, 0, 100, k, k, 100, 0, 100)},
      {"quadratic", BezierSegment(0, 0, 50, 100, 100, 0)},
      {"S with a tight turn", BezierSegment(0, 0, 120, -60, -20, 80, 100, 40)},
      {"loop", BezierSegment(12, 96, 108, 18, 12, 18, 108, 96)},
      {"controls beyond the ends", BezierSegment(0, 0, -10, 0, 20, 0, 10, 0)},
      {"controls on the chord", BezierSegment(0, 0, 3, 0, 7, 0, 10, 0)},
      {"a point", BezierSegment(5, 5, 5, 5, 5, 5)},
      {"tiny", BezierSegment(0, 0, 0.01f, 0.02f, 0.03f, 0)},
      {"control not a number", BezierSegment(0, 0, nan, 0, 1, 1, 2, 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const float expected = polylineLength(row.curve.getPoints());
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(row.curve.getLength()));
      continue;
    }
    EXPECT_FLOAT_EQ(row.curve.getLength(), expected);

    // Set again after its length was read, as a pooled segment is.
    BezierSegment reused(1000, 1000, 2000, 3000, 4000, 1000);
    EXPECT_GT(reused.getLength(), 3000);
    if (row.curve.isCubic()) {
      const Point3D c1 = row.curve.getControlPoint(1), c2 = row.curve.getControlPoint(2),
                    end = row.curve.getControlPoint(3);
      reused.set(row.curve.getStartPoint().x, row.curve.getStartPoint().y, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    } else {
      const Point3D c1 = row.curve.getControlPoint(1), end = row.curve.getControlPoint(2);
      reused.set(row.curve.getStartPoint().x, row.curve.getStartPoint().y, c1.x, c1.y, end.x, end.y);
    }
    EXPECT_FLOAT_EQ(reused.getLength(), expected);

    // Moved, before and after its length is measured, and copied.
    BezierSegment moved = row.curve;
    moved.translate(-250, 125);
    EXPECT_NEAR(moved.getLength(), expected, 1e-4 * (1 + expected));
    EXPECT_FLOAT_EQ(row.curve.clone()->getLength(), expected);
  }
}

// The distance from the curve to the closed polyline, as the largest over
// samples of the curve (16 per chord, at least 4000) of the distance to the
// nearest chord.
double largestDistanceFromTheCurve(const BezierSegment& curve, const std::vector<Point3D>& polyline) {
  const size_t chords = polyline.size() - 1;
  const int samples = static_cast<int>(std::max<size_t>(4000, 16 * chords));
  double largest = 0;
  for (int k = 0; k <= samples; ++k) {
    float on[2];
    curve.getPointAt(on, static_cast<float>(k) / samples);
    double nearest = INFINITY;
    for (size_t i = 0; i < chords; ++i) {
      const double ax = polyline[i].x, ay = polyline[i].y;
      const double dx = polyline[i + 1].x - ax, dy = polyline[i + 1].y - ay;
      const double lengthSquared = dx * dx + dy * dy;
      double f = lengthSquared > 0 ? ((on[0] - ax) * dx + (on[1] - ay) * dy) / lengthSquared : 0;
      f = std::min(1.0, std::max(0.0, f));
      nearest = std::min(nearest, std::hypot(on[0] - ax - f * dx, on[1] - ay - f * dy));
    }
    largest = std::max(largest, nearest);
  }
  return largest;
}

// A path drawn at a scale flattens with the tolerance divided by it: the
// chords then keep within a quarter pixel of the curve on the screen
// (tolerance / TOLERANCE_PER_DEVIATION at the default tolerance), reduced
// or enlarged, with more points the larger it is drawn. The curve used to
// keep the points it was given when it was added, so enlarged it showed
// corners several pixels off the curve.
TEST(BezierSegmentTest, FlattenedForTheScaleItIsDrawnAt) {
  const BezierSegment quadratic(0, 0, 50, 100, 100, 0);
  // An S with an inflection and a tight turn.
  const BezierSegment cubic(0, 0, 120, -60, -20, 80, 100, 40);
  const float scales[] = {0.05f, 1, 20, 400};
  const double allowed = Path::DEFAULT_TOLERANCE / PathSegment::TOLERANCE_PER_DEVIATION;
  for (const BezierSegment* curve : {&quadratic, &cubic}) {
    SCOPED_TRACE(curve->isCubic() ? "cubic" : "quadratic");
    size_t previousCount = 0;
    for (float scale : scales) {
      SCOPED_TRACE("scale " + std::to_string(scale));
      std::vector<Point3D> polyline;
      curve->flatten(polyline, Path::DEFAULT_TOLERANCE / scale);
      ASSERT_FALSE(polyline.empty());
      EXPECT_EQ(polyline[0].z, 0);
      for (size_t i = 1; i < polyline.size(); ++i) EXPECT_EQ(polyline[i].z, PathSegment::CURVE_POINT_Z);
      polyline.push_back(curve->getEndPoint());
      // In pixels on the screen.
      EXPECT_LE(largestDistanceFromTheCurve(*curve, polyline) * scale, allowed * 1.01);
      EXPECT_GT(polyline.size(), previousCount) << "more points drawn larger";
      EXPECT_LT(polyline.size(), static_cast<size_t>(BezierSegment::MAX_FLATTENED_CHORDS));
      previousCount = polyline.size();
    }
  }
}

// A cubic whose second derivative changes along it is cut into chords each
// as long as the bound allows where it lies: fewer than equal steps by the
// same bound needed (the counts beside each row), still within a quarter
// pixel of the curve.
TEST(BezierSegmentTest, UnevenlyBentCubicsTakeFewerChords) {
  const double allowed = Path::DEFAULT_TOLERANCE / PathSegment::TOLERANCE_PER_DEVIATION;
  struct Row {
    const char* label;
    BezierSegment curve;
    int chords;
    int equalSteps;
  } rows[] = {
      // A quarter of a blob of radius 22, its controls at 0.6 and 1.4 times
      // the radius.
      {"blob quarter", BezierSegment(22, 0, 11.43f, 6.6f, 15.4f, 26.67f, 0, 22), 8, 10},
      {"tight end", BezierSegment(0, 0, 60, 0, 100, 0, 100, 40), 11, 14},
      {"hook", BezierSegment(0, 0, 100, 0, 100, 50, 80, 50), 15, 19},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.curve.getFlattenedChordCount(Path::DEFAULT_TOLERANCE), row.chords);
    EXPECT_LT(row.chords, row.equalSteps);
    std::vector<Point3D> polyline;
    row.curve.flatten(polyline, Path::DEFAULT_TOLERANCE);
    ASSERT_EQ(polyline.size(), static_cast<size_t>(row.chords));
    polyline.push_back(row.curve.getEndPoint());
    EXPECT_LE(largestDistanceFromTheCurve(row.curve, polyline), allowed * 1.01);
  }
}

// Whatever the coordinates and the tolerance, a curve flattens to at most
// MAX_FLATTENED_CHORDS points and returns: huge coordinates or a huge
// scale (a tiny tolerance) reach the cap; coordinates that are not finite
// give the chord alone.
TEST(BezierSegmentTest, FlattenedPointsStayWithinTheCap) {
  const float huge = 1e30f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int cap = BezierSegment::MAX_FLATTENED_CHORDS;
  struct Row {
    const char* label;
    BezierSegment curve;
    float tolerance;
    int chords;
  } rows[] = {
      {"huge cubic", BezierSegment(0, 0, huge, -huge, -huge, huge, huge, 0), 20, cap},
      {"huge quadratic", BezierSegment(-huge, 0, 0, huge, huge, 0), 20, cap},
      {"cubic drawn at a scale of 1e30", BezierSegment(0, 0, 120, -60, -20, 80, 100, 40), 20 / huge, cap},
      {"tolerance 0", BezierSegment(0, 0, 50, 100, 100, 0), 0, cap},
      {"tolerance not a number", BezierSegment(0, 0, 50, 100, 100, 0), nan, cap},
      {"infinite tolerance", BezierSegment(0, 0, 50, 100, 100, 0), inf, 1},
      {"control not a number", BezierSegment(0, 0, nan, 0, 1, 1, 2, 2), 20, 1},
      {"infinite control", BezierSegment(0, 0, inf, 0, 2, 2), 20, 1},
      {"infinite end", BezierSegment(0, 0, 1, 1, 2, 2, -inf, 3), 1e-30f, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.curve.getFlattenedChordCount(row.tolerance), row.chords);
    std::vector<Point3D> polyline;
    row.curve.flatten(polyline, row.tolerance);
    EXPECT_EQ(polyline.size(), static_cast<size_t>(row.chords));
  }
}

// A stroke wider than a curve is tight cuts it into chords that turn less
// (PathSegment::strokeChordTurn), within the cap; a gentle curve, a thin
// line and a width that is not a positive number keep the fill's chords,
// and so does a cusp, where the chords turn by half a turn however short.
TEST(BezierSegmentTest, WideStrokesCutTightCurvesFiner) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const BezierSegment tight(60, 290, 160, 300, 60, 310);
  const BezierSegment tightCubic(240, 250, 380, 240, 380, 260, 240, 262);
  const BezierSegment gentle(0, 0, 50, 20, 100, 0);
  const BezierSegment cusp(12, 96, 108, 18, 12, 18, 108, 96);
  struct Row {
    const char* label;
    const BezierSegment& curve;
    float halfWidth;
    bool finer;
  } rows[] = {
      {"tight quadratic, 80 wide", tight, 40, true},
      {"tight quadratic, 8 wide", tight, 4, true},
      {"tight cubic, 60 wide", tightCubic, 30, true},
      {"tight quadratic, a tenth of a pixel wide", tight, 0.05f, false},
      {"gentle quadratic, 80 wide", gentle, 40, false},
      {"cusp, 80 wide", cusp, 40, false},
      {"cusp, 8 wide", cusp, 4, false},
      {"width not a number", tight, nan, false},
      {"infinite width", tight, inf, false},
      {"negative width", tight, -40, false},
  };
  const double deviation = 20 / PathSegment::TOLERANCE_PER_DEVIATION;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int fill = row.curve.getFlattenedChordCount(20);
    const int chords = row.curve.getFlattenedChordCount(20, row.halfWidth);
    std::vector<Point3D> polyline;
    row.curve.flatten(polyline, 20, row.halfWidth);
    EXPECT_EQ(polyline.size(), static_cast<size_t>(chords));
    if (!row.finer) {
      EXPECT_EQ(chords, fill);
      continue;
    }
    EXPECT_GT(chords, fill);
    EXPECT_LE(chords, BezierSegment::MAX_FLATTENED_CHORDS);
    // Only the pieces that bend too tight are cut: every point of the fill
    // stays, in order, and the first chord, on the gentle start of these
    // curves, is the fill's.
    std::vector<Point3D> fillLine;
    row.curve.flatten(fillLine, 20);
    size_t next = 0;
    for (const Point3D& point : polyline) {
      if (next < fillLine.size() && point.x == fillLine[next].x && point.y == fillLine[next].y) ++next;
    }
    EXPECT_EQ(next, fillLine.size()) << "the fill's points kept";
    ASSERT_GT(fillLine.size(), 1u);
    EXPECT_EQ(polyline[1].x, fillLine[1].x);
    EXPECT_EQ(polyline[1].y, fillLine[1].y);
    // No two chords turn by more than the width allows.
    polyline.push_back(row.curve.getEndPoint());
    const double limit = PathSegment::strokeChordTurn(deviation, row.halfWidth);
    for (size_t i = 1; i + 1 < polyline.size(); ++i) {
      const double ax = polyline[i].x - polyline[i - 1].x, ay = polyline[i].y - polyline[i - 1].y;
      const double bx = polyline[i + 1].x - polyline[i].x, by = polyline[i + 1].y - polyline[i].y;
      EXPECT_LE(std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)), limit) << "at point " << i;
    }
  }
}

// The box is the curve's own, so any flattening stays inside it, however
// fine: the extremes of a curve lie between the points of a coarse polyline.
TEST(BezierSegmentTest, BoxHoldsTheCurve) {
  const BezierSegment curves[] = {
      BezierSegment(0, 0, 50, 100, 100, 0),
      BezierSegment(0, 0, 120, -60, -20, 80, 100, 40),
      BezierSegment(12, 96, 108, 18, 12, 18, 108, 96),
  };
  for (const BezierSegment& curve : curves) {
    const BoundingBox2D& box = curve.getBoundingBox();
    float lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY;
    for (int k = 0; k <= 10000; ++k) {
      float on[2];
      curve.getPointAt(on, k / 10000.0f);
      lowX = std::min(lowX, on[0]);
      lowY = std::min(lowY, on[1]);
      highX = std::max(highX, on[0]);
      highY = std::max(highY, on[1]);
    }
    SCOPED_TRACE(curve.isCubic() ? "cubic" : "quadratic");
    EXPECT_NEAR(box.x, lowX, 1e-3);
    EXPECT_NEAR(box.y, lowY, 1e-3);
    EXPECT_NEAR(box.right, highX, 1e-3);
    EXPECT_NEAR(box.bottom, highY, 1e-3);
  }
}

}  // namespace
}  // namespace path
}  // namespace tarvo

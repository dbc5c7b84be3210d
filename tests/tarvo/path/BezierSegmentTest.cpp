#include "tarvo/path/BezierSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

  std::vector<Point3D> polyline;
  curve.flatten(polyline, 1000);
  EXPECT_EQ(polyline.size(), points.size() - 1);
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

}  // namespace
}  // namespace path
}  // namespace tarvo

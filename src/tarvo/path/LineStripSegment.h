// A run of connected lines given as a point list: the contour's current
// point, then the given points with the z they came with (a z of
// 2415155216384.0 marks a point that starts an independent line; only the
// stroker reads it). A line strip has no length and an empty box, so it adds
// nothing to its contour's length or bounds, and it has no points at a
// fraction or a distance: those queries write nothing.
#pragma once

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class LineStripSegment : public PathSegment {
 public:
  LineStripSegment(const Point3D& first, const std::vector<Point3D>& points);
  // Re-initialises a pooled segment with a new list.
  void set(const Point3D& first, const std::vector<Point3D>& points);

  const Point3D& getEndPoint() const override { return points.back(); }
  const Point3D& getStartPoint() const override { return points.front(); }
  void getPointAt(float out[2], float t) const override;
  void getPointAtLength(float out[2], float distance) const override;
  // Appends the list without its last point.
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  void update() override {}
  int getType() const override { return TYPE_LINE_STRIP; }
  SPPathSegment clone() const override;
  int getOrientation() const override { return ORIENTATION_NONE; }
  void translate(float dx, float dy) override;

  const std::vector<Point3D>& getPoints() const { return points; }

 private:
  // Never empty: it always holds the first point.
  std::vector<Point3D> points;
};

}  // namespace path
}  // namespace tarvo

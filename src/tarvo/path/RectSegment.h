// A rectangle given by its four corners in drawing order (already mapped to
// device space, so it may be any quadrilateral). It starts and ends at p0.
// The orientation flag tells which way the corners turn: from p0 to p1 along
// +x when p0 and p1 share their y, else along +y.
#pragma once

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class RectSegment : public PathSegment {
 public:
  RectSegment(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
  // Re-initialises a pooled segment as a new rectangle.
  void set(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

  const Point3D& getEndPoint() const override { return p0; }
  const Point3D& getStartPoint() const override { return p0; }
  // Walks the sides p0->p1->p2->p3->p0, each taking a share of t in
  // proportion to the box's width or height. A t beyond the last side (from
  // rounding) and a rectangle of zero length answer p0.
  void getPointAt(float out[2], float t) const override;
  // Distances wrap around the perimeter.
  void getPointAtLength(float out[2], float distance) const override;
  // Appends p0, p1, p2, p3.
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  // The box of the corners; length 2 x width + 2 x height of that box.
  void update() override;
  int getType() const override { return TYPE_RECT; }
  SPPathSegment clone() const override;
  int getOrientation() const override { return orientation ? ORIENTATION_CLOCKWISE : ORIENTATION_ANTICLOCKWISE; }
  void translate(float dx, float dy) override;

  // Corner 0 to 3.
  const Point3D& getCorner(int index) const;

 private:
  Point3D p0;
  Point3D p1;
  Point3D p2;
  Point3D p3;
  bool orientation;
};

}  // namespace path
}  // namespace tarvo

// A circular arc: a centre, a radius, a start angle and a signed sweep in
// radians (positive sweeps turn clockwise on a y-down screen).
//
// The arc is the only segment whose flattening depends on the tolerance:
// about one point per tolerance of arc length, at least 8 per started
// quarter turn, and never more than MAX_FLATTENED_POINTS. An arc whose
// centre, radius, angles or sweep is not finite flattens to nothing.
#pragma once

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class ArcSegment : public PathSegment {
 public:
  // No sane canvas comes near this many points in one arc; the cap keeps a
  // tiny tolerance or a huge radius from exhausting memory.
  static constexpr int MAX_FLATTENED_POINTS = 100000;

  ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise);
  // Re-initialises a pooled segment as a new arc.
  void set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise);
  // Computes the end points, the length (|sweep| x radius) and the box: the
  // end points and every axis extreme (0, pi/2, pi, 3pi/2) the arc passes.
  void setup();

  const Point3D& getEndPoint() const override { return endPoint; }
  const Point3D& getStartPoint() const override { return startPoint; }
  void getPointAt(float out[2], float t) const override;
  // Distances wrap around the arc's length; a zero-length arc answers its
  // start point.
  void getPointAtLength(float out[2], float distance) const override;
  void flatten(std::vector<Point3D>& polyline, float tolerance) const override;
  void update() override { setup(); }
  int getType() const override { return TYPE_ARC; }
  SPPathSegment clone() const override;
  int getOrientation() const override { return clockwise ? ORIENTATION_CLOCKWISE : ORIENTATION_ANTICLOCKWISE; }
  void translate(float dx, float dy) override;

  const Point3D& getCentre() const { return centre; }
  float getRadius() const { return radius; }
  float getStartAngle() const { return startAngle; }
  float getSweep() const { return sweep; }
  bool isClockwise() const { return clockwise; }
  // The number of points flatten appends for the tolerance.
  int getFlattenedPointCount(float tolerance) const;

 private:
  bool isFinite() const;

  Point3D startPoint;
  Point3D endPoint;
  Point3D centre;
  float radius;
  float startAngle;
  float sweep;
  bool clockwise;
};

}  // namespace path
}  // namespace tarvo

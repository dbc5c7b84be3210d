// A circular arc: a centre, a radius, a start angle and a signed sweep in
// radians (positive sweeps turn clockwise on a y-down screen), optionally
// seen through a linear map around its centre.
//
// The point at angle a is centre + axes (radius cos a, radius sin a), where
// axes is the identity for a circle in device space. A path under a
// transform that is not a rotation with a uniform scale keeps the arc's
// angles and radius as given and the transform's linear part as axes, so
// that the arc becomes the ellipse the transform makes of the circle; the
// direction flag then belongs to the angles, and the orientation on the
// screen is reversed when the axes mirror.
//
// The arc's flattening depends on the tolerance:
// about one point per tolerance of arc length once that makes 16 or more,
// and at least as many as keep every chord within tolerance /
// TOLERANCE_PER_DEVIATION of the arc (on the screen, through the axes),
// with one point per started sixteenth of a turn at the least; for a
// stroke whose half width is larger than the radius, as many as keep the
// chords' turns within PathSegment::strokeChordTurn; never more
// than MAX_FLATTENED_POINTS. Every count grows with the radius, so a longer
// arc never gets fewer points than a shorter one of the same sweep. A small
// circle thus gets the few corners its pixels need rather than a fixed
// number of slivers. A tolerance that is not positive falls back to 8
// points per started quarter turn. The points after the first carry
// CURVE_POINT_Z. An arc whose centre, radius, angles,
// sweep or axes are not finite flattens to nothing.
#pragma once

#include <algorithm>

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class ArcSegment : public PathSegment {
 public:
  // No sane canvas comes near this many points in one arc; the cap keeps a
  // tiny tolerance or a huge radius from exhausting memory.
  static constexpr int MAX_FLATTENED_POINTS = 100000;
  // The most points a turn gets for a stroke's width alone: a line of any
  // width cannot make an arc that huge.
  static constexpr int MAX_STROKE_CHORDS_PER_TURN = 1024;

  ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise);
  ArcSegment(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise,
             const float axes[4]);
  // Re-initialises a pooled segment as a new arc.
  void set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise);
  // The same with the linear map (a, b, c, d): (x, y) -> (a x + c y, b x + d y)
  // around the centre.
  void set(float centreX, float centreY, float radius, float startAngle, float sweep, bool clockwise,
           const float axes[4]);
  // Computes the end points and the length (|sweep| x radius, times the
  // largest stretch of the axes). The box, measured when first asked for,
  // holds the end points and every extreme in x and y (for a circle at 0,
  // pi/2, pi, 3pi/2) the arc passes.
  void setup();

  const Point3D& getEndPoint() const override { return endPoint; }
  const Point3D& getStartPoint() const override { return startPoint; }
  void getPointAt(float out[2], float t) const override;
  // Distances wrap around the arc's length; a zero-length arc answers its
  // start point.
  void getPointAtLength(float out[2], float distance) const override;
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  void update() override { setup(); }
  int getType() const override { return TYPE_ARC; }
  SPPathSegment clone() const override;
  // The turn on the screen: the direction flag, reversed by mirroring axes.
  int getOrientation() const override;
  void translate(float dx, float dy) override;

  const Point3D& getCentre() const { return centre; }
  float getRadius() const { return radius; }
  float getStartAngle() const { return startAngle; }
  float getSweep() const { return sweep; }
  bool isClockwise() const { return clockwise; }
  // The linear map the arc is seen through around its centre.
  void getAxes(float out[4]) const { std::copy(axes, axes + 4, out); }
  // Whether the axes are the identity (the arc is a circle in device space).
  bool isCircular() const;
  // The number of points flatten appends for the tolerance, and for a
  // stroke of the half width (0 for a fill).
  int getFlattenedPointCount(float tolerance, float halfWidth = 0) const;

 protected:
  void measureBox() const override;

 private:
  bool isFinite() const;
  void mapFromCentre(float angle, float& x, float& y) const;

  Point3D startPoint;
  Point3D endPoint;
  Point3D centre;
  float radius;
  float startAngle;
  float sweep;
  bool clockwise;
  float axes[4];
};

}  // namespace path
}  // namespace tarvo

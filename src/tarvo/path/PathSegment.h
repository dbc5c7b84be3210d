// The abstract segment of a canvas path, and of Contour.
//
// A segment keeps its geometry in device space (the path has already mapped
// every point through its transform), its length and its bounding box, and
// answers points along itself and its flattened polyline. Segments keep
// their points as Point3D with z = 0; line strips carry the z they are given.
// Segments are owned by the pools of the contour that created them (or by a
// copied contour's clones); parent is a non-owning pointer to that contour.
// Main thread only.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/path/BoundingBox2D.h"

namespace tarvo {
namespace path {

class Contour;
class PathSegment;
typedef std::shared_ptr<PathSegment> SPPathSegment;

class PathSegment {
 public:
  // getType codes.
  static constexpr int TYPE_LINEAR = 0;
  static constexpr int TYPE_QUADRATIC = 1;
  static constexpr int TYPE_CUBIC = 2;
  static constexpr int TYPE_ARC = 3;
  static constexpr int TYPE_RECT = 4;
  static constexpr int TYPE_CONTOUR = 6;
  static constexpr int TYPE_RECT_CONTOUR = 7;
  static constexpr int TYPE_ARC_CONTOUR = 8;
  static constexpr int TYPE_LINE_STRIP = 10;

  // getOrientation codes: arcs and rectangles turn one way or the other on a
  // y-down screen; other segments have none.
  static constexpr int ORIENTATION_NONE = 0;
  static constexpr int ORIENTATION_CLOCKWISE = 1;
  static constexpr int ORIENTATION_ANTICLOCKWISE = 2;

  // The z of a point that a curve or an arc flattened to, other than its
  // first: the stroke of a curve is the line's width swept along it, so the
  // stroker joins the pieces at such a point round whatever the line join
  // (a miter at a cusp would spike out). Other consumers ignore z.
  static constexpr float CURVE_POINT_Z = -2415155216384.0f;
  // A flattening tolerance t keeps the chords of arcs and curves within
  // t / TOLERANCE_PER_DEVIATION of them: a quarter of a pixel at the
  // default tolerance of 20.
  static constexpr float TOLERANCE_PER_DEVIATION = 80.0f;

  // The largest turn between two chords of a flattened curve that keeps a
  // stroke of the half width r within the deviation d of its true edges,
  // or 0 when no turn needs bounding (r <= d, or a value that is not a
  // positive number). At a point where the chords turn by t the stroker
  // closes the outer side with a fan of steps no wider than t and the side
  // towards the centre of the curve with one bevel: where the line is wider
  // than the curve's radius that bevel stands on the far side of the
  // centre, r (1 - cos(t / 2)) short of the edge the line sweeps there. The
  // chords' own deviation from the curve carries over to both edges and is
  // bounded by the tolerance already. So t <= 2 acos(1 - d / r).
  static double strokeChordTurn(double deviation, double halfWidth) {
    if (!(deviation > 0) || !(halfWidth > deviation) || !std::isfinite(halfWidth)) return 0;
    return 2 * std::acos(1 - deviation / halfWidth);
  }

  PathSegment() : parent(nullptr), length(0), lengthKnown(true), boxKnown(true) {}
  virtual ~PathSegment() = default;

  virtual const Point3D& getEndPoint() const = 0;
  virtual const Point3D& getStartPoint() const = 0;
  // Writes the point at fraction t of the segment; a negative t counts from
  // the end (t + 1).
  virtual void getPointAt(float out[2], float t) const = 0;
  // Writes the point at a distance along the segment.
  virtual void getPointAtLength(float out[2], float distance) const = 0;
  // Appends the segment's points to polyline, without its end point (the
  // next segment, or the contour, appends that one). Only arcs and curves
  // use the tolerance and the stroke's half width: a polyline made for a
  // stroke whose half width (in the same units as the points) is larger
  // than the curve's radius gets chords short enough for the stroke's edges
  // (see strokeChordTurn); 0 flattens for a fill.
  virtual void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const = 0;
  // Recomputes the bounding box from the geometry, and the length or what
  // measures it when it is next asked for.
  virtual void update() = 0;
  virtual float getStartX() const { return getStartPoint().x; }
  virtual float getEndX() const { return getEndPoint().x; }
  virtual int getType() const = 0;
  // An independent copy of the same class.
  virtual SPPathSegment clone() const = 0;
  virtual int getOrientation() const = 0;
  // Moves the segment's points, derived data included, by (-dx, -dy).
  virtual void translate(float dx, float dy) = 0;
  // Debugging dumps to standard output, as path-builder calls and as canvas
  // script. Kinds without a script form write nothing.
  virtual void printPathBuilderScript() const {}
  virtual void printCanvasScript() const {}
  virtual void printCanvasScriptBlock() const { printCanvasScript(); }

  Contour* getParent() const { return parent; }
  void setParent(Contour* contour) { parent = contour; }
  // Kinds whose length takes work (curves, contours) measure it when it is
  // first asked for after a change, not when they are built: drawing never
  // asks.
  float getLength() const { return lengthKnown ? length : measureLength(); }
  // Kinds whose box takes work (curves, arcs, contours) measure it when it
  // is first asked for after a change too: a path filled in a colour never
  // asks.
  const BoundingBox2D& getBoundingBox() const {
    if (!boxKnown) measureBox();
    return boundingBox;
  }

 protected:
  PathSegment(const PathSegment&) = default;
  PathSegment& operator=(const PathSegment&) = default;

  // Sets length (and what goes with it) from the geometry, sets lengthKnown
  // and answers the length; called by getLength while lengthKnown is false.
  // Kinds that set length eagerly keep lengthKnown true and never reach it.
  virtual float measureLength() const { return length; }
  // Sets boundingBox from the geometry and boxKnown; called by
  // getBoundingBox while boxKnown is false. Kinds that set the box eagerly
  // keep boxKnown true and never reach it.
  virtual void measureBox() const { boxKnown = true; }
  // Moves the box by (-dx, -dy), measuring it first when it is not known,
  // so that a moved box is the one measured before the move.
  void offsetBox(float dx, float dy) {
    getBoundingBox();
    boundingBox.offset(-dx, -dy);
  }

  Contour* parent;
  // Valid while lengthKnown.
  mutable float length;
  mutable bool lengthKnown;
  // Valid while boxKnown (measureBox).
  mutable bool boxKnown;
  mutable BoundingBox2D boundingBox;
};

}  // namespace path
}  // namespace tarvo

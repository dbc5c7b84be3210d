// A quadratic or cubic Bézier curve.
//
// Its length is that of the polyline of an adaptive subdivision (the start
// point, the points of a subdivision with a flatness limit of 0.5 in
// squared units of its coordinates, at most 16 levels deep, and the end
// point), measured when it is first asked for after the curve was set, with
// no points kept: building and drawing a path never ask. Its box is that of
// the curve itself (the ends and the points where x or y turns back), set
// with the curve. Points at a fraction of the curve are evaluated from the
// control points.
//
// flatten follows the tolerance, as an arc does: the curve is cut into n
// chords of equal parameter steps, with n the smallest count whose chords
// keep within tolerance / TOLERANCE_PER_DEVIATION of the curve by the bound
// from the control points' second differences, never more than
// MAX_FLATTENED_CHORDS; a cubic, whose second derivative changes along it,
// is instead cut into chords each as long as the same bound allows where it
// lies, never more of them. For a stroke wider than the curve is tight the
// turns between the chords are bounded too (see PathSegment). A path drawn
// enlarged divides the tolerance by its scale, so the curve gets the points
// of the size it is drawn at. A curve
// whose controls lie on the chord between its ends is that chord; one with
// a coordinate that is not finite flattens to its chord too.
#pragma once

#include "tarvo/path/PathSegment.h"

namespace tarvo {
namespace path {

class BezierSegment : public PathSegment {
 public:
  // A quadratic curve from (x0, y0) through the control (cpx, cpy) to (x, y).
  BezierSegment(float x0, float y0, float cpx, float cpy, float x, float y);
  // A cubic curve from (x0, y0) with the controls (cp1x, cp1y) and
  // (cp2x, cp2y) to (x, y).
  BezierSegment(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);
  // Re-initialise a pooled segment as a new quadratic or cubic curve.
  void set(float x0, float y0, float cpx, float cpy, float x, float y);
  void set(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);

  const Point3D& getEndPoint() const override { return cubic ? p3 : p2; }
  const Point3D& getStartPoint() const override { return p0; }
  void getPointAt(float out[2], float t) const override;
  // A zero-length curve answers its start point.
  void getPointAtLength(float out[2], float distance) const override;
  // The most chords a curve is cut into: far more than a curve that fills
  // a screen needs at a quarter pixel, and a bound on the memory and time of
  // any curve, whatever its coordinates, scale or tolerance.
  static constexpr int MAX_FLATTENED_CHORDS = 1024;

  // Appends the start and the points between the chords (see above), the
  // points after the first marked with CURVE_POINT_Z.
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  // The number of chords flatten cuts the curve into for the tolerance.
  int getFlattenedChordCount(float tolerance) const;
  // The same for a stroke of the half width: the chords of the fill, those
  // whose chord makes more than half of strokeChordTurn with the curve's
  // tangent at either end cut in halves, recursively, while the halves do
  // turn less (not at a cusp), at most MAX_STROKE_DEPTH times over and
  // within the cap. No two chords then turn by more than strokeChordTurn.
  int getFlattenedChordCount(float tolerance, float halfWidth) const;
  static constexpr int MAX_STROKE_DEPTH = 10;
  void update() override;
  int getType() const override { return cubic ? TYPE_CUBIC : TYPE_QUADRATIC; }
  SPPathSegment clone() const override;
  int getOrientation() const override { return ORIENTATION_NONE; }
  void translate(float dx, float dy) override;
  void printPathBuilderScript() const override;
  void printCanvasScript() const override;

  // 1: the first control point; 2: the second control point of a cubic, the
  // end point of a quadratic; 3: the end point of a cubic; any other index:
  // the start point.
  Point3D getControlPoint(int index) const;
  bool isCubic() const { return cubic; }
  // The points of the subdivision whose polyline gives the length (above),
  // made on each call.
  std::vector<Point3D> getPoints() const;

 protected:
  float measureLength() const override;
  void measureBox() const override;

 private:
  struct StrokePiece;
  // How flatten cuts the curve for a tolerance: into chords at equal
  // parameter steps or, for a cubic, stepped: each chord as long as the
  // bound on the second derivative allows where it starts.
  struct Cut {
    // The equal steps' count, which bounds a stepped cut's.
    int chords = 1;
    bool stepped = false;
    // The distance from the curve the chords keep within.
    double deviation = 0;
    // The controls' second differences, a = p0 - 2 p1 + p2 and, for a
    // cubic, b = p1 - 2 p2 + p3: its B''(s) = 6 ((1 - s) a + s b).
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The step the bound allows where (1 - s) a + s b has length 1.
    double reach = 0;
    // The end of the longest chord from t (below 1) that the bound keeps
    // within the deviation: 1 when the chord to the end does.
    double stepAfter(double t) const;
    // Calls visit(t) with the parameter at the end of each chord, in
    // order, the last 1; answers the number of chords.
    template <class Visit>
    int forEachChordEnd(Visit&& visit) const;
  };
  Cut cutFor(float tolerance) const;
  // Appends the points between the cut's chords, marked as curve points;
  // answers the number of chords.
  int appendInnerPoints(std::vector<Point3D>& polyline, const Cut& cut) const;
  // getPointAt for t in [0, 1], without the virtual call.
  void pointAt(float out[2], float t) const;
  // The curve's derivative at t, divided by its degree.
  void getTangentAt(double out[2], double t) const;
  // The point at the parameter t, with its tangent.
  StrokePiece strokePieceAt(double t) const;
  // The cosine of the larger angle the chord from a to b makes with the
  // tangent at either end.
  static double chordCosine(const StrokePiece& a, const StrokePiece& b);
  // Cuts the piece from a to b (whose chordCosine is cosine) while that
  // exceeds the angle of cosLimit, appending the points inside it to the
  // polyline when there is one; answers its number of chords. spare counts
  // down the chords the cap still allows.
  int cutForStroke(std::vector<Point3D>* polyline, const StrokePiece& a, const StrokePiece& b, double cosine,
                   double cosLimit, int depth, int& spare) const;
  // flatten for a stroke of the half width; answers the number of chords.
  int flattenForStroke(std::vector<Point3D>* polyline, float tolerance, float halfWidth) const;
  // Hands sink(x, y) the subdivision's points in order, the start and the
  // end included.
  template <class Sink>
  void subdivide(Sink& sink) const;

  bool cubic;
  Point3D p0;
  Point3D p1;
  Point3D p2;
  Point3D p3;
};

}  // namespace path
}  // namespace tarvo

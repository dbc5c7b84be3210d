#include "tarvo/path/BezierSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvo {
namespace path {
namespace {

// Below this a distance from the chord counts as collinear.
const float COLLINEARITY_EPSILON = 1e-30f;
// Flatness limit, compared with squared distances.
const float FLATNESS = 0.5f;
// Deepest subdivision level; bounds the work for any input, NaN included.
const int LEVEL_LIMIT = 16;

float squaredDistance(float ax, float ay, float bx, float by) {
  float dx = ax - bx;
  float dy = ay - by;
  return dx * dx + dy * dy;
}

// Whether the control point lies on the chord strictly between the ends.
bool onChordBetweenEnds(const Point3D& start, const Point3D& control, const Point3D& end) {
  const double dx = static_cast<double>(end.x) - start.x;
  const double dy = static_cast<double>(end.y) - start.y;
  const double cx = static_cast<double>(control.x) - start.x;
  const double cy = static_cast<double>(control.y) - start.y;
  const double k = dx * dx + dy * dy;
  if (!(k > 0) || std::fabs(cx * dy - cy * dx) > COLLINEARITY_EPSILON) return false;
  const double s = (cx * dx + cy * dy) / k;
  return s > 0 && s < 1;
}

// The parameters in (0, 1) where a t^2 + b t + c is zero, appended to out;
// answers how many. A vanishing a leaves the linear equation.
int rootsInUnitInterval(double a, double b, double c, double out[2]) {
  int count = 0;
  const auto keep = [&](double t) {
    if (t > 0 && t < 1) out[count++] = t;
  };
  const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c);
  if (!(scale > 0)) return 0;
  if (std::fabs(a) <= 1e-12 * scale) {
    if (b != 0) keep(-c / b);
    return count;
  }
  const double discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return 0;
  const double root = std::sqrt(discriminant);
  // The form without cancellation: q has the sign of b.
  const double q = -0.5 * (b + (b < 0 ? -root : root));
  keep(q / a);
  if (q != 0) keep(c / q);
  return count;
}

template <class Sink>
void subdivideQuadratic(Sink& sink, float x1, float y1, float x2, float y2, float x3, float y3, int level) {
  if (level > LEVEL_LIMIT) return;

  float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  float x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

  float dx = x3 - x1;
  float dy = y3 - y1;
  float d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
  float k = dx * dx + dy * dy;

  if (d > COLLINEARITY_EPSILON) {
    if (d * d <= FLATNESS * k) {
      sink(x123, y123);
      return;
    }
  } else {
    if (k == 0) {
      d = squaredDistance(x2, y2, x1, y1);
    } else {
      float s = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      // The control point lies on the chord between the ends: the curve is
      // that straight piece.
      if (s > 0 && s < 1) return;
      if (s <= 0) {
        d = squaredDistance(x2, y2, x1, y1);
      } else if (s >= 1) {
        d = squaredDistance(x2, y2, x3, y3);
      } else {
        d = squaredDistance(x2, y2, x1 + s * dx, y1 + s * dy);
      }
    }
    if (d < FLATNESS) {
      sink(x2, y2);
      return;
    }
  }

  subdivideQuadratic(sink, x1, y1, x12, y12, x123, y123, level + 1);
  subdivideQuadratic(sink, x123, y123, x23, y23, x3, y3, level + 1);
}

template <class Sink>
void subdivideCubic(Sink& sink, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    int level) {
  if (level > LEVEL_LIMIT) return;

  float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  float x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  float x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  float x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  float x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  float dx = x4 - x1;
  float dy = y4 - y1;
  float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  float k = dx * dx + dy * dy;
  bool farFromChord2 = d2 > COLLINEARITY_EPSILON;
  bool farFromChord3 = d3 > COLLINEARITY_EPSILON;

  if (farFromChord2 && farFromChord3) {
    if ((d2 + d3) * (d2 + d3) <= FLATNESS * k) {
      sink(x23, y23);
      return;
    }
  } else if (farFromChord2) {
    if (d2 * d2 <= FLATNESS * k) {
      sink(x23, y23);
      return;
    }
  } else if (farFromChord3) {
    if (d3 * d3 <= FLATNESS * k) {
      sink(x23, y23);
      return;
    }
  } else {
    if (k == 0) {
      d2 = squaredDistance(x2, y2, x1, y1);
      d3 = squaredDistance(x3, y3, x4, y4);
    } else {
      float s2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      float s3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
      // Both controls lie on the chord between the ends: the curve is that
      // straight piece.
      if (s2 > 0 && s2 < 1 && s3 > 0 && s3 < 1) return;
      if (s2 <= 0) {
        d2 = squaredDistance(x2, y2, x1, y1);
      } else if (s2 >= 1) {
        d2 = squaredDistance(x2, y2, x4, y4);
      } else {
        d2 = squaredDistance(x2, y2, x1 + s2 * dx, y1 + s2 * dy);
      }
      if (s3 <= 0) {
        d3 = squaredDistance(x3, y3, x1, y1);
      } else if (s3 >= 1) {
        d3 = squaredDistance(x3, y3, x4, y4);
      } else {
        d3 = squaredDistance(x3, y3, x1 + s3 * dx, y1 + s3 * dy);
      }
    }
    if (d2 > d3) {
      if (d2 < FLATNESS) {
        sink(x2, y2);
        return;
      }
    } else {
      if (d3 < FLATNESS) {
        sink(x3, y3);
        return;
      }
    }
  }

  subdivideCubic(sink, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
  subdivideCubic(sink, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

}  // namespace

BezierSegment::BezierSegment(float x0, float y0, float cpx, float cpy, float x, float y) {
  set(x0, y0, cpx, cpy, x, y);
}

BezierSegment::BezierSegment(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  set(x0, y0, cp1x, cp1y, cp2x, cp2y, x, y);
}

void BezierSegment::set(float x0, float y0, float cpx, float cpy, float x, float y) {
  cubic = false;
  p0 = Point3D(x0, y0, 0);
  p1 = Point3D(cpx, cpy, 0);
  p2 = Point3D(x, y, 0);
  p3 = Point3D();
  update();
}

void BezierSegment::set(float x0, float y0, float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  cubic = true;
  p0 = Point3D(x0, y0, 0);
  p1 = Point3D(cp1x, cp1y, 0);
  p2 = Point3D(cp2x, cp2y, 0);
  p3 = Point3D(x, y, 0);
  update();
}

void BezierSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  pointAt(out, t);
}

inline void BezierSegment::pointAt(float out[2], float t) const {
  float u = 1 - t;
  if (cubic) {
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out[0] = a * p0.x + b * p1.x + c * p2.x + d * p3.x;
    out[1] = a * p0.y + b * p1.y + c * p2.y + d * p3.y;
  } else {
    float a = u * u, b = 2 * u * t, c = t * t;
    out[0] = a * p0.x + b * p1.x + c * p2.x;
    out[1] = a * p0.y + b * p1.y + c * p2.y;
  }
}

void BezierSegment::getPointAtLength(float out[2], float distance) const {
  const float curveLength = getLength();
  getPointAt(out, curveLength > 0 ? distance / curveLength : 0);
}

BezierSegment::Cut BezierSegment::cutFor(float tolerance) const {
  Cut cut;
  cut.deviation = static_cast<double>(tolerance) / TOLERANCE_PER_DEVIATION;
  const Point3D& end = getEndPoint();
  // Controls on the chord between the ends: the curve is that straight
  // piece, whatever speed it runs along it at.
  if (onChordBetweenEnds(p0, p1, end) && (!cubic || onChordBetweenEnds(p0, p2, end))) return cut;
  // The chords between the points at t = i / n keep within
  // d(d - 1) / 8 x M / n^2 of a curve of degree d, where M is the longest
  // second difference of its control points (the bound on the second
  // derivative): a quarter of M for a quadratic, three quarters for a cubic.
  cut.ax = static_cast<double>(p0.x) - 2.0 * p1.x + p2.x;
  cut.ay = static_cast<double>(p0.y) - 2.0 * p1.y + p2.y;
  double bound;
  if (cubic) {
    cut.bx = static_cast<double>(p1.x) - 2.0 * p2.x + p3.x;
    cut.by = static_cast<double>(p1.y) - 2.0 * p2.y + p3.y;
    bound = 0.75 * std::max(std::hypot(cut.ax, cut.ay), std::hypot(cut.bx, cut.by));
  } else {
    bound = 0.25 * std::hypot(cut.ax, cut.ay);
  }
  // Coordinates that are not finite: the chord alone, not a cap's worth of
  // points that are not numbers.
  if (!std::isfinite(bound)) return cut;
  const double chords = std::ceil(std::sqrt(bound / cut.deviation));
  // Huge curves, huge scales, a tolerance of 0 or one that is not a number
  // all stop at the cap.
  if (!(chords < MAX_FLATTENED_CHORDS)) {
    cut.chords = MAX_FLATTENED_CHORDS;
    return cut;
  }
  cut.chords = std::max(1, static_cast<int>(chords));
  // A quadratic bends by the same second derivative all along: equal steps
  // are as long as the bound allows everywhere. A cubic's changes along it,
  // and where it is small longer chords keep within the deviation: stepping
  // by the bound at each place never takes more chords than the equal steps
  // (each step but the last is at least 1 / n long), and often a fifth
  // fewer.
  if (!cubic || cut.chords == 1) return cut;
  cut.stepped = true;
  // h^2 / 8 x 6 |m| <= deviation, with |m| = q^(1/2).
  cut.reach = std::sqrt(8 * cut.deviation / 6);
  return cut;
}

double BezierSegment::Cut::stepAfter(double t) const {
  // A chord over [t, t + h] keeps within h^2 / 8 of the largest |B''| on
  // it. B''(s) = 6 ((1 - s) a + s b) is linear in s, so its length is
  // convex and largest at an end of any piece: at t, or at t + h, where a
  // larger value shortens the step, whose end then lies inside the piece
  // measured. With q the squared length of (1 - s) a + s b, the longest
  // step a value allows is reach / q^(1/4).
  const auto squared = [this](double s) {
    const double x = (1 - s) * ax + s * bx;
    const double y = (1 - s) * ay + s * by;
    return x * x + y * y;
  };
  const auto allowed = [this](double q) { return reach / std::sqrt(std::sqrt(q)); };
  const double rest = 1 - t;
  const double atStart = squared(t);
  double step = atStart > 0 ? std::min(rest, allowed(atStart)) : rest;
  const double atEnd = squared(t + step);
  if (atEnd > atStart) step = std::min(step, allowed(atEnd));
  return step >= rest ? 1.0 : t + step;
}

template <class Visit>
int BezierSegment::Cut::forEachChordEnd(Visit&& visit) const {
  if (!stepped) {
    for (int i = 1; i < chords; ++i) visit(static_cast<double>(i) / chords);
    visit(1.0);
    return chords;
  }
  // Every step but the last is at least 1 / chords long, so the chords'
  // count bounds the steps: the last it allows ends the curve whatever
  // rounding left of it.
  int count = 0;
  double t = 0;
  do {
    t = count + 1 < chords ? stepAfter(t) : 1.0;
    visit(t);
    ++count;
  } while (t < 1);
  return count;
}

int BezierSegment::getFlattenedChordCount(float tolerance) const {
  return cutFor(tolerance).forEachChordEnd([](double) {});
}

void BezierSegment::getTangentAt(double out[2], double t) const {
  const double u = 1 - t;
  if (cubic) {
    // B'(t) / 3.
    const double a = u * u, b = 2 * u * t, c = t * t;
    out[0] = a * (static_cast<double>(p1.x) - p0.x) + b * (static_cast<double>(p2.x) - p1.x) +
             c * (static_cast<double>(p3.x) - p2.x);
    out[1] = a * (static_cast<double>(p1.y) - p0.y) + b * (static_cast<double>(p2.y) - p1.y) +
             c * (static_cast<double>(p3.y) - p2.y);
  } else {
    // B'(t) / 2.
    out[0] = u * (static_cast<double>(p1.x) - p0.x) + t * (static_cast<double>(p2.x) - p1.x);
    out[1] = u * (static_cast<double>(p1.y) - p0.y) + t * (static_cast<double>(p2.y) - p1.y);
  }
}

namespace {

// The cosine of the angle between two directions, 1 when either is zero
// (a chord of no length, or a tangent that vanishes where a control point
// lies on an end: nothing to bound there).
double cosineBetween(const double u[2], const double v[2]) {
  const double lengths = (u[0] * u[0] + u[1] * u[1]) * (v[0] * v[0] + v[1] * v[1]);
  if (!(lengths > 0)) return 1;
  return (u[0] * v[0] + u[1] * v[1]) / std::sqrt(lengths);
}

}  // namespace

// A piece of the curve between two parameters: its end points, as flatten
// evaluates them, the tangents there and the cosine of the larger angle
// between its chord and either tangent.
struct BezierSegment::StrokePiece {
  double t;
  float point[2];
  double tangent[2];
};

double BezierSegment::chordCosine(const StrokePiece& a, const StrokePiece& b) {
  const double chord[2] = {static_cast<double>(b.point[0]) - a.point[0], static_cast<double>(b.point[1]) - a.point[1]};
  return std::min(cosineBetween(a.tangent, chord), cosineBetween(chord, b.tangent));
}

BezierSegment::StrokePiece BezierSegment::strokePieceAt(double t) const {
  StrokePiece piece;
  piece.t = t;
  if (t == 0) {
    piece.point[0] = p0.x;
    piece.point[1] = p0.y;
  } else if (t == 1) {
    piece.point[0] = getEndPoint().x;
    piece.point[1] = getEndPoint().y;
  } else {
    pointAt(piece.point, static_cast<float>(t));
  }
  getTangentAt(piece.tangent, piece.t);
  return piece;
}

int BezierSegment::cutForStroke(std::vector<Point3D>* polyline, const StrokePiece& a, const StrokePiece& b,
                                double cosine, double cosLimit, int depth, int& spare) const {
  if (cosine >= cosLimit || depth >= MAX_STROKE_DEPTH || spare <= 0) return 1;
  StrokePiece middle;
  middle.t = (a.t + b.t) / 2;
  getPointAt(middle.point, static_cast<float>(middle.t));
  getTangentAt(middle.tangent, middle.t);
  // The middle is a cusp itself: no direction to measure the halves by.
  if (middle.tangent[0] == 0 && middle.tangent[1] == 0) return 1;
  const double before = chordCosine(a, middle);
  const double after = chordCosine(middle, b);
  // Halves of a bend turn less than the whole against their tangents; at a
  // cusp the tangent reverses within one half however short, and cutting
  // there would only spend points.
  if (!(std::min(before, after) > cosine)) return 1;
  --spare;
  int chords = cutForStroke(polyline, a, middle, before, cosLimit, depth + 1, spare);
  if (polyline) polyline->emplace_back(middle.point[0], middle.point[1], CURVE_POINT_Z);
  chords += cutForStroke(polyline, middle, b, after, cosLimit, depth + 1, spare);
  return chords;
}

int BezierSegment::flattenForStroke(std::vector<Point3D>* polyline, float tolerance, float halfWidth) const {
  const Cut cut = cutFor(tolerance);
  const double limit = strokeChordTurn(cut.deviation, halfWidth);
  if (polyline) polyline->emplace_back(p0.x, p0.y, 0.0f);
  if (!(limit > 0)) {
    return polyline ? appendInnerPoints(*polyline, cut) : cut.forEachChordEnd([](double) {});
  }
  // The chords of the fill, each cut in halves, recursively, while its
  // chord and the tangent at either end make more than half the limit: the
  // turn at a point between two chords is the sum of the angles each chord
  // makes with the tangent there, so it stays within the limit. Only the
  // pieces of the curve that bend tighter than the width allows get more
  // points, and each piece is measured once.
  const double cosLimit = std::cos(limit / 2);
  // The cut's count bounds the chords it makes.
  int spare = MAX_FLATTENED_CHORDS - cut.chords;
  int total = 0;
  StrokePiece a = strokePieceAt(0);
  cut.forEachChordEnd([&](double t) {
    const StrokePiece b = strokePieceAt(t);
    total += cutForStroke(polyline, a, b, chordCosine(a, b), cosLimit, 0, spare);
    if (polyline && t < 1) polyline->emplace_back(b.point[0], b.point[1], CURVE_POINT_Z);
    a = b;
  });
  return total;
}

int BezierSegment::appendInnerPoints(std::vector<Point3D>& polyline, const Cut& cut) const {
  return cut.forEachChordEnd([&](double t) {
    if (t >= 1) return;
    float point[2];
    pointAt(point, static_cast<float>(t));
    polyline.emplace_back(point[0], point[1], CURVE_POINT_Z);
  });
}

int BezierSegment::getFlattenedChordCount(float tolerance, float halfWidth) const {
  return flattenForStroke(nullptr, tolerance, halfWidth);
}

void BezierSegment::flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth) const {
  if (halfWidth > 0) {
    flattenForStroke(&polyline, tolerance, halfWidth);
    return;
  }
  // No reserve: a contour of many curves appends to one polyline, and
  // growing it by exact sizes would copy it once per curve.
  polyline.emplace_back(p0.x, p0.y, 0.0f);
  appendInnerPoints(polyline, cutFor(tolerance));
}

template <class Sink>
void BezierSegment::subdivide(Sink& sink) const {
  sink(p0.x, p0.y);
  if (cubic) {
    subdivideCubic(sink, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, 0);
  } else {
    subdivideQuadratic(sink, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, 0);
  }
  const Point3D& end = getEndPoint();
  sink(end.x, end.y);
}

std::vector<Point3D> BezierSegment::getPoints() const {
  std::vector<Point3D> points;
  const auto keep = [&points](float x, float y) { points.emplace_back(x, y, 0.0f); };
  subdivide(keep);
  return points;
}

float BezierSegment::measureLength() const {
  // The polyline's length, summed point by point as the points come.
  struct Measure {
    float length;
    float x;
    float y;
    void operator()(float nextX, float nextY) {
      const float dx = nextX - x;
      const float dy = nextY - y;
      length += std::sqrt(dx * dx + dy * dy);
      x = nextX;
      y = nextY;
    }
  } measure = {0, p0.x, p0.y};
  subdivide(measure);
  length = measure.length;
  lengthKnown = true;
  return length;
}

void BezierSegment::update() {
  lengthKnown = false;
  boxKnown = false;
}

void BezierSegment::measureBox() const {
  boxKnown = true;
  // The box of the curve itself, not of a polyline: the ends and the points
  // where x or y turns back (where the derivative's coordinate is zero), so
  // that a flattening at any scale stays inside it.
  boundingBox.setEmpty();
  boundingBox.unite(p0.x, p0.y);
  const Point3D& end = getEndPoint();
  boundingBox.unite(end.x, end.y);
  const float Point3D::*axes[2] = {&Point3D::x, &Point3D::y};
  for (const float Point3D::*axis : axes) {
    const double a0 = p0.*axis, a1 = p1.*axis, a2 = p2.*axis;
    double roots[2];
    int count;
    if (cubic) {
      // B'(t) / 3 = a t^2 + b t + c.
      const double a3 = p3.*axis;
      count = rootsInUnitInterval(a3 - 3 * a2 + 3 * a1 - a0, 2 * (a2 - 2 * a1 + a0), a1 - a0, roots);
    } else {
      // B'(t) / 2 = (a0 - 2 a1 + a2) t + (a1 - a0).
      count = rootsInUnitInterval(0, a0 - 2 * a1 + a2, a1 - a0, roots);
    }
    for (int i = 0; i < count; ++i) {
      float point[2];
      getPointAt(point, static_cast<float>(roots[i]));
      boundingBox.unite(point[0], point[1]);
    }
  }
}

SPPathSegment BezierSegment::clone() const { return std::make_shared<BezierSegment>(*this); }

void BezierSegment::translate(float dx, float dy) {
  for (Point3D* point : {&p0, &p1, &p2, &p3}) {
    point->x -= dx;
    point->y -= dy;
  }
  if (!cubic) p3 = Point3D();
  offsetBox(dx, dy);
}

Point3D BezierSegment::getControlPoint(int index) const {
  switch (index) {
    case 1:
      return p1;
    case 2:
      return p2;
    case 3:
      return p3;
    default:
      return p0;
  }
}

void BezierSegment::printPathBuilderScript() const {
  if (cubic) {
    std::printf("    .addCubicTo( %f,%f, %f,%f, %f,%f )\n", p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  } else {
    std::printf("    .addQuadricTo( %f,%f, %f,%f )\n", p1.x, p1.y, p2.x, p2.y);
  }
}

void BezierSegment::printCanvasScript() const {
  if (cubic) {
    std::printf("  ctx.bezierCurveTo(%f,%f,%f,%f,%f,%f);\n", p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  } else {
    std::printf("  ctx.quadraticCurveTo(%f,%f,%f,%f);\n", p1.x, p1.y, p2.x, p2.y);
  }
}

}  // namespace path
}  // namespace tarvo

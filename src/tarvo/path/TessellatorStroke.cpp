// The stroke side of Tessellator.
#include <algorithm>
#include <cmath>

#include "tarvo/Log.h"
#include "tarvo/path/PathSegment.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {
namespace {

const size_t NONE = static_cast<size_t>(-1);

bool samePosition(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y; }

Point2D position(const Point3D& point) { return Point2D(point.x, point.y); }

// The offset of length r from a segment from p to q to its "plus" side; the
// quad of the segment has the corners p +- normal and q +- normal. The
// segment has non-zero length. hypot neither underflows for tiny segments
// nor overflows for huge ones, so the normal stays finite.
Point2D normalOf(const Point3D& p, const Point3D& q, float r) {
  float dx = q.x - p.x;
  float dy = q.y - p.y;
  float length = std::hypot(dx, dy);
  return Point2D(dy / length * r, -dx / length * r);
}

// Inside a flattened curve the chords turn by about the same angle at every
// point (exactly so for an arc, whose points are equally far apart in
// angle), and the curve's tangent at a chord's end lies half that turn past
// the chord's direction. The quads at a curve's ends take that tangent, so
// that a cap or a joint there stands square to the curve itself rather
// than to its first or last chord, which is tilted by half a step. Turns
// wider than this are no smooth curve (a cusp, a degenerate flattening):
// the chord stays.
constexpr double LARGEST_CURVE_TURN = M_PI / 4;
const double LARGEST_CURVE_COSINE = std::cos(LARGEST_CURVE_TURN);

// The normal of length r to the plus side of a curve's tangent at one end
// of its chord d, whose neighbouring chord there is e: the chord's
// direction turned away from e by half the turn between them, which is the
// mirror image in d of the two chords' bisector. False, with normal
// untouched, when the chords turn by more than LARGEST_CURVE_TURN. No
// trigonometry: a bisector and a reflection.
bool tangentNormalOf(double dx, double dy, double ex, double ey, float r, Point2D& normal) {
  const double dLength = std::hypot(dx, dy);
  const double eLength = std::hypot(ex, ey);
  const double ux = dx / dLength, uy = dy / dLength;
  const double vx = ex / eLength, vy = ey / eLength;
  if (!(ux * vx + uy * vy >= LARGEST_CURVE_COSINE)) return false;
  // The bisector is at least 2 cos(pi / 8) long here.
  const double bLength = std::sqrt((ux + vx) * (ux + vx) + (uy + vy) * (uy + vy));
  const double bx = (ux + vx) / bLength, by = (uy + vy) / bLength;
  const double k = 2 * (bx * ux + by * uy);
  const double tx = k * ux - bx, ty = k * uy - by;
  normal = Point2D(static_cast<float>(ty * r), static_cast<float>(-tx * r));
  return true;
}

// The normals of length r at the two ends of the segment points[i] ->
// points[i + 1] of the line points[from .. to): the segment's own, except
// where the segment is a curve's first or last chord and that end is the
// curve's end (the line's end or where the curve meets another segment);
// there the normal of the curve's tangent.
void segmentNormals(const Polyline& points, size_t from, size_t to, size_t i, float r, Point2D& startNormal,
                    Point2D& endNormal) {
  const Point3D& p = points[i];
  const Point3D& q = points[i + 1];
  startNormal = normalOf(p, q, r);
  endNormal = startNormal;
  const double dx = static_cast<double>(q.x) - p.x;
  const double dy = static_cast<double>(q.y) - p.y;
  if (p.z != PathSegment::CURVE_POINT_Z && q.z == PathSegment::CURVE_POINT_Z) {
    // The curve starts at p: its next chord is q -> s.
    size_t next = i + 2;
    while (next < to && samePosition(points[next], q)) ++next;
    if (next < to) {
      tangentNormalOf(dx, dy, static_cast<double>(points[next].x) - q.x, static_cast<double>(points[next].y) - q.y, r,
                      startNormal);
    }
  }
  if (p.z == PathSegment::CURVE_POINT_Z && q.z != PathSegment::CURVE_POINT_Z) {
    // The curve ends at q: its chord before is o -> p.
    size_t previous = i;
    while (previous > from && samePosition(points[previous - 1], p)) --previous;
    if (previous > from) {
      const Point3D& o = points[previous - 1];
      tangentNormalOf(dx, dy, static_cast<double>(p.x) - o.x, static_cast<double>(p.y) - o.y, r, endNormal);
    }
  }
}

// The point one unit behind end, against the direction whose plus-side
// normal is normal: the caps take their direction from it.
Point2D behind(const Point3D& end, const Point2D& normal) {
  const double length = std::hypot(static_cast<double>(normal.x), static_cast<double>(normal.y));
  // The direction is the normal turned back a quarter: (-n.y, n.x).
  return Point2D(static_cast<float>(end.x + normal.y / length), static_cast<float>(end.y - normal.x / length));
}

// What closes a joint on the outer side of a turn: the bevel triangle from
// the corner to the outer end corner of the incoming quad and the outer
// start corner of the outgoing one (the inner side is inside the quads
// already, and anything drawn there beyond them would spill out of the
// stroke where a segment is shorter than the line is wide); a miter adds
// the triangle out to the tip where the outer edges meet, a round join the
// circular segment between the bevel chord and the arc of radius r around
// the corner.
struct JointShape {
  enum Kind { BEVEL, MITER, ROUND };
  Kind kind = BEVEL;
  // The outer side of the turn is the plus side of both quads.
  bool outerPlus = true;
  Point2D tip;
  // 1 / (1 + cos t) for the turn t: the tip lies r sqrt(2 tipScale) from the
  // corner.
  double tipScale = 0;
  // The arc of a round join: from the outer corner of the incoming quad, in
  // steps of sweep / segments.
  double startAngle = 0;
  double sweep = 0;
  int segments = 0;

  // Vertices the extension adds beyond the four corners.
  uint32_t extraVertices() const {
    if (kind == MITER) return 1;
    if (kind == ROUND) return static_cast<uint32_t>(segments - 1);
    return 0;
  }
};

// The joint at corner between a segment with the plus-side normal n0 and the
// next one with n1 (both of length r). A straight continuation needs no
// extension. A miter whose tip lies farther than miterLimit x r from the
// corner becomes a bevel: for a turn by the angle t the tip lies
// r / cos(t / 2) away, so the miter stays while limit^2 (1 + cos t) >= 2. A
// limit that is not a positive number bevels every turn; a full reversal
// (cos t = -1) has its tip at infinity and is bevelled by any limit.
// shape starts as a bevel and is filled in place.
void shapeJoint(JointShape& shape, const Point2D& corner, const Point2D& n0, const Point2D& n1, int lineJoin,
                float miterLimit, float r) {
  // The normals are the directions turned a quarter, so their cross and dot
  // products are those of the directions, scaled by r^2.
  double cross = static_cast<double>(n0.x) * n1.y - static_cast<double>(n0.y) * n1.x;
  double dot = static_cast<double>(n0.x) * n1.x + static_cast<double>(n0.y) * n1.y;
  // The sign of the turn picks the outer side. A straight continuation needs
  // nothing more; at a reversal the sign of the zero cross product still
  // picks a side, and the arc of a round join then passes the far side of
  // the corner.
  if (cross == 0 && dot > 0) return;
  shape.outerPlus = cross > 0 || (cross == 0 && !std::signbit(cross));
  if (lineJoin != Tessellator::LINE_JOIN_MITER && lineJoin != Tessellator::LINE_JOIN_ROUND) return;
  const double ax = shape.outerPlus ? n0.x : -n0.x;
  const double ay = shape.outerPlus ? n0.y : -n0.y;
  if (lineJoin == Tessellator::LINE_JOIN_MITER) {
    const double bx = shape.outerPlus ? n1.x : -n1.x;
    const double by = shape.outerPlus ? n1.y : -n1.y;
    // With cos t = dot / r^2, the test limit^2 (1 + cos t) >= 2 without a
    // division.
    double rr = static_cast<double>(r) * r;
    double limit = miterLimit;
    if (limit > 0 && limit * limit * (rr + dot) >= 2 * rr) {
      // The tip is (a + b) / (1 + cos t) out, a and b the outer normals.
      double scale = rr / (rr + dot);
      float tipX = static_cast<float>(corner.x + (ax + bx) * scale);
      float tipY = static_cast<float>(corner.y + (ay + by) * scale);
      if (std::isfinite(tipX) && std::isfinite(tipY)) {
        shape.kind = JointShape::MITER;
        shape.tip = Point2D(tipX, tipY);
        shape.tipScale = scale;
      }
    }
  } else if (lineJoin == Tessellator::LINE_JOIN_ROUND) {
    // The signed turn; atan2 gives +-pi for a reversal by the sign of the
    // zero, like outerPlus.
    double turn = std::atan2(cross, dot);
    shape.kind = JointShape::ROUND;
    shape.startAngle = std::atan2(ay, ax);
    shape.sweep = turn;
    shape.segments = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) / M_PI * Tessellator::ROUND_CAP_SEGMENTS)));
  }
}

// Adds the triangles of a joint whose corner point and four quad corners are
// in the current batch (end corners of the incoming quad, start corners of
// the outgoing one), and the vertices of its extension, for which the caller
// has reserved room. Inside a flattened curve the line sweeps round the
// corner on both sides: where it is wider than the curve's radius its inner
// ends pass beyond the centre, between the quads, so the inner side is
// closed too. Where the quads share their inner corner on the curve's
// normal (bisected), their edges run from it to the outer corners, aside
// of the point: the triangle from it to the outer corners closes the gaps.
void emitJoint(TessellationData& output, const JointShape& shape, const Point2D& corner, float r, bool curve,
               bool bisected, uint16_t cornerIndex, uint16_t endPlus, uint16_t endMinus, uint16_t startPlus,
               uint16_t startMinus, const uint32_t* color) {
  const uint16_t outerEnd = shape.outerPlus ? endPlus : endMinus;
  const uint16_t outerStart = shape.outerPlus ? startPlus : startMinus;
  output.addTriangle(cornerIndex, outerEnd, outerStart);
  if (curve) {
    output.addTriangle(cornerIndex, shape.outerPlus ? endMinus : endPlus, shape.outerPlus ? startMinus : startPlus);
  }
  if (bisected) output.addTriangle(shape.outerPlus ? startMinus : startPlus, outerEnd, outerStart);
  if (shape.kind == JointShape::MITER) {
    uint16_t tip = output.addVertex(shape.tip.x, shape.tip.y, color);
    output.addTriangle(outerEnd, tip, outerStart);
  } else if (shape.kind == JointShape::ROUND) {
    // A fan from the incoming quad's outer corner over the arc: the region
    // between chord and arc is convex, so the fan covers it exactly once.
    uint16_t previous = 0;
    for (int i = 1; i < shape.segments; ++i) {
      float angle = static_cast<float>(shape.startAngle + shape.sweep * i / shape.segments);
      uint16_t vertex = output.addVertex(corner.x + r * cosf(angle), corner.y + r * sinf(angle), color);
      if (i > 1) output.addTriangle(outerEnd, previous, vertex);
      previous = vertex;
    }
    if (shape.segments > 1) output.addTriangle(outerEnd, previous, outerStart);
  }
}

// The join at a point of a polyline: round inside a flattened curve, where
// the stroke is the line's width swept along the curve (a miter at a cusp
// would reach far beyond it), else the stroke's.
int joinAt(const Point3D& point, int lineJoin) {
  return point.z == PathSegment::CURVE_POINT_Z ? Tessellator::LINE_JOIN_ROUND : lineJoin;
}

// The index of the first segment of non-zero length of the line
// points[.. to) that starts at i or later, NONE when there is none.
size_t nextDrawn(const Polyline& points, size_t i, size_t to) {
  while (i + 1 < to && samePosition(points[i], points[i + 1])) ++i;
  return i + 1 < to ? i : NONE;
}

// Whether a line of half width r is wider than the diameter of the curve
// at a point where two chords meet, whose plus-side normals (of length r)
// have the dot product dot, the shorter chord having the squared length
// shorter: the curve's radius there is about L / (2 sin(t / 2)) for chords
// of length L turning by t, and 2 r^2 sin^2(t / 2) = r^2 - dot. A hundredth
// of slack keeps lines exactly as wide as the diameter on this side.
bool widerThanCurve(double dot, float r, double shorter) {
  const double rr = static_cast<double>(r) * r;
  return !(2 * (rr - dot) <= 1.0201 * shorter);
}

// Whether the quads of two chords of a flattened curve, one ending at a
// point with the plus-side normal n0 and one starting there with n1 (both
// of length r), can meet on shared corners instead of a joint; if so
// offset is the corners' offset from the point. The shared corners lie on
// the bisector of the turn t, where the offset edges of the two quads
// meet: r / cos(t / 2) from the point, (n0 + n1) / (1 + cos t). On the
// outer side that corner stands r (1 / cos(t / 2) - 1) beyond the round
// join, which must stay within deviation; on the inner side it lies
// r tan(t / 2) back along each chord, which must stay within half of each
// (lengths0 and lengths1 are the chords' squared lengths), so that
// neighbouring quads never fold over on that side and the quads cover what
// the joint covered there. A turn wider than LARGEST_CURVE_TURN (a cusp,
// a reversal) keeps its joint. Squared comparisons, no square root or
// trigonometry: with c = n0 . n1 = r^2 cos t and s = n0 x n1 = r^2 sin t,
// 1 / cos(t / 2)^2 = 2 r^2 / (r^2 + c) and tan(t / 2) = |s| / (r^2 + c).
bool sharedCorner(const Point2D& n0, const Point2D& n1, double lengths0, double lengths1, float r,
                  float deviation, Point2D& offset, double& tipScale) {
  if (!(deviation > 0)) return false;
  const double rr = static_cast<double>(r) * r;
  const double dot = static_cast<double>(n0.x) * n1.x + static_cast<double>(n0.y) * n1.y;
  const double cross = static_cast<double>(n0.x) * n1.y - static_cast<double>(n0.y) * n1.x;
  if (!(dot >= rr * LARGEST_CURVE_COSINE)) return false;
  const double sum = rr + dot;
  const double reach = static_cast<double>(r) + deviation;
  if (!(2 * rr * rr <= reach * reach * sum)) return false;
  // A line wider than the curve's diameter folds through the curve's centre
  // on the inner side: there the corners on the curve's normal keep the
  // quads' inner ends on the line that the swept line's inner end follows,
  // and each quad's edges cross near the centre (edgesCross), where its two
  // triangles meet.
  if (!(4 * rr * cross * cross <= std::min(lengths0, lengths1) * sum * sum) &&
      !widerThanCurve(dot, r, std::min(lengths0, lengths1))) {
    return false;
  }
  const double scale = rr / sum;
  offset = Point2D(static_cast<float>((static_cast<double>(n0.x) + n1.x) * scale),
                   static_cast<float>((static_cast<double>(n0.y) + n1.y) * scale));
  // The corner lies r sqrt(2 scale) from the point, as a miter tip does.
  tipScale = std::max(tipScale, scale);
  return true;
}

// Whether the quads meeting at a point inside a flattened curve, one
// ending there with the plus-side normal n0 and one starting there with n1
// (both of length r), take their inner corner on the bisector, where the
// chords' inner edges meet; if so inner is its offset from the point. On a
// curve the bisector is the curve's normal: an inner corner there stays on
// it, as the swept line's inner end does. The chords' own normals put the
// inner corners half a step aside instead, which near the centre of a curve
// the line is about as wide as stands out past the curve's normals, beyond
// the line's ends too. Cusps and sharp turns keep the chords' normals.
bool innerCorner(const Point2D& n0, const Point2D& n1, double lengths0, double lengths1, float r, Point2D& inner) {
  const double rr = static_cast<double>(r) * r;
  const double dot = static_cast<double>(n0.x) * n1.x + static_cast<double>(n0.y) * n1.y;
  const double cross = static_cast<double>(n0.x) * n1.y - static_cast<double>(n0.y) * n1.x;
  if (!(dot >= rr * LARGEST_CURVE_COSINE) || cross == 0) return false;
  // Only where the line is no wider than the curve's diameter: the corner
  // then stays this side of the curve's centre. A wider line folds through
  // the centre (sharedCorner).
  if (widerThanCurve(dot, r, std::min(lengths0, lengths1))) return false;
  const double bx = static_cast<double>(n0.x) + n1.x;
  const double by = static_cast<double>(n0.y) + n1.y;
  // Where the chords' inner edges meet, r / cos(t / 2) from the point for a
  // turn t: (n0 + n1) / (1 + cos t). The inner side is the one the line
  // turns to, the minus side of a turn with a positive cross product.
  const double scale = (cross > 0 ? -rr : rr) / (rr + dot);
  inner = Point2D(static_cast<float>(bx * scale), static_cast<float>(by * scale));
  return true;
}

// Whether the start edge of a quad (startPlus to startMinus) and its end
// edge (endPlus to endMinus) cross each other inside both; if so crossing is
// where. Split along a diagonal, such a quad would cover the wedges beside
// the crossing, outside what the line sweeps, instead of the two between
// the edges.
bool edgesCross(const Point2D& startPlus, const Point2D& startMinus, const Point2D& endPlus, const Point2D& endMinus,
                Point2D& crossing) {
  const double ax = startMinus.x - static_cast<double>(startPlus.x);
  const double ay = startMinus.y - static_cast<double>(startPlus.y);
  const double bx = endMinus.x - static_cast<double>(endPlus.x);
  const double by = endMinus.y - static_cast<double>(endPlus.y);
  const double denominator = ax * by - ay * bx;
  if (denominator == 0) return false;
  const double dx = endPlus.x - static_cast<double>(startPlus.x);
  const double dy = endPlus.y - static_cast<double>(startPlus.y);
  // startPlus + s a = endPlus + t b.
  const double s = (dx * by - dy * bx) / denominator;
  const double t = (dx * ay - dy * ax) / denominator;
  if (!(s > 0 && s < 1 && t > 0 && t < 1)) return false;
  crossing = Point2D(static_cast<float>(startPlus.x + s * ax), static_cast<float>(startPlus.y + s * ay));
  return true;
}

double squaredLength(const Point3D& p, const Point3D& q) {
  const double dx = static_cast<double>(q.x) - p.x;
  const double dy = static_cast<double>(q.y) - p.y;
  return dx * dx + dy * dy;
}

// Appends the quads of the line points[from .. to) and the joints between
// consecutive ones; answers the number of quads. tipScale grows to the
// largest of the miter tips and shared corners. At a point inside a
// flattened curve where sharedCorner allows it, the two quads meet on
// shared corners with no joint: two vertices and two triangles a point
// where a joint costs five vertices and four or more triangles.
uint32_t emitQuads(const Polyline& points, size_t from, size_t to, TessellationData& output, const uint32_t* color,
                   float r, int lineJoin, float miterLimit, float curveDeviation, double& tipScale) {
  uint32_t quads = 0;
  size_t i = nextDrawn(points, from, to);
  if (i == NONE) return 0;
  // The end corners of the previous quad, which the next joint bridges
  // from, or which the next quad starts from when shared.
  Point2D endPlus;
  Point2D endMinus;
  Point2D previousNormal;
  double previousLengths = 0;
  uint16_t endPlusIndex = 0;
  uint16_t endMinusIndex = 0;
  bool shared = false;
  Point2D n;
  Point2D m;
  segmentNormals(points, from, to, i, r, n, m);
  while (i != NONE) {
    const Point3D& p = points[i];
    const Point3D& q = points[i + 1];
    const size_t next = nextDrawn(points, i + 1, to);
    Point2D nextStart;
    Point2D nextEnd;
    if (next != NONE) segmentNormals(points, from, to, next, r, nextStart, nextEnd);
    // The corners at q: shared with the next quad at a smooth point of a
    // curve, else the quad's own.
    Point2D endOffset = m;
    const bool shareEnd = next != NONE && points[next].z == PathSegment::CURVE_POINT_Z &&
                          sharedCorner(m, nextStart, squaredLength(p, q), squaredLength(points[next], points[next + 1]),
                                       r, curveDeviation, endOffset, tipScale);
    const bool joint = quads > 0 && !shared;
    JointShape shape;
    if (joint) {
      shapeJoint(shape, position(p), previousNormal, n, joinAt(p, lineJoin), miterLimit, r);
      tipScale = std::max(tipScale, shape.tipScale);
    }
    // The corners, the inner ones on the curve's normal where the quad meets
    // a neighbour inside a curve (innerCorner).
    Point2D startPlus(p.x + n.x, p.y + n.y);
    Point2D startMinus(p.x - n.x, p.y - n.y);
    Point2D startInner;
    Point2D endInner;
    const bool bisected =
        joint && p.z == PathSegment::CURVE_POINT_Z &&
        innerCorner(previousNormal, n, previousLengths, squaredLength(p, q), r, startInner);
    const bool endBisected =
        !shareEnd && next != NONE && q.z == PathSegment::CURVE_POINT_Z &&
        innerCorner(m, nextStart, squaredLength(p, q), squaredLength(points[next], points[next + 1]), r, endInner);
    if (bisected) {
      (startInner.x * n.x + startInner.y * n.y > 0 ? startPlus : startMinus) =
          Point2D(p.x + startInner.x, p.y + startInner.y);
    }
    Point2D endPlusCorner(q.x + endOffset.x, q.y + endOffset.y);
    Point2D endMinusCorner(q.x - endOffset.x, q.y - endOffset.y);
    if (endBisected) {
      (endInner.x * m.x + endInner.y * m.y > 0 ? endPlusCorner : endMinusCorner) =
          Point2D(q.x + endInner.x, q.y + endInner.y);
    }
    // Where the line is wider than the curve's diameter, the quad's start and
    // end edges can cross beyond the curve's centre; the quad is then the
    // two triangles that meet where they cross.
    Point2D crossing;
    const bool twisted = edgesCross(shared ? endPlus : startPlus, shared ? endMinus : startMinus, endPlusCorner,
                                    endMinusCorner, crossing);
    // A quad on shared corners adds its end corners, and its start corners
    // again when it starts a batch.
    const uint32_t reserve = (joint ? 7 + shape.extraVertices() : 4) + (twisted ? 1 : 0);
    if (output.reserveBatchVertices(reserve) && quads > 0) {
      endPlusIndex = output.addVertex(endPlus.x, endPlus.y, color);
      endMinusIndex = output.addVertex(endMinus.x, endMinus.y, color);
    }
    uint16_t startPlusIndex = endPlusIndex;
    uint16_t startMinusIndex = endMinusIndex;
    uint16_t cornerIndex = 0;
    if (!shared) {
      if (joint) cornerIndex = output.addVertex(p.x, p.y, color);
      startPlusIndex = output.addVertex(startPlus.x, startPlus.y, color);
      startMinusIndex = output.addVertex(startMinus.x, startMinus.y, color);
    }
    const uint16_t u = output.addVertex(endPlusCorner.x, endPlusCorner.y, color);
    output.addVertex(endMinusCorner.x, endMinusCorner.y, color);
    if (joint) {
      emitJoint(output, shape, position(p), r, p.z == PathSegment::CURVE_POINT_Z, bisected, cornerIndex,
                endPlusIndex, endMinusIndex, startPlusIndex, startMinusIndex, color);
    }
    if (twisted) {
      const uint16_t middle = output.addVertex(crossing.x, crossing.y, color);
      output.addTriangle(middle, startPlusIndex, u);
      output.addTriangle(middle, startMinusIndex, static_cast<uint16_t>(u + 1));
    } else {
      output.addTriangle(startPlusIndex, startMinusIndex, u);
      output.addTriangle(startMinusIndex, u, static_cast<uint16_t>(u + 1));
    }
    endPlus = endPlusCorner;
    endMinus = endMinusCorner;
    previousNormal = m;
    previousLengths = squaredLength(p, q);
    endPlusIndex = u;
    endMinusIndex = static_cast<uint16_t>(u + 1);
    shared = shareEnd;
    ++quads;
    i = next;
    n = nextStart;
    m = nextEnd;
  }
  return quads;
}

// The joint where a closed line returns to its start: between the last drawn
// segment (last -> last + 1) and the first (first -> first + 1), at the
// line's first point. The corners are added again, at the same positions as
// those of the two quads, so the joint does not depend on which batch holds
// them.
void emitClosingJoint(const Polyline& points, size_t from, size_t to, size_t first, size_t last,
                      TessellationData& output, const uint32_t* color, float r, int lineJoin, float miterLimit,
                      double& tipScale) {
  const Point2D corner = position(points[first]);
  Point2D unused;
  Point2D n0;
  Point2D n1;
  segmentNormals(points, from, to, last, r, unused, n0);
  segmentNormals(points, from, to, first, r, n1, unused);
  JointShape shape;
  shapeJoint(shape, corner, n0, n1, joinAt(points[first], lineJoin), miterLimit, r);
  tipScale = std::max(tipScale, shape.tipScale);
  output.reserveBatchVertices(5 + shape.extraVertices());
  uint16_t cornerIndex = output.addVertex(corner.x, corner.y, color);
  uint16_t endPlus = output.addVertex(corner.x + n0.x, corner.y + n0.y, color);
  uint16_t endMinus = output.addVertex(corner.x - n0.x, corner.y - n0.y, color);
  uint16_t startPlus = output.addVertex(corner.x + n1.x, corner.y + n1.y, color);
  uint16_t startMinus = output.addVertex(corner.x - n1.x, corner.y - n1.y, color);
  emitJoint(output, shape, corner, r, points[first].z == PathSegment::CURVE_POINT_Z, false, cornerIndex, endPlus,
            endMinus, startPlus, startMinus, color);
}

}  // namespace

float Tessellator::tessellateStroke(const Polylines& polylines, TessellationData& output, int lineCap, int lineJoin,
                                    const uint32_t* color, float width, float miterLimit,
                                    const std::vector<bool>* closed, float curveDeviation) {
  if (!std::isfinite(width)) {
    VREK_LOG_ERROR("Tessellation Error: %s", "a stroke width that is not finite is not stroked");
    return 0;
  }
  if (!(width > 0)) return 0;
  const float r = width / 2;
  double tipScale = 0;
  output.beginCoat();
  uint32_t quads = 0;
  for (size_t index = 0; index < polylines.size(); ++index) {
    const SPPolyline& polyline = polylines[index];
    if (!polyline || polyline->size() < 2) continue;
    if (!isFinite(*polyline)) {
      VREK_LOG_ERROR("Tessellation Error: %s", "a line with a coordinate that is not finite is not stroked");
      continue;
    }
    const Polyline& points = *polyline;
    bool isClosed = closed != nullptr && index < closed->size() && (*closed)[index];
    // Each line runs from its first point, or a separator point, to the
    // point before the next separator. The stretch before the first
    // separator only holds the current point from before the lines, which
    // nothing connects to, so it has no segment to draw.
    for (size_t from = 0; from < points.size();) {
      size_t to = from + 1;
      while (to < points.size() && points[to].z != LINE_SEPARATOR_Z) ++to;
      size_t firstDrawn = NONE;
      size_t lastDrawn = NONE;
      for (size_t i = from; i + 1 < to; ++i) {
        if (samePosition(points[i], points[i + 1])) continue;
        if (firstDrawn == NONE) firstDrawn = i;
        lastDrawn = i;
      }
      if (firstDrawn != NONE) {
        // A closed sub-path is one line from its first point back to it;
        // one split by separators is a set of open lines.
        const bool joinsItself = isClosed && from == 0 && to == points.size() && firstDrawn != lastDrawn;
        // Points before the first drawn segment coincide with its start, and
        // points after the last one with its end: the caps sit on the line's
        // real ends, turned the way the line leaves them.
        // The caps are square to the line's direction at its ends, a
        // curve's tangent where a curve ends it.
        if (!joinsItself) {
          Point2D startNormal;
          Point2D unused;
          segmentNormals(points, from, to, firstDrawn, r, startNormal, unused);
          // Turned back: the cap points against the line's direction.
          emitRoundFan(output, behind(points[firstDrawn], Point2D(-startNormal.x, -startNormal.y)),
                       position(points[firstDrawn]), lineCap, color, width);
        }
        quads += emitQuads(points, from, to, output, color, r, lineJoin, miterLimit, curveDeviation, tipScale);
        if (joinsItself) {
          emitClosingJoint(points, from, to, firstDrawn, lastDrawn, output, color, r, lineJoin, miterLimit,
                           tipScale);
        } else {
          Point2D unused;
          Point2D endNormal;
          segmentNormals(points, from, to, lastDrawn, r, unused, endNormal);
          emitRoundFan(output, behind(points[lastDrawn + 1], endNormal), position(points[lastDrawn + 1]), lineCap,
                       color, width);
        }
      }
      from = to;
    }
  }
  if (quads > 1) output.markCoatOverlapping();
  // A square cap's outer corners lie r * sqrt(2) from the line's end.
  if (lineCap == LINE_CAP_SQUARE) tipScale = std::max(tipScale, 1.0);
  return std::max(r, static_cast<float>(r * std::sqrt(2 * tipScale)));
}

void Tessellator::emitRoundFan(TessellationData& output, const Point2D& a, const Point2D& b, int lineCap,
                               const uint32_t* color, float width) {
  if (lineCap == LINE_CAP_SQUARE) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return;
    const float r = width / 2;
    // Along the line (u) and across it (n), each half the width long.
    const Point2D u(dx / length * r, dy / length * r);
    const Point2D n(u.y, -u.x);
    output.reserveBatchVertices(4);
    uint16_t first = output.addVertex(b.x + n.x, b.y + n.y, color);
    output.addVertex(b.x - n.x, b.y - n.y, color);
    output.addVertex(b.x + u.x + n.x, b.y + u.y + n.y, color);
    output.addVertex(b.x + u.x - n.x, b.y + u.y - n.y, color);
    output.addTriangle(first, first + 1, first + 2);
    output.addTriangle(first + 1, first + 2, first + 3);
    return;
  }
  if (lineCap != LINE_CAP_ROUND) return;
  const float r = width / 2;
  const float start = static_cast<float>(static_cast<double>(atan2f(b.y - a.y, b.x - a.x)) - M_PI / 2);
  output.reserveBatchVertices(ROUND_CAP_SEGMENTS + 2);
  uint16_t centre = output.addVertex(b.x, b.y, color);
  uint16_t previous = output.addVertex(b.x + r * cosf(start), b.y + r * sinf(start), color);
  for (int i = 1; i <= ROUND_CAP_SEGMENTS; ++i) {
    float angle = static_cast<float>(start + i * M_PI / ROUND_CAP_SEGMENTS);
    uint16_t vertex = output.addVertex(b.x + r * cosf(angle), b.y + r * sinf(angle), color);
    output.addTriangle(centre, previous, vertex);
    previous = vertex;
  }
}

}  // namespace path
}  // namespace tarvo

// The stroke side of Tessellator.
#include <cmath>

#include "tarvo/Log.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace path {
namespace {

const size_t NONE = static_cast<size_t>(-1);

bool samePosition(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y; }

Point2D position(const Point3D& point) { return Point2D(point.x, point.y); }

// Appends the quads of the line points[from .. to) and the joints between
// consecutive ones; answers the number of quads.
uint32_t emitQuads(const Polyline& points, size_t from, size_t to, TessellationData& output, const uint32_t* color,
                   float r) {
  uint32_t quads = 0;
  // The end corners of the previous quad, which the next joint bridges from.
  Point2D endPlus;
  Point2D endMinus;
  uint16_t endPlusIndex = 0;
  uint16_t endMinusIndex = 0;
  for (size_t i = from; i + 1 < to; ++i) {
    const Point3D& p = points[i];
    const Point3D& q = points[i + 1];
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    if (dx == 0 && dy == 0) continue;
    // hypot neither underflows for tiny segments nor overflows for huge
    // ones, so the normal stays finite.
    float length = std::hypot(dx, dy);
    float nx = dy / length * r;
    float ny = -dx / length * r;
    bool joint = quads > 0;
    if (output.reserveBatchVertices(joint ? 6 : 4) && joint) {
      endPlusIndex = output.addVertex(endPlus.x, endPlus.y, color);
      endMinusIndex = output.addVertex(endMinus.x, endMinus.y, color);
    }
    uint16_t u = output.addVertex(p.x + nx, p.y + ny, color);
    output.addVertex(p.x - nx, p.y - ny, color);
    output.addVertex(q.x + nx, q.y + ny, color);
    output.addVertex(q.x - nx, q.y - ny, color);
    if (joint) {
      output.addTriangle(endPlusIndex, endMinusIndex, u);
      output.addTriangle(endMinusIndex, u, u + 1);
    }
    output.addTriangle(u, u + 1, u + 2);
    output.addTriangle(u + 1, u + 2, u + 3);
    endPlus = Point2D(q.x + nx, q.y + ny);
    endMinus = Point2D(q.x - nx, q.y - ny);
    endPlusIndex = static_cast<uint16_t>(u + 2);
    endMinusIndex = static_cast<uint16_t>(u + 3);
    ++quads;
  }
  return quads;
}

}  // namespace

void Tessellator::tessellateStroke(const Polylines& polylines, TessellationData& output, int lineCap,
                                   int /*lineJoin*/, const uint32_t* color, float width,
                                   const std::vector<bool>* closed) {
  if (!std::isfinite(width)) {
    VREK_LOG_ERROR("Tessellation Error: %s", "a stroke width that is not finite is not stroked");
    return;
  }
  if (!(width > 0)) return;
  const float r = width / 2;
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
        // Points before the first drawn segment coincide with its start, and
        // points after the last one with its end: the caps sit on the line's
        // real ends, turned the way the line leaves them.
        if (!(isClosed && from == 0)) {
          emitRoundFan(output, position(points[firstDrawn + 1]), position(points[firstDrawn]), lineCap, color, width);
        }
        quads += emitQuads(points, from, to, output, color, r);
        if (!(isClosed && to == points.size())) {
          emitRoundFan(output, position(points[lastDrawn]), position(points[lastDrawn + 1]), lineCap, color, width);
        }
      }
      from = to;
    }
  }
  if (quads > 1) output.markCoatOverlapping();
}

void Tessellator::emitRoundFan(TessellationData& output, const Point2D& a, const Point2D& b, int lineCap,
                               const uint32_t* color, float width) {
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

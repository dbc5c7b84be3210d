#include "tarvo/path/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "tarvo/Color4.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace path {
namespace {

// An arc sweeping at least this much (2 pi less 1e-4) is a full circle.
const double FULL_TURN = 6.2830853071821124;

// Numbers the paths of the block dump across the process.
int dumpedPathBlocks = 0;

bool boxesOverlap(const BoundingBox2D& a, const BoundingBox2D& b) {
  return a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;
}

// Whether any two of the boxes overlap with a positive area. Boxes sorted by
// their left edge only need comparing with those that start before they end.
bool anyOverlap(std::vector<const BoundingBox2D*>& boxes) {
  std::sort(boxes.begin(), boxes.end(),
            [](const BoundingBox2D* a, const BoundingBox2D* b) { return a->x < b->x; });
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size() && boxes[j]->x < boxes[i]->right; ++j) {
      if (boxesOverlap(*boxes[i], *boxes[j])) return true;
    }
  }
  return false;
}

// An edge of a closed polyline: its ends and its extent in x.
struct Edge {
  double ax, ay, bx, by;
  double left, right;
};

int orientation(double ax, double ay, double bx, double by, double cx, double cy) {
  const double cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// Whether the edges of the polylines, each closed, cross one another more
// than limit times (proper crossings; edges that meet at a shared point do
// not count). Edges sorted by their left end only need comparing with those
// that start before they end, and the count stops at limit + 1, so a path
// with many crossings is found quickly and one without pays for its
// neighbouring edges only.
bool crossingsExceed(const Polylines& lines, size_t limit) {
  std::vector<Edge> edges;
  for (const SPPolyline& polyline : lines) {
    const Polyline& line = *polyline;
    if (line.size() < 2) continue;
    for (size_t i = 0; i < line.size(); ++i) {
      const Point3D& a = line[i];
      const Point3D& b = line[(i + 1) % line.size()];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      edges.push_back(Edge{a.x, a.y, b.x, b.y, std::min<double>(a.x, b.x), std::max<double>(a.x, b.x)});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.left < b.left; });
  size_t crossings = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const double top = std::min(e.ay, e.by);
    const double bottom = std::max(e.ay, e.by);
    for (size_t j = i + 1; j < edges.size() && edges[j].left <= e.right; ++j) {
      const Edge& f = edges[j];
      if (std::max(f.ay, f.by) < top || std::min(f.ay, f.by) > bottom) continue;
      const int o1 = orientation(e.ax, e.ay, e.bx, e.by, f.ax, f.ay);
      const int o2 = orientation(e.ax, e.ay, e.bx, e.by, f.bx, f.by);
      const int o3 = orientation(f.ax, f.ay, f.bx, f.by, e.ax, e.ay);
      const int o4 = orientation(f.ax, f.ay, f.bx, f.by, e.bx, e.by);
      if (o1 * o2 < 0 && o3 * o4 < 0 && ++crossings > limit) return true;
    }
  }
  return false;
}

bool isQuickFillable(const Contour* contour) {
  int type = contour->getType();
  return !contour->getSegments().empty() &&
         (type == PathSegment::TYPE_RECT_CONTOUR || type == PathSegment::TYPE_ARC_CONTOUR);
}

// The one polyline of a fill that can enclose anything, when all others
// have at most one point; null when there is none or more than one.
const Polyline* singleFilledPolyline(const Polylines& lines) {
  const Polyline* single = nullptr;
  for (const SPPolyline& line : lines) {
    if (line->size() < 2) continue;
    if (single != nullptr) return nullptr;
    single = line.get();
  }
  return single;
}

// A CSS colour text as the 32-bit colour of a vertex (bytes R, G, B, A),
// premultiplied by its alpha as the renderer blends it. Text that is not a
// colour gives transparent black.
uint32_t vertexColorOf(const std::string& text) {
  Color4<unsigned char> color(0, 0, 0, 0);
  color.parseColor(text);
  return packPremultipliedVertexColor(color);
}

double clampUnit(double value) { return std::max(-1.0, std::min(1.0, value)); }

bool allFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// The linear part (a, b, c, d) of the matrix: (x, y) -> (a x + c y, b x + d y).
void linearPart(const TransformationMatrix& matrix, float axes[4]) {
  axes[0] = matrix.m[0];
  axes[1] = matrix.m[1];
  axes[2] = matrix.m[4];
  axes[3] = matrix.m[5];
}

// Whether the linear map is a rotation with a uniform scale, mirrored or
// not: it maps circles to circles.
bool isSimilarity(const float axes[4]) {
  const double a = axes[0], b = axes[1], c = axes[2], d = axes[3];
  const double slack = 1e-6 * (std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(d));
  return (std::fabs(a - d) <= slack && std::fabs(b + c) <= slack) ||
         (std::fabs(a + d) <= slack && std::fabs(b - c) <= slack);
}

// Whether the matrix mirrors (its determinant is negative). A translation
// with axis flips, a canvas's usual transform, answers from its diagonal
// without the general determinant.
bool mirrors(const TransformationMatrix& matrix) {
  if (matrix.isTranslationWithAxisFlips()) return matrix.m[0] * matrix.m[5] < 0;
  return matrix.determinant() < 0;
}

// The scale of a similarity: the length it gives a unit vector.
float uniformScale(const float axes[4]) { return std::hypot(axes[2], axes[3]); }

// The largest factor by which the linear map stretches a vector (its largest
// singular value).
double largestStretch(const float axes[4]) {
  const double a = axes[0], b = axes[1], c = axes[2], d = axes[3];
  const double sum = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
}

// The signed sweep of the canvas arc from start to end: a full turn when
// the angles are a turn or more apart in the arc's direction, else the
// angle from the start point to the end point going that way, in
// [0, 2 pi) (negative for anticlockwise arcs). Equal angles sweep nothing.
double canvasSweep(bool clockwise, double start, double end) {
  const double twoPi = 2 * M_PI;
  if (clockwise) {
    if (end - start >= twoPi) return twoPi;
    if (start > end) return twoPi - std::fmod(start - end, twoPi);
    return end - start;
  }
  if (start - end >= twoPi) return -twoPi;
  if (start < end) return -(twoPi - std::fmod(end - start, twoPi));
  return end - start;
}

// The canvas arcTo from p0 through the corner p1 towards p2: the first
// tangent point t0, the centre, the start angle and the signed sweep of the
// short arc. False when the points are on one line, where the canvas draws
// a straight line to p1.
struct ArcToGeometry {
  double t0x, t0y, cx, cy, a0, sweep;
  bool clockwise;
};

bool arcToGeometry(double p0x, double p0y, double x1, double y1, double x2, double y2, double radius,
                   ArcToGeometry& out) {
  double d0x = p0x - x1;
  double d0y = p0y - y1;
  double d1x = x2 - x1;
  double d1y = y2 - y1;
  double l0 = std::hypot(d0x, d0y);
  double l1 = std::hypot(d1x, d1y);
  double k = (d0x * d1x + d0y * d1y) / (l0 * l1);
  // With (x1, y1) between the others the tangent length would be about 0
  // and the arc a full circle of rounding.
  if (!(std::fabs(k - 1) >= 1e-6 && std::fabs(k + 1) >= 1e-6)) return false;
  double t = radius / std::tan(std::acos(clampUnit(k)) / 2);
  out.t0x = x1 + d0x * t / l0;
  out.t0y = y1 + d0y * t / l0;
  double t1x = x1 + d1x * t / l1;
  double t1y = y1 + d1y * t / l1;
  double nx = d0y;
  double ny = -d0x;
  double ln = std::hypot(nx, ny);
  if ((nx * d1x + ny * d1y) / (l1 * ln) < 0) {
    nx = -nx;
    ny = -ny;
  }
  out.cx = out.t0x + nx * radius / ln;
  out.cy = out.t0y + ny * radius / ln;
  double a0 = std::acos(clampUnit(-nx / ln));
  if (-ny < 0) a0 = 2 * M_PI - a0;
  double wx = t1x - out.cx;
  double wy = t1y - out.cy;
  double a1 = std::acos(clampUnit(wx / std::hypot(wx, wy)));
  if (wy < 0) a1 = 2 * M_PI - a1;
  out.a0 = a0;
  out.clockwise = !(a0 > a1 && a0 - a1 < M_PI) && !(a0 < a1 && a1 - a0 > M_PI);
  out.sweep = util::MathUtils::sweepAngle(!out.clockwise, a0, a1);
  return true;
}

bool sameMiterLimit(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

Path::Path()
    : contourPoolUsed(0),
      currentContour(nullptr),
      strokeMiterLimit(Tessellator::DEFAULT_MITER_LIMIT),
      strokeReach(0),
      strokeAxes{1, 0, 0, 1},
      complex(false),
      orientation(ORIENTATION_NONE),
      fillDirty(true),
      strokeDirty(true),
      polylinesDirty(true),
      penAfterFullTurn(false),
      tolerance(DEFAULT_TOLERANCE),
      flatteningScale(1.0f) {
  contours.reserve(100);
  contourPool.reserve(100);
  closedContours.reserve(100);
  newContour();
}

Path::Path(const Path& other)
    : Contour(),
      contourPoolUsed(0),
      currentContour(nullptr),
      closedContours(other.closedContours),
      matrix(other.matrix),
      strokeMiterLimit(other.strokeMiterLimit),
      strokeReach(other.strokeReach),
      strokeAxes{other.strokeAxes[0], other.strokeAxes[1], other.strokeAxes[2], other.strokeAxes[3]},
      complex(other.complex),
      orientation(other.orientation),
      fillDirty(other.fillDirty),
      strokeDirty(other.strokeDirty),
      polylinesDirty(other.polylinesDirty),
      penAfterFullTurn(other.penAfterFullTurn),
      tolerance(other.tolerance),
      flatteningScale(other.flatteningScale) {
  contours.reserve(other.contours.size());
  contourPool.reserve(other.contours.size());
  for (const Contour* contour : other.contours) {
    SPContour copy = std::make_shared<Contour>(*contour);
    contourPool.push_back(copy);
    contours.push_back(copy.get());
    if (contour == other.currentContour) currentContour = copy.get();
  }
  contourPoolUsed = contourPool.size();
  if (currentContour == nullptr) newContour();
  if (other.fillTessellation && !other.fillDirty) {
    fillTessellation = std::make_shared<TessellationData>(*other.fillTessellation);
  }
  if (other.strokeTessellation && !other.strokeDirty) {
    strokeTessellation = std::make_shared<TessellationData>(*other.strokeTessellation);
  }
  if (other.polylines && !other.polylinesDirty) {
    polylines = std::make_shared<Polylines>();
    polylines->reserve(other.polylines->size());
    polylinePool.reserve(other.polylines->size());
    for (const SPPolyline& polyline : *other.polylines) {
      polylinePool.push_back(std::make_shared<Polyline>(*polyline));
      polylines->push_back(polylinePool.back());
    }
  }
}

Path::~Path() = default;

void Path::setDirty() {
  fillDirty = true;
  strokeDirty = true;
  polylinesDirty = true;
}

void Path::newContour() {
  Contour* contour;
  if (contourPoolUsed < contourPool.size()) {
    contour = contourPool[contourPoolUsed].get();
    contour->reset();
  } else {
    contourPool.push_back(std::make_shared<Contour>());
    contour = contourPool.back().get();
  }
  ++contourPoolUsed;
  penAfterFullTurn = false;
  if (currentContour != nullptr) {
    float point[2];
    currentContour->getCurrentPoint(point);
    contour->setCurrentPoint(Point2D(point[0], point[1]));
  }
  currentContour = contour;
  contours.push_back(currentContour);
  closedContours.push_back(false);
}

void Path::startAtPenAfterFullTurn() {
  Contour* contour = current();
  if (!penAfterFullTurn || contour->hasCurrentPoint()) return;
  float point[2];
  contour->getCurrentPoint(point);
  contour->moveTo(point[0], point[1]);
}

void Path::mapPoint(float& x, float& y) const {
  if (matrix) matrix->mapPoint(&x, &y, x, y);
}

void Path::markClosed() {
  if (!currentContour->getSegments().empty()) closedContours.back() = true;
}

void Path::setMatrix(const SPTransformationMatrix& newMatrix) { matrix = newMatrix; }

void Path::setQuality(float newTolerance) {
  if (!(newTolerance > 0) || !std::isfinite(newTolerance)) return;
  if (newTolerance != tolerance) tolerance = newTolerance;
}

void Path::setFlatteningScale(float scale) {
  const float clamped = std::isnan(scale) ? 1.0f : std::max(MIN_FLATTENING_SCALE, std::min(scale, MAX_FLATTENING_SCALE));
  if (clamped == flatteningScale) return;
  flatteningScale = clamped;
  setDirty();
}

void Path::beginPath() {
  setDirty();
  contours.clear();
  closedContours.clear();
  contourPoolUsed = 0;
  complex = false;
  orientation = ORIENTATION_NONE;
  currentContour = nullptr;
  newContour();
}

void Path::moveTo(float x, float y) {
  if (!allFinite({x, y})) return;
  setDirty();
  if (!current()->getSegments().empty()) newContour();
  mapPoint(x, y);
  current()->moveTo(x, y);
}

void Path::lineTo(float x, float y) {
  if (!allFinite({x, y})) return;
  setDirty();
  complex = true;
  mapPoint(x, y);
  startAtPenAfterFullTurn();
  current()->lineTo(x, y);
  current()->setType(TYPE_CONTOUR);
}

void Path::quadraticCurveTo(float cpx, float cpy, float x, float y) {
  if (!allFinite({cpx, cpy, x, y})) return;
  setDirty();
  complex = true;
  mapPoint(cpx, cpy);
  mapPoint(x, y);
  current()->quadraticCurveTo(cpx, cpy, x, y);
  current()->setType(TYPE_CONTOUR);
}

void Path::bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  if (!allFinite({cp1x, cp1y, cp2x, cp2y, x, y})) return;
  setDirty();
  complex = true;
  mapPoint(cp1x, cp1y);
  mapPoint(cp2x, cp2y);
  mapPoint(x, y);
  current()->bezierCurveTo(cp1x, cp1y, cp2x, cp2y, x, y);
  current()->setType(TYPE_CONTOUR);
}

void Path::closePath() {
  setDirty();
  current()->closePath();
  markClosed();
  newContour();
}

void Path::arc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  if (!allFinite({x, y, radius, startAngle, endAngle})) return;
  setDirty();
  float cx = x;
  float cy = y;
  mapPoint(cx, cy);
  double sweep = canvasSweep(clockwise, startAngle, endAngle);
  if (sweep == 0 || radius == 0) {
    // A point: the line to it, or the start of a sub-path there, and no arc.
    float px = x + radius * std::cos(startAngle);
    float py = y + radius * std::sin(startAngle);
    mapPoint(px, py);
    Contour* contour = current();
    if (contour->hasCurrentPoint() || !contour->getSegments().empty()) {
      complex = true;
      contour->lineTo(px, py);
      contour->setType(TYPE_CONTOUR);
    } else {
      contour->moveTo(px, py);
    }
    return;
  }
  float axes[4] = {1, 0, 0, 1};
  bool mirrored = false;
  if (matrix) {
    linearPart(*matrix, axes);
    mirrored = mirrors(*matrix);
  }
  bool circular = isSimilarity(axes);
  size_t segmentsBefore = current()->getSegments().size();
  if (circular) {
    if (matrix) {
      // A circle stays a circle: its angles and radius are taken in device
      // space; a mirroring transform reverses the direction.
      float sx = x + radius * std::cos(startAngle);
      float sy = y + radius * std::sin(startAngle);
      mapPoint(sx, sy);
      startAngle = std::atan2(sy - cy, sx - cx);
      if (mirrored) {
        clockwise = !clockwise;
        sweep = -sweep;
      }
      radius = std::hypot(sx - cx, sy - cy);
    }
    current()->arc(clockwise, cx, cy, radius, startAngle, static_cast<float>(sweep));
  } else {
    // Any other transform makes an ellipse of the circle: the arc keeps its
    // angles and radius and draws through the transform's linear part.
    current()->arc(clockwise, cx, cy, radius, startAngle, static_cast<float>(sweep), axes);
  }
  // The contour refuses arcs that are not finite; nothing changed then.
  if (current()->getSegments().size() == segmentsBefore) return;
  if (!complex) {
    const bool turnsClockwise = clockwise != (!circular && mirrored);
    int arcOrientation = turnsClockwise ? ORIENTATION_CLOCKWISE : ORIENTATION_ANTICLOCKWISE;
    bool conflict = false;
    if (orientation == ORIENTATION_NONE) {
      orientation = arcOrientation;
    } else if (orientation != arcOrientation) {
      complex = true;
      conflict = true;
    }
    if (segmentsBefore > 0) {
      complex = true;
    } else if (std::fabs(sweep) >= FULL_TURN && !conflict) {
      current()->setType(TYPE_ARC_CONTOUR);
      newContour();
      penAfterFullTurn = true;
    }
  }
  current()->setType(complex ? TYPE_CONTOUR : TYPE_ARC_CONTOUR);
}

void Path::arcTo(float x1, float y1, float x2, float y2, float radius) {
  if (!allFinite({x1, y1, x2, y2, radius})) return;
  setDirty();
  complex = true;
  float axes[4] = {1, 0, 0, 1};
  if (matrix) linearPart(*matrix, axes);
  const float ux1 = x1;
  const float uy1 = y1;
  const float ux2 = x2;
  const float uy2 = y2;
  const float userRadius = radius;
  mapPoint(x1, y1);
  mapPoint(x2, y2);
  const bool circular = isSimilarity(axes);
  if (matrix && circular) {
    float ox = 0;
    float oy = 0;
    float rx = radius;
    float ry = 0;
    mapPoint(ox, oy);
    mapPoint(rx, ry);
    radius = std::hypot(rx - ox, ry - oy);
  }
  startAtPenAfterFullTurn();
  Contour* contour = current();
  if (!contour->hasCurrentPoint()) {
    contour->moveTo(x1, y1);
    return;
  }
  float p0[2];
  contour->getCurrentPoint(p0);
  if ((p0[0] == x1 && p0[1] == y1) || (x1 == x2 && y1 == y2) || radius <= 0) {
    contour->lineTo(x1, y1);
    return;
  }
  ArcToGeometry arc;
  if (circular) {
    if (!arcToGeometry(p0[0], p0[1], x1, y1, x2, y2, radius, arc)) {
      contour->lineTo(x1, y1);
      return;
    }
    contour->lineTo(static_cast<float>(arc.t0x), static_cast<float>(arc.t0y));
    contour->arc(arc.clockwise, static_cast<float>(arc.cx), static_cast<float>(arc.cy), radius,
                 static_cast<float>(arc.a0), static_cast<float>(arc.sweep));
  } else {
    // The corner is rounded in user space, where the arc is a circle, and
    // drawn through the transform: the current point is taken back there.
    const TransformationMatrix inverse = matrix->inverse();
    float u0x = 0;
    float u0y = 0;
    inverse.mapPoint(&u0x, &u0y, p0[0], p0[1]);
    if (!arcToGeometry(u0x, u0y, ux1, uy1, ux2, uy2, userRadius, arc)) {
      contour->lineTo(x1, y1);
      return;
    }
    float t0x = static_cast<float>(arc.t0x);
    float t0y = static_cast<float>(arc.t0y);
    float cx = static_cast<float>(arc.cx);
    float cy = static_cast<float>(arc.cy);
    mapPoint(t0x, t0y);
    mapPoint(cx, cy);
    contour->lineTo(t0x, t0y);
    contour->arc(arc.clockwise, cx, cy, userRadius, static_cast<float>(arc.a0), static_cast<float>(arc.sweep),
                 axes);
  }
  contour->setType(TYPE_CONTOUR);
}

void Path::rect(float x, float y, float width, float height) {
  if (!allFinite({x, y, width, height})) return;
  setDirty();
  if (!current()->getSegments().empty()) newContour();
  Point2D corners[4] = {Point2D(x, y), Point2D(x + width, y), Point2D(x + width, y + height),
                        Point2D(x, y + height)};
  if (matrix) matrix->mapPoints(corners, 4);
  current()->rect(corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x, corners[2].y,
                  corners[3].x, corners[3].y);
  closedContours.back() = true;
  if (!complex) {
    int rectOrientation = current()->getOrientation();
    if (orientation == ORIENTATION_NONE) {
      orientation = rectOrientation;
    } else if (orientation != rectOrientation) {
      complex = true;
    }
  }
}

void Path::addLines(std::vector<Point3D>& points) {
  setDirty();
  if (matrix) matrix->mapPoints(points.data(), static_cast<int>(points.size()));
  current()->addLineStrip(points);
}

void Path::addLineStrip(std::vector<Point3D>& points) { addLines(points); }

const SPPolylines& Path::getPolylines() {
  if (polylines && !polylinesDirty) return polylines;
  if (!polylines) polylines = std::make_shared<Polylines>();
  // Polyline i is always pooled polyline i: the list keeps the entries it
  // has (no reference counts change) and only grows or shrinks at its end.
  Polylines& list = *polylines;
  const size_t count = contours.size();
  if (list.size() > count) list.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (i == polylinePool.size()) {
      polylinePool.push_back(std::make_shared<Polyline>());
      polylinePool.back()->reserve(100);
    }
    if (i == list.size()) list.push_back(polylinePool[i]);
    Polyline& polyline = *polylinePool[i];
    polyline.clear();
    contours[i]->flatten(polyline, tolerance / flatteningScale);
  }
  polylinesDirty = false;
  return polylines;
}

namespace {

// Whether a point inside a flattened curve (marked CURVE_POINT_Z) turns the
// line by more than the angle whose cosine is cosLimit (an angle in
// (0, pi]). No square root: the sign of the dot product and its square
// against cosLimit^2 times the squared lengths decide.
bool curveTurnsBeyond(const Polyline& line, double cosLimit) {
  const double cos2 = cosLimit * cosLimit;
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i].z != PathSegment::CURVE_POINT_Z) continue;
    const double ax = static_cast<double>(line[i].x) - line[i - 1].x;
    const double ay = static_cast<double>(line[i].y) - line[i - 1].y;
    const double bx = static_cast<double>(line[i + 1].x) - line[i].x;
    const double by = static_cast<double>(line[i + 1].y) - line[i].y;
    const double lengths = (ax * ax + ay * ay) * (bx * bx + by * by);
    if (!(lengths > 0)) continue;
    const double dot = ax * bx + ay * by;
    // dot < cosLimit * sqrt(lengths).
    const bool beyond = cosLimit >= 0 ? dot < 0 || dot * dot < cos2 * lengths : dot < 0 && dot * dot > cos2 * lengths;
    if (beyond) return true;
  }
  return false;
}

}  // namespace

bool Path::getFilledEllipse(float centre[2], float axes[4]) const {
  const ArcSegment* arc = nullptr;
  for (const Contour* contour : contours) {
    const std::vector<PathSegment*>& segments = contour->getSegments();
    if (segments.empty()) continue;
    if (arc != nullptr || segments.front()->getType() != TYPE_ARC) return false;
    arc = static_cast<const ArcSegment*>(segments.front());
    const Point3D& start = arc->getStartPoint();
    for (size_t i = 1; i < segments.size(); ++i) {
      // Only the closing line, from the arc's end back to its start, which
      // differ by the rounding of the angles' cosines and sines.
      const PathSegment* line = segments[i];
      if (line->getType() != TYPE_LINEAR) return false;
      const Point3D& from = line->getStartPoint();
      const Point3D& to = line->getEndPoint();
      const float closeEnough = 1e-3f;
      if (!(std::fabs(to.x - start.x) < closeEnough && std::fabs(to.y - start.y) < closeEnough &&
            std::fabs(from.x - start.x) < closeEnough && std::fabs(from.y - start.y) < closeEnough)) {
        return false;
      }
    }
  }
  if (arc == nullptr) return false;
  // A whole turn and no more: the sweep a canvas arc of a full circle
  // stores is 2 pi rounded to a float.
  const double turn = std::fabs(static_cast<double>(arc->getSweep()));
  if (!(turn >= 2 * M_PI - 1e-6 && turn <= 2 * M_PI + 1e-6)) return false;
  const float radius = arc->getRadius();
  float linear[4];
  arc->getAxes(linear);
  const Point3D& middle = arc->getCentre();
  centre[0] = middle.x;
  centre[1] = middle.y;
  for (int i = 0; i < 4; ++i) axes[i] = radius * linear[i];
  // The arc itself is finite; its radius times its axes may not be.
  return allFinite({centre[0], centre[1], axes[0], axes[1], axes[2], axes[3]});
}

float Path::flatteningDeviation() const { return tolerance / flatteningScale / TOLERANCE_PER_DEVIATION; }

const Polylines& Path::getStrokePolylines(float halfWidth) {
  const Polylines& lines = *getPolylines();
  const float scaledTolerance = tolerance / flatteningScale;
  const double limit = PathSegment::strokeChordTurn(flatteningDeviation(), halfWidth);
  if (!(limit > 0)) return lines;
  const double cosLimit = std::cos(limit);
  // Only the contours with a point that turns too much are flattened again
  // for the width; the others keep the fill's polylines.
  size_t first = 0;
  while (first < lines.size() && !curveTurnsBeyond(*lines[first], cosLimit)) ++first;
  if (first == lines.size()) return lines;
  strokePolylines.assign(lines.begin(), lines.end());
  for (size_t i = first; i < lines.size() && i < contours.size(); ++i) {
    if (i > first && !curveTurnsBeyond(*lines[i], cosLimit)) continue;
    while (strokePolylinePool.size() <= i) strokePolylinePool.push_back(std::make_shared<Polyline>());
    Polyline& polyline = *strokePolylinePool[i];
    polyline.clear();
    contours[i]->flatten(polyline, scaledTolerance, halfWidth);
    strokePolylines[i] = strokePolylinePool[i];
  }
  return strokePolylines;
}

const std::vector<bool>& Path::closedPolylines() {
  const Polylines& lines = *getPolylines();
  closedScratch.assign(lines.size(), false);
  for (size_t i = 0; i < lines.size() && i < closedContours.size(); ++i) {
    const Polyline& line = *lines[i];
    closedScratch[i] = closedContours[i] && line.size() > 2 && line.front().x == line.back().x &&
                       line.front().y == line.back().y;
  }
  return closedScratch;
}

bool Path::fillExceedsTessellationBudget() {
  const Polylines& lines = *getPolylines();
  size_t points = 0;
  for (const SPPolyline& line : lines) points += line->size();
  if (points <= MAX_TESSELLATED_FILL_POINTS) return false;
  if (points > MAX_COUNTED_FILL_POINTS) return true;
  if (!complex) {
    boxScratch.clear();
    for (const Contour* contour : contours) {
      if (isQuickFillable(contour)) boxScratch.push_back(&contour->getBoundingBox());
    }
    const bool overlap = boxScratch.size() > 1 && anyOverlap(boxScratch);
    boxScratch.clear();
    if (!overlap) return false;
  }
  return crossingsExceed(lines, MAX_TESSELLATED_FILL_CROSSINGS);
}

bool Path::fillQuick(TessellationData& data, const uint32_t* color) {
  const Polylines& lines = *getPolylines();
  // One contour overlaps nothing: its box is not even measured.
  size_t quickFillable = 0;
  for (const Contour* contour : contours) quickFillable += isQuickFillable(contour) ? 1 : 0;
  if (quickFillable > 1) {
    boxScratch.clear();
    for (const Contour* contour : contours) {
      if (isQuickFillable(contour)) boxScratch.push_back(&contour->getBoundingBox());
    }
    const bool overlap = anyOverlap(boxScratch);
    boxScratch.clear();
    if (overlap) return false;
  }
  data.beginCoat();
  for (size_t i = 0; i < contours.size(); ++i) {
    if (!isQuickFillable(contours[i])) continue;
    if (contours[i]->getType() == TYPE_RECT_CONTOUR) {
      Tessellator::fillQuad(*lines[i], data, color);
    } else if (!Tessellator::fillConvexFan(*lines[i], data, color)) {
      return false;
    }
  }
  return true;
}

SPTessellationData& Path::getFillTessellation(const uint32_t* color) {
  if (fillTessellation && !fillDirty) {
    fillTessellation->setChanged(false);
    fillTessellation->setColor(color);
    return fillTessellation;
  }
  if (fillTessellation) {
    fillTessellation->clear();
  } else {
    fillTessellation = std::make_shared<TessellationData>();
  }
  const Polylines& lines = *getPolylines();
  if (complex) {
    const Polyline* single = singleFilledPolyline(lines);
    fillTessellation->beginCoat();
    if (single == nullptr || !Tessellator::fillStarShaped(*single, *fillTessellation, color)) {
      fillTessellation->clear();
      Tessellator::getInstance().tessellateFill(lines, *fillTessellation, color);
    }
  } else if (!fillQuick(*fillTessellation, color)) {
    // The same contours as the quick fills take, with their overlaps merged.
    fillTessellation->clear();
    polylineScratch.clear();
    for (size_t i = 0; i < contours.size(); ++i) {
      if (isQuickFillable(contours[i])) polylineScratch.push_back(lines[i]);
    }
    Tessellator::getInstance().tessellateFill(polylineScratch, *fillTessellation, color);
    polylineScratch.clear();
  }
  fillDirty = false;
  return fillTessellation;
}

SPTessellationData& Path::getStrokeTessellation(int lineCap, int lineJoin, const uint32_t* color, float width,
                                                float miterLimit) {
  static const float IDENTITY[4] = {1, 0, 0, 1};
  if (reuseStroke(IDENTITY, lineCap, lineJoin, color, width, miterLimit)) return strokeTessellation;
  const std::vector<bool>& closed = closedPolylines();
  strokeReach = Tessellator::getInstance().tessellateStroke(getStrokePolylines(width / 2), *strokeTessellation, lineCap,
                                                            lineJoin, color, width, miterLimit, &closed,
                                                            flatteningDeviation());
  keepStrokeKey(IDENTITY, lineCap, lineJoin, width, miterLimit);
  return strokeTessellation;
}

bool Path::reuseStroke(const float axes[4], int lineCap, int lineJoin, const uint32_t* color, float width,
                       float miterLimit) {
  if (strokeTessellation && !strokeDirty && std::equal(strokeAxes, strokeAxes + 4, axes) &&
      strokeTessellation->getStrokeWidth() == width && strokeTessellation->getLineCap() == lineCap &&
      strokeTessellation->getLineJoin() == lineJoin &&
      (lineJoin != Tessellator::LINE_JOIN_MITER || sameMiterLimit(strokeMiterLimit, miterLimit))) {
    strokeTessellation->setChanged(false);
    strokeTessellation->setColor(color);
    return true;
  }
  if (strokeTessellation) {
    strokeTessellation->clear();
  } else {
    strokeTessellation = std::make_shared<TessellationData>();
  }
  return false;
}

void Path::keepStrokeKey(const float axes[4], int lineCap, int lineJoin, float width, float miterLimit) {
  strokeTessellation->setStrokeKey(width, lineCap, lineJoin);
  strokeMiterLimit = miterLimit;
  std::copy(axes, axes + 4, strokeAxes);
  strokeDirty = false;
}

SPTessellationData& Path::getTransformedStrokeTessellation(int lineCap, int lineJoin, const uint32_t* color,
                                                           float width, float miterLimit) {
  float axes[4] = {1, 0, 0, 1};
  if (matrix) linearPart(*matrix, axes);
  if (isSimilarity(axes)) {
    return getStrokeTessellation(lineCap, lineJoin, color, width * uniformScale(axes), miterLimit);
  }
  if (reuseStroke(axes, lineCap, lineJoin, color, width, miterLimit)) return strokeTessellation;
  strokeReach = 0;
  const double det = static_cast<double>(axes[0]) * axes[3] - static_cast<double>(axes[1]) * axes[2];
  const double ia = axes[3] / det, ib = -axes[1] / det, ic = -axes[2] / det, id = axes[0] / det;
  if (std::isfinite(ia) && std::isfinite(ib) && std::isfinite(ic) && std::isfinite(id)) {
    // The line is widest on the screen along the axes' largest stretch.
    const Polylines& lines = getStrokePolylines(static_cast<float>(width / 2 * largestStretch(axes)));
    userPolylines.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == userPolylinePool.size()) userPolylinePool.push_back(std::make_shared<Polyline>());
      Polyline& user = *userPolylinePool[i];
      user.clear();
      user.reserve(lines[i]->size());
      for (const Point3D& point : *lines[i]) {
        user.push_back(Point3D(static_cast<float>(ia * point.x + ic * point.y),
                               static_cast<float>(ib * point.x + id * point.y), point.z));
      }
      userPolylines.push_back(userPolylinePool[i]);
    }
    const std::vector<bool>& closed = closedPolylines();
    // A corner that stands d beyond the round join in user space stands at
    // most d times the largest stretch beyond it on the screen.
    const float reach = Tessellator::getInstance().tessellateStroke(
        userPolylines, *strokeTessellation, lineCap, lineJoin, color, width, miterLimit, &closed,
        static_cast<float>(flatteningDeviation() / largestStretch(axes)));
    strokeTessellation->mapVertices(axes[0], axes[1], axes[2], axes[3]);
    strokeReach = static_cast<float>(reach * largestStretch(axes));
    userPolylines.clear();
  }
  keepStrokeKey(axes, lineCap, lineJoin, width, miterLimit);
  return strokeTessellation;
}

Rect Path::getTransformedStrokeBoundingBox(float width) const {
  float axes[4] = {1, 0, 0, 1};
  if (matrix) linearPart(*matrix, axes);
  if (isSimilarity(axes)) return getStrokeBoundingBox(width * uniformScale(axes));
  Rect box = getBoundingBox();
  float margin = static_cast<float>(width / 2 * largestStretch(axes));
  if (strokeTessellation && !strokeDirty && strokeTessellation->getStrokeWidth() == width &&
      std::equal(strokeAxes, strokeAxes + 4, axes)) {
    margin = std::max(margin, strokeReach);
  }
  return Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
}

Rect Path::getBoundingBox() const {
  BoundingBox2D box;
  bool found = false;
  for (const Contour* contour : contours) {
    if (contour->getSegments().empty()) continue;
    if (found) {
      box.unionRectangle(contour->getBoundingBox());
    } else {
      box = contour->getBoundingBox();
      found = true;
    }
  }
  if (!found) return Rect(0, 0, -1, -1);
  return Rect(box.x, box.y, box.width, box.height);
}

Rect Path::getStrokeBoundingBox(float width) const {
  Rect box = getBoundingBox();
  float margin = width / 2;
  if (strokeTessellation && !strokeDirty && strokeTessellation->getStrokeWidth() == width) {
    margin = std::max(margin, strokeReach);
  }
  return Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
}

void Path::tessellateInto(TessellationData& data) {
  Tessellator& tessellator = Tessellator::getInstance();
  const Polylines& lines = *getPolylines();
  if (!fillStyle.empty()) {
    uint32_t color = vertexColorOf(fillStyle);
    tessellator.tessellateFill(lines, data, &color);
  }
  if (!strokeStyle.empty()) {
    uint32_t color = vertexColorOf(strokeStyle);
    float width = lineWidth.empty() ? 1.0f : static_cast<float>(std::atof(lineWidth.c_str()));
    const std::vector<bool>& closed = closedPolylines();
    tessellator.tessellateStroke(getStrokePolylines(width / 2), data, Tessellator::LINE_CAP_BUTT,
                                 Tessellator::LINE_JOIN_MITER, &color, width, Tessellator::DEFAULT_MITER_LIMIT, &closed,
                                 flatteningDeviation());
  }
}

void Path::translate(float dx, float dy) {
  setDirty();
  for (Contour* contour : contours) contour->translate(dx, dy);
}

void Path::printPathBuilderScript() const {
  for (const Contour* contour : contours) contour->printPathBuilderScript();
}

void Path::printCanvasScript() const {
  std::puts("\n");
  if (!fillStyle.empty()) std::printf("ctx.fillStyle='%s';\n", fillStyle.c_str());
  if (!strokeStyle.empty()) std::printf("ctx.strokeStyle='%s';\n", strokeStyle.c_str());
  if (!lineWidth.empty()) std::printf("ctx.lineWidth='%s';\n", lineWidth.c_str());
  std::puts("ctx.beginPath();");
  for (const Contour* contour : contours) contour->printCanvasScript();
  std::puts("ctx.fill();");
  if (!strokeStyle.empty()) std::puts("ctx.stroke();");
  std::puts("\n");
}

void Path::printCanvasScriptBlock() const {
  std::printf("/// Path: %d\n", dumpedPathBlocks);
  std::puts("(function(p) {");
  std::puts("  var ctx= new Path();");
  std::puts("    ctx.beginPath();");
  for (const Contour* contour : contours) {
    if (!contour->getSegments().empty()) contour->printCanvasScriptBlock();
  }
  bool filled = !fillStyle.empty() && fillStyle != "none";
  bool stroked = !strokeStyle.empty() && strokeStyle != "none";
  if (filled) std::printf("ctx.fillStyle='%s';\n", fillStyle.c_str());
  if (stroked) {
    std::printf("ctx.strokeStyle='%s';\n", strokeStyle.c_str());
    if (!lineWidth.empty()) std::printf("ctx.lineWidth=%s;\n", lineWidth.c_str());
  }
  if (!filled && !stroked) std::fputs("       ////// ----> contorno sin fill ni stroke.", stdout);
  std::puts("  p.push( ctx );");
  std::puts("})(paths);");
  std::puts("\n");
  ++dumpedPathBlocks;
}

}  // namespace path
}  // namespace tarvo

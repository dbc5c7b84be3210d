/*
 * Builds a sub-path from segments and answers for its points, length and box. Drawing calls take
 * segments from the pools, append them through addSegment and store the new current point; the
 * segment list holds plain pointers, while the pools, or the clones in a copy, keep those objects
 * alive. Appending only marks the box and lengths as stale. Const queries measure them later into
 * mutable fields, so getPointAt has to call getLength before it reads the time table.
 */
#include "tarvo/path/Contour.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace tarvo {
namespace path {
namespace {

// getStartPoint and getEndPoint return references, so the answer for a contour without segments
// needs an object that outlives the call.
const Point3D ORIGIN;

// Numbers the contours of the path-builder dump across the process.
std::atomic<int> dumpedContours(0);

}  // namespace

Contour::Contour() : currentPointSet(false), currentPointStored(false), type(TYPE_CONTOUR) {
  segments.reserve(100);
  timeTable.reserve(100);
  rects.segments.reserve(20);
  lines.segments.reserve(100);
  arcs.segments.reserve(50);
  curves.segments.reserve(50);
  lineStrips.segments.reserve(5);
}

Contour::Contour(const Contour& other)
    : PathSegment(other),
      timeTable(other.timeTable),
      currentPoint(other.currentPoint),
      currentPointSet(other.currentPointSet),
      currentPointStored(other.currentPointStored),
      type(other.getType()) {
  segments.reserve(other.segments.size());
  clones.reserve(other.segments.size());
  // The clones are pushed directly because addSegment would mark the box and length copied from
  // other as stale. The clones list owns the copies; segments points to them in the same order.
  for (const PathSegment* segment : other.segments) {
    SPPathSegment copy = segment->clone();
    copy->setParent(this);
    segments.push_back(copy.get());
    clones.push_back(copy);
  }
}

Contour::~Contour() = default;

void Contour::reset() {
  type = TYPE_CONTOUR;
  segments.clear();
  timeTable.clear();
  currentPointSet = false;
  currentPointStored = false;
  // With no segments, an empty box and a length of 0 are the true answers, so both are marked
  // known and nothing needs measuring.
  boundingBox.setEmpty();
  boxKnown = true;
  length = 0;
  lengthKnown = true;
  // From here take hands out the same objects again from the first one, so a segment pointer kept
  // from before the reset will show a new shape.
  rects.used = 0;
  lines.used = 0;
  arcs.used = 0;
  curves.used = 0;
  lineStrips.used = 0;
}

void Contour::setCurrent(float x, float y) {
  currentPoint = Point2D(x, y);
  currentPointSet = true;
  currentPointStored = true;
}

void Contour::moveTo(float x, float y) { setCurrent(x, y); }

void Contour::lineTo(float x, float y) {
  if (currentPointSet) addSegment(take(lines, currentPoint.x, currentPoint.y, x, y));
  setCurrent(x, y);
}

void Contour::quadraticCurveTo(float cpx, float cpy, float x, float y) {
  Point2D from = currentPointStored ? currentPoint : Point2D(cpx, cpy);
  addSegment(take(curves, from.x, from.y, cpx, cpy, x, y));
  setCurrent(x, y);
}

void Contour::bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  Point2D from = currentPointStored ? currentPoint : Point2D(cp1x, cp1y);
  addSegment(take(curves, from.x, from.y, cp1x, cp1y, cp2x, cp2y, x, y));
  setCurrent(x, y);
}

void Contour::arc(bool clockwise, float centreX, float centreY, float radius, float startAngle, float sweep) {
  static const float IDENTITY[4] = {1, 0, 0, 1};
  arc(clockwise, centreX, centreY, radius, startAngle, sweep, IDENTITY);
}

void Contour::arc(bool clockwise, float centreX, float centreY, float radius, float startAngle, float sweep,
                  const float axes[4]) {
  if (!std::isfinite(centreX) || !std::isfinite(centreY) || !std::isfinite(radius) || !std::isfinite(startAngle) ||
      !std::isfinite(sweep)) {
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(axes[i])) return;
  }
  // The arc is taken first because the joining line has to end at its start point; the line is
  // still appended before the arc. The finite checks come earlier, so a refused arc uses up no
  // pooled segment and leaves the contour unchanged.
  ArcSegment* segment = take(arcs, centreX, centreY, radius, startAngle, sweep, clockwise, axes);
  if (!segments.empty() || currentPointSet) lineTo(segment->getStartPoint().x, segment->getStartPoint().y);
  addSegment(segment);
  setCurrent(segment->getEndPoint().x, segment->getEndPoint().y);
}

void Contour::rect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  setCurrent(x0, y0);
  addSegment(take(rects, x0, y0, x1, y1, x2, y2, x3, y3));
  type = TYPE_RECT_CONTOUR;
}

void Contour::addLineStrip(const std::vector<Point3D>& points) {
  if (points.empty()) return;
  if (!currentPointSet) setCurrent(points.front().x, points.front().y);
  addSegment(take(lineStrips, Point3D(currentPoint.x, currentPoint.y, 0), points));
  setCurrent(points.back().x, points.back().y);
}

void Contour::closePath() {
  if (segments.empty()) return;
  const Point3D& start = segments.front()->getStartPoint();
  // The comparison is exact, so an end that differs from the start only by rounding still gets a
  // tiny closing line.
  if (start.x != currentPoint.x || start.y != currentPoint.y) lineTo(start.x, start.y);
}

void Contour::addSegment(PathSegment* segment) {
  segment->setParent(this);
  segments.push_back(segment);
  boxKnown = false;
  lengthKnown = false;
}

// Each entry starts at the total length of the segments before it: lengths 3 and 1 give (0, 3) and
// (3, 1). Entries share their index with segments, which getPointAt relies on.
float Contour::measureLength() const {
  length = 0;
  timeTable.clear();
  for (const PathSegment* segment : segments) {
    const float segmentLength = segment->getLength();
    timeTable.push_back(PathTimeInfo{length, segmentLength});
    length += segmentLength;
  }
  lengthKnown = true;
  return length;
}

void Contour::getCurrentPoint(float out[2]) const {
  out[0] = currentPoint.x;
  out[1] = currentPoint.y;
}

void Contour::setCurrentPoint(const Point2D& point) {
  currentPoint = point;
  currentPointStored = true;
}

const Point3D& Contour::getEndPoint() const { return segments.empty() ? ORIGIN : segments.back()->getEndPoint(); }

const Point3D& Contour::getStartPoint() const {
  return segments.empty() ? ORIGIN : segments.front()->getStartPoint();
}

// A negative t counts back from the end, so -0.25 means 0.75. The binary search needs the entries
// ordered by start. With lengths 3 and 1, t = 0.5 is distance 2: entry 1 starts too late at 3,
// then entry 0 matches and its segment is asked for 2/3. A zero length asks for 0 instead of
// dividing by it.
void Contour::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  const float distance = t * getLength();  // the time table holds lengths
  size_t lo = 0;
  size_t hi = timeTable.size();
  while (lo < hi) {
    size_t probe = (lo + hi) / 2;
    const PathTimeInfo& info = timeTable[probe];
    if (info.start <= distance && distance <= info.start + info.duration) {
      segments[probe]->getPointAt(out, info.duration == 0 ? 0 : (distance - info.start) / info.duration);
      return;
    }
    if (distance < info.start) {
      hi = probe;
    } else {
      lo = probe + 1;
    }
  }
  const Point3D& end = getEndPoint();
  out[0] = end.x;
  out[1] = end.y;
}

void Contour::getPointAtLength(float out[2], float distance) const {
  if (distance < 0) distance += getLength();
  float walked = 0;
  // Both bounds count as inside, so a distance on a joint goes to the earlier segment: with
  // lengths 3 and 1, distance 3 is the end of the first.
  for (const PathSegment* segment : segments) {
    float segmentLength = segment->getLength();
    if (walked <= distance && distance <= walked + segmentLength) {
      segment->getPointAtLength(out, distance - walked);
      return;
    }
    walked += segmentLength;
  }
  out[0] = 0;
  out[1] = 0;
}

void Contour::flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth) const {
  if (segments.empty()) return;
  for (const PathSegment* segment : segments) segment->flatten(polyline, tolerance, halfWidth);
  polyline.push_back(segments.back()->getEndPoint());
}

void Contour::update() {
  boxKnown = false;
  lengthKnown = false;
}

void Contour::measureBox() const {
  // The segments' boxes in the order they were added.
  boundingBox.setEmpty();
  for (const PathSegment* segment : segments) boundingBox.unionRectangle(segment->getBoundingBox());
  boxKnown = true;
}

SPPathSegment Contour::clone() const { return std::make_shared<Contour>(*this); }

int Contour::getOrientation() const {
  return segments.empty() ? ORIENTATION_NONE : segments.front()->getOrientation();
}

// The box must be measured before the segments move; measured afterwards and then offset, it would
// be shifted twice. The shift is subtracted, so translate(10, 0) takes x 25 to 15. Lengths do not
// change, so the time table stays valid.
void Contour::translate(float dx, float dy) {
  // The box as it was, moved, not measured again from the moved segments.
  getBoundingBox();
  for (PathSegment* segment : segments) segment->translate(dx, dy);
  boundingBox.offset(-dx, -dy);
  currentPoint.x -= dx;
  currentPoint.y -= dy;
}

void Contour::printSegments(const char* indent) const {
  const Point3D& start = getStartPoint();
  std::printf("%sctx.moveTo(%f,%f);\n", indent, start.x, start.y);
  for (const PathSegment* segment : segments) segment->printCanvasScriptBlock();
}

void Contour::printPathBuilderScript() const {
  if (segments.empty()) {
    std::puts("\n\n// empty path!!!.\n");
    return;
  }
  // The atomic post-increment gives each dumped contour its own number, starting at 0; an empty
  // contour has returned above and takes none.
  int number = dumpedContours++;
  const Point3D& start = getStartPoint();
  std::printf("  var path%d= new ZIRP.Path();\n", number);
  std::printf("    path%d.beginPath(%f,%f)\n", number, start.x, start.y);
  for (const PathSegment* segment : segments) segment->printPathBuilderScript();
  std::puts("    .endPath();\n");
}

void Contour::printCanvasScript() const {
  if (segments.empty()) return;
  printSegments("");
}

void Contour::printCanvasScriptBlock() const {
  if (segments.empty()) return;
  printSegments("    ");
}

}  // namespace path
}  // namespace tarvo

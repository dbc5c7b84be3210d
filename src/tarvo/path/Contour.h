// One sub-path: an ordered list of segments with a current point.
//
// Path builds its geometry through the operations below, with every point
// already in device space. A contour is reused from frame to frame: reset
// empties it without freeing anything, and each segment kind has a pool that
// hands the same segment objects out again in the same order, so rebuilding
// the same shape allocates nothing once the pools are warm. A copied contour
// owns clones of the other's segments instead, and its pools start empty.
// The segment pointers stay valid while the contour lives.
//
// Current point: hasCurrentPoint tells whether a sub-path has started (moveTo,
// any segment); lineTo without one only moves. The stored point can also be
// set without starting a sub-path (setCurrentPoint); curves start from it
// then. Curves on a contour that holds no stored point (a new or reset one)
// start from their first control point.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "tarvo/path/ArcSegment.h"
#include "tarvo/path/BezierSegment.h"
#include "tarvo/path/LineStripSegment.h"
#include "tarvo/path/LinearSegment.h"
#include "tarvo/path/PathSegment.h"
#include "tarvo/path/RectSegment.h"

namespace tarvo {
namespace path {

class Contour;
typedef std::shared_ptr<Contour> SPContour;

class Contour : public PathSegment {
 public:
  // The share of the contour's length that one segment takes: fractions of
  // the contour from start to start + duration belong to it.
  struct PathTimeInfo {
    float start;
    float duration;
  };

  Contour();
  // Clones every segment of other and copies its time table, length, box,
  // type and current point; the pools start empty.
  Contour(const Contour& other);
  Contour& operator=(const Contour&) = delete;
  ~Contour() override;

  // Type 6, no segments, no current point, empty box, length 0. Pooled
  // segments stay allocated for reuse; the stored point's value is kept but
  // no longer used as a curve start.
  void reset();
  void moveTo(float x, float y);
  // Without a current point this only moves.
  void lineTo(float x, float y);
  void quadraticCurveTo(float cpx, float cpy, float x, float y);
  void bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);
  // Adds an arc of the given signed sweep, preceded by a line from the
  // current point to its start when the contour has a current point or
  // segments. An arc whose centre, radius, start angle or sweep is not
  // finite adds nothing.
  void arc(bool clockwise, float centreX, float centreY, float radius, float startAngle, float sweep);
  // The same arc seen through the linear map axes around its centre
  // (ArcSegment).
  void arc(bool clockwise, float centreX, float centreY, float radius, float startAngle, float sweep,
           const float axes[4]);
  // Adds a rectangle with these corners, makes (x0, y0) the current point
  // and the type 7.
  void rect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
  // Adds a line strip from the current point (z 0) through the given points;
  // without a current point the first given point is the start. The last
  // given point becomes the current point. An empty list adds nothing.
  void addLineStrip(const std::vector<Point3D>& points);
  // Adds a line back to the start of the first segment when the current
  // point differs from it; a contour without segments is left alone.
  void closePath();
  // Makes this contour the segment's parent and appends it. The contour does
  // not own it: the caller keeps it alive as long as the contour.
  void addSegment(PathSegment* segment);

  void getCurrentPoint(float out[2]) const;
  // Stores the point without starting a sub-path.
  void setCurrentPoint(const Point2D& point);
  bool hasCurrentPoint() const { return currentPointSet; }

  const std::vector<PathSegment*>& getSegments() const { return segments; }
  void setType(int newType) { type = newType; }

  // A contour without segments answers (0, 0, 0) for its end points.
  const Point3D& getEndPoint() const override;
  const Point3D& getStartPoint() const override;
  // Finds the segment that owns fraction t in the time table; without one,
  // the contour's end point.
  void getPointAt(float out[2], float t) const override;
  // A negative distance counts from the end; beyond the contour gives (0, 0).
  void getPointAtLength(float out[2], float distance) const override;
  // Appends every segment's points, then the last segment's end point, so
  // each joint appears once.
  void flatten(std::vector<Point3D>& polyline, float tolerance, float halfWidth = 0) const override;
  // The box, the length and the time table are measured again from the
  // segments when next asked for.
  void update() override;
  int getType() const override { return type; }
  SPPathSegment clone() const override;
  // That of the first segment; none without segments.
  int getOrientation() const override;
  // Moves every segment, the box and the current point by (-dx, -dy).
  void translate(float dx, float dy) override;
  void printPathBuilderScript() const override;
  void printCanvasScript() const override;
  void printCanvasScriptBlock() const override;

 protected:
  // Sums the segments' lengths into length and the time table.
  float measureLength() const override;
  // The union of the segments' boxes, measured when first asked for after
  // a segment was added.
  void measureBox() const override;

  template <class S>
  struct Pool {
    std::vector<std::shared_ptr<S>> segments;
    size_t used = 0;
  };

  // The next pooled segment of the kind, re-initialised with args, or a new
  // one added to the pool.
  template <class S, class... Args>
  static S* take(Pool<S>& pool, Args... args) {
    if (pool.segments.size() > pool.used) {
      pool.segments[pool.used]->set(args...);
    } else {
      pool.segments.push_back(std::make_shared<S>(args...));
    }
    return pool.segments[pool.used++].get();
  }

  void setCurrent(float x, float y);
  void printSegments(const char* indent) const;

  std::vector<PathSegment*> segments;
  // Valid while lengthKnown (measureLength).
  mutable std::vector<PathTimeInfo> timeTable;
  Point2D currentPoint;
  bool currentPointSet;
  // Whether currentPoint holds a point given since construction or reset.
  bool currentPointStored;
  int type;
  Pool<RectSegment> rects;
  Pool<LinearSegment> lines;
  Pool<ArcSegment> arcs;
  Pool<BezierSegment> curves;
  Pool<LineStripSegment> lineStrips;
  std::vector<SPPathSegment> clones;
};

}  // namespace path
}  // namespace tarvo

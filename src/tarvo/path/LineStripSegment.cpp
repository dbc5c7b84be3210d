/*
 * Keeps the start and the given points in one list, which the end points, flattening and moves all
 * work on.
 */
#include "tarvo/path/LineStripSegment.h"

namespace tarvo {
namespace path {

LineStripSegment::LineStripSegment(const Point3D& first, const std::vector<Point3D>& points) { set(first, points); }

// newPoints must not be this strip's own list, because that is cleared before newPoints is read.
void LineStripSegment::set(const Point3D& first, const std::vector<Point3D>& newPoints) {
  points.clear();
  points.reserve(newPoints.size() + 1);
  points.push_back(first);
  points.insert(points.end(), newPoints.begin(), newPoints.end());
}

void LineStripSegment::getPointAt(float*, float) const {}

void LineStripSegment::getPointAtLength(float*, float) const {}

void LineStripSegment::flatten(std::vector<Point3D>& polyline, float, float) const {
  // The first point is always stored, so end() - 1 is valid even when no points were given.
  polyline.insert(polyline.end(), points.begin(), points.end() - 1);
}

SPPathSegment LineStripSegment::clone() const { return std::make_shared<LineStripSegment>(*this); }

void LineStripSegment::translate(float dx, float dy) {
  for (Point3D& point : points) {
    point.x -= dx;
    point.y -= dy;
  }
}

}  // namespace path
}  // namespace tarvo

/*
 * Keeps the four corners of a rectangle and answers positions along its outline, its bounds and
 * its flattened points. Box, length and orientation are derived as soon as the corners are set, so
 * the base class's lazy measuring is never needed. Walking the sides relies on that box and length
 * being current.
 */
#include "tarvo/path/RectSegment.h"

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace path {

RectSegment::RectSegment(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  set(x0, y0, x1, y1, x2, y2, x3, y3);
}

void RectSegment::set(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  p0 = Point3D(x0, y0, 0);
  p1 = Point3D(x1, y1, 0);
  p2 = Point3D(x2, y2, 0);
  p3 = Point3D(x3, y3, 0);
  update();
}

void RectSegment::update() {
  float minX = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
  float minY = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
  float maxX = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
  float maxY = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
  boundingBox.x = minX;
  boundingBox.y = minY;
  boundingBox.right = maxX;
  boundingBox.bottom = maxY;
  boundingBox.width = maxX - minX;
  boundingBox.height = maxY - minY;
  length = 2 * boundingBox.width + 2 * boundingBox.height;
  // With p0 at (0, 0) and p1 at (10, 0) the flag is true; drawn leftwards from (10, 0) to (0, 0)
  // it is false.
  orientation = p0.y == p1.y ? p0.x < p1.x : p0.y < p1.y;
}

void RectSegment::getPointAt(float out[2], float t) const {
  if (t < 0) t += 1;
  out[0] = p0.x;
  out[1] = p0.y;
  if (!(length > 0)) return;
  float w = boundingBox.width / length;
  float h = boundingBox.height / length;
  // A 30 by 10 box has length 80, so the sides take 0.375, 0.125, 0.375 and 0.125 of t; t = 0.5
  // falls on side 1 with f = 1, which is p2.
  const Point3D* corners[] = {&p0, &p1, &p2, &p3, &p0};
  const float durations[] = {w, h, w, h};
  float sideStart = 0;
  for (int side = 0; side < 4; ++side) {
    float sideEnd = sideStart + durations[side];
    if (sideEnd >= t) {
      const Point3D& from = *corners[side];
      const Point3D& to = *corners[side + 1];
      // A side of a flat box has a share of 0, which must not become a divisor.
      if (durations[side] > 0) {
        float f = (t - sideStart) / durations[side];
        out[0] = from.x + f * (to.x - from.x);
        out[1] = from.y + f * (to.y - from.y);
      } else {
        out[0] = from.x;
        out[1] = from.y;
      }
      return;
    }
    sideStart = sideEnd;
  }
}

void RectSegment::getPointAtLength(float out[2], float distance) const {
  // fmod keeps the sign, so -20 on a length of 80 becomes -0.25, which getPointAt counts from the
  // end as 0.75.
  getPointAt(out, length > 0 ? std::fmod(distance, length) / length : 0);
}

void RectSegment::flatten(std::vector<Point3D>& polyline, float, float) const {
  polyline.push_back(p0);
  polyline.push_back(p1);
  polyline.push_back(p2);
  polyline.push_back(p3);
}

SPPathSegment RectSegment::clone() const { return std::make_shared<RectSegment>(*this); }

void RectSegment::translate(float dx, float dy) {
  for (Point3D* point : {&p0, &p1, &p2, &p3}) {
    point->x -= dx;
    point->y -= dy;
  }
  boundingBox.offset(-dx, -dy);
}

const Point3D& RectSegment::getCorner(int index) const {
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

}  // namespace path
}  // namespace tarvo

/*
 * Measures points, sizes and shapes in float arithmetic, building each bounding box from its
 * smallest and largest edges.
 */
#include "tarvo/Geometry.h"

#include <algorithm>
#include <cmath>

#include "tarvo/util/StringUtils.h"

namespace tarvo {

float Point2D::length() const { return std::sqrt(x * x + y * y); }

std::string Dimension2D::toString() const {
  return "(width = " + util::StringUtils::toString(width) + ", height = " + util::StringUtils::toString(height) + ")";
}

void Rect::unionRectangle(const Rect& other) {
  if (other.width <= 0 || other.height <= 0) return;
  if (width <= 0 || height <= 0) {
    *this = other;
    return;
  }
  // The four edges are taken before any member is written, since right and bottom still need the
  // old x, y, width and height. Joining (0, 0, 10, 10) with (5, 5, 10, 10) gives edges 0 and 15,
  // so a width of 15.
  float left = std::min(x, other.x);
  float top = std::min(y, other.y);
  float right = std::max(x + width, other.x + other.width);
  float bottom = std::max(y + height, other.y + other.height);
  x = left;
  y = top;
  width = right - left;
  height = bottom - top;
}

Rect Quad::boundingRect() const {
  float minX = corners[0].x, maxX = corners[0].x;
  float minY = corners[0].y, maxY = corners[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].x);
    maxX = std::max(maxX, corners[i].x);
    minY = std::min(minY, corners[i].y);
    maxY = std::max(maxY, corners[i].y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace tarvo

#include "tarvo/graphics/Gradient.h"

#include <cmath>

namespace tarvo {
namespace graphics {

namespace {

Rect circleSquare(const Point2D& center, float radius) {
  return Rect(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
}

}  // namespace

Gradient::Gradient() : radial(false), startRadius(0), endRadius(0) {}

Gradient::Gradient(const Point2D& start, const Point2D& end)
    : radial(false), startPoint(start), endPoint(end), startRadius(0), endRadius(0) {}

Gradient::Gradient(const Point2D& start, const Point2D& end, float startRadius, float endRadius)
    : radial(true), startPoint(start), endPoint(end), startRadius(startRadius), endRadius(endRadius) {}

void Gradient::addColorStop(float offset, const Color4<float>& color) { colorStops.push_back({offset, color}); }

Rect Gradient::getBounds() const {
  if (radial) {
    Rect bounds = circleSquare(startPoint, startRadius);
    bounds.unionRectangle(circleSquare(endPoint, endRadius));
    return bounds;
  }
  // The texture's column u holds the colour at x = start x + dx * u and its
  // row v the colour at y = start y + dy * v, so only this rectangle lays it
  // right; a square (or one anchored at the end point) skews diagonal
  // gradients and reverses those that run left or up.
  float dx = endPoint.x - startPoint.x;
  float dy = endPoint.y - startPoint.y;
  if (dx == 0) dx = std::fabs(dy);
  if (dy == 0) dy = std::fabs(dx);
  return Rect(startPoint.x, startPoint.y, dx, dy);
}

}  // namespace graphics
}  // namespace tarvo

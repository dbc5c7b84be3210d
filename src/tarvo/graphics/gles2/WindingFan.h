// The nonzero fill of polylines too large for the tessellator, as the
// triangles that count winding numbers in the stencil buffer: each polyline
// as a fan from its first point (the closing edge is the fan's last edge),
// sorted by the sign of each triangle. A pixel's winding number is the
// number of positive triangles over it minus the number of negative ones.
// Building it is linear in the points, whatever their crossings.
//
// Main thread only, with the OpenGL ES context current for draw.
#pragma once

#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/path/Tessellator.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class BatchRenderer;

class WindingFan {
 public:
  // The fans of every polyline of at least three points; corners that are
  // not finite and triangles without area are left out.
  explicit WindingFan(const path::Polylines& lines);

  // No triangle: the fill covers nothing.
  bool empty() const { return positive.empty() && negative.empty(); }
  // Draws the triangles that add 1 (positive) or take 1 away, through the
  // renderer's current program state, in runs that 16-bit indices reach.
  void draw(BatchRenderer& renderer, bool positive) const;
  // The four corners of the box holding every triangle (top left, top
  // right, bottom left, bottom right), for two triangles of the quad
  // indices.
  const Point2D* cover() const { return corners; }
  float getLeft() const { return left; }
  float getTop() const { return top; }
  float getRight() const { return right; }
  float getBottom() const { return bottom; }

 private:
  std::vector<Point2D> positive;
  std::vector<Point2D> negative;
  float left;
  float top;
  float right;
  float bottom;
  Point2D corners[4];
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

// The axis-aligned bounds that every path segment and contour keeps.
//
// x and y are the top-left corner, right and bottom the opposite edges. The
// empty box has width = height = -1 (and x, y, right, bottom 0); a single
// point is a box of width and height 0. Main thread only, like all path
// geometry.
#pragma once

namespace tarvo {
namespace path {

class BoundingBox2D {
 public:
  float x;
  float y;
  float right;
  float bottom;
  float width;
  float height;

  BoundingBox2D() { setEmpty(); }
  virtual ~BoundingBox2D() = default;
  BoundingBox2D(const BoundingBox2D&) = default;
  BoundingBox2D& operator=(const BoundingBox2D&) = default;

  void setEmpty();
  bool isEmpty() const { return width < 0 || height < 0; }

  // Grows the box to take in the point; an empty box becomes the point.
  void unite(float px, float py) {
    if (isEmpty()) {
      x = right = px;
      y = bottom = py;
      width = height = 0;
      return;
    }
    right = x + width;
    bottom = y + height;
    if (px < x) x = px;
    if (py < y) y = py;
    if (px > right) right = px;
    if (py > bottom) bottom = py;
    width = right - x;
    height = bottom - y;
  }
  // Grows the box to take in the corners of other. An empty other adds
  // nothing (in particular not the point (0, 0)).
  void unionRectangle(const BoundingBox2D& other);
  // Moves the box by (dx, dy); an empty box stays empty.
  void offset(float dx, float dy);
};

}  // namespace path
}  // namespace tarvo

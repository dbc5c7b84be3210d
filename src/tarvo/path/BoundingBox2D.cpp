/*
 * Resets, merges and moves the box. A negative size is what marks it empty, so setEmpty uses -1,
 * and offset shifts the four edges without touching the sizes.
 */
#include "tarvo/path/BoundingBox2D.h"

namespace tarvo {
namespace path {

void BoundingBox2D::setEmpty() {
  x = 0;
  y = 0;
  right = 0;
  bottom = 0;
  width = -1;
  height = -1;
}

void BoundingBox2D::unionRectangle(const BoundingBox2D& other) {
  if (other.isEmpty()) return;
  unite(other.x, other.y);
  unite(other.right, other.y);
  unite(other.x, other.bottom);
  unite(other.right, other.bottom);
}

void BoundingBox2D::offset(float dx, float dy) {
  if (isEmpty()) return;
  x += dx;
  y += dy;
  right += dx;
  bottom += dy;
}

}  // namespace path
}  // namespace tarvo

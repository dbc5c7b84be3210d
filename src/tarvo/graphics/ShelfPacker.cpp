/*
 * Keeps shelves top to bottom and moves nextX and freeY on as rectangles are placed.
 */
#include "tarvo/graphics/ShelfPacker.h"

namespace tarvo {
namespace graphics {

bool ShelfPacker::place(uint32_t width, uint32_t height, uint32_t& x, uint32_t& y) {
  if (width > side || height > side) return false;
  Shelf* shelf = nullptr;
  for (Shelf& candidate : shelves) {
    // A height of 10 takes shelves 10 to 12 high (10 / 4 rounds down to 2). nextX never passes
    // side, so the subtraction cannot wrap.
    if (candidate.height >= height && candidate.height <= height + height / 4 && side - candidate.nextX >= width) {
      shelf = &candidate;
      break;
    }
  }
  if (shelf == nullptr) {
    if (side - freeY < height) return false;
    shelves.push_back(Shelf{freeY, height, 0});
    freeY += height;
    shelf = &shelves.back();
  }
  x = shelf->nextX;
  y = shelf->y;
  shelf->nextX += width;
  return true;
}

void ShelfPacker::reset() {
  shelves.clear();
  freeY = 0;
}

}  // namespace graphics
}  // namespace tarvo

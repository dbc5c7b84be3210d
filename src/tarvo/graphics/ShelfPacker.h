// Places rectangles on a square page in shelves: rows of rectangles of
// about the same height, each rectangle where the last one on its shelf
// ended. A rectangle goes onto the first shelf that is tall enough, wastes
// no more than a quarter of its height and has room left on the right;
// else onto a new shelf below the last one; else it does not fit. Space is
// only given back all at once (reset).
#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {
namespace graphics {

class ShelfPacker {
 public:
  explicit ShelfPacker(uint32_t side) : side(side) {}

  // The top-left corner of a free width x height rectangle, which is taken;
  // false, with nothing taken, when none is left.
  bool place(uint32_t width, uint32_t height, uint32_t& x, uint32_t& y);
  // Every rectangle is free again.
  void reset();

  uint32_t getSide() const { return side; }

 private:
  struct Shelf {
    uint32_t y;
    uint32_t height;
    uint32_t nextX;
  };

  const uint32_t side;
  std::vector<Shelf> shelves;
  // The top of the space below the last shelf.
  uint32_t freeY = 0;
};

}  // namespace graphics
}  // namespace tarvo

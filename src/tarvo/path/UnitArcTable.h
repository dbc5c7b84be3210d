// The cosines and sines a flattened arc's points are made of, kept from one
// flattening to the next.
//
// An arc flattened to n points puts point i at angle a_i = start + i / n x
// sweep; its points are the centre plus the radius times (cos a_i,
// sin a_i), through the arc's axes. Those unit points depend on n, the
// start angle and the sweep alone, not on the centre or the radius, and n
// is what the radius times the drawing's scale chooses: every full circle
// of one point count (start 0, sweep a turn) shares one table, whatever its
// centre and radius, so a page drawing circles frame after frame computes
// no trigonometry after the first. The tables hold exactly the float
// values the direct computation gives, so an arc's points are the same
// bits either way.
//
// Bounded: SLOTS tables, each found by a hash of its key and replaced by
// the next key that lands on its slot; arcs of more than MAX_POINTS points
// (huge radii, tiny tolerances) are computed directly and never kept. One
// set of tables per thread, so flattening needs no lock.
#pragma once

#include <cmath>
#include <cstddef>

namespace tarvo {
namespace path {

class UnitArcTable {
 public:
  static constexpr size_t SLOTS = 256;
  static constexpr size_t MAX_POINTS = 1024;

  // The n unit points (cos a_i, sin a_i), i = 0 .. n - 1, as 2n floats
  // (cosine then sine), valid until the next call on this thread; null
  // when n is not in 1 .. MAX_POINTS (the caller computes them itself).
  static const float* unitPoints(int n, float startAngle, float sweep);
  // Unit point i of n computed directly: the float angle start + i / n x
  // sweep, its cosine and sine. The tables hold these values.
  static void unitPoint(int i, int n, float startAngle, float sweep, float& cosine, float& sine) {
    const float angle = startAngle + static_cast<float>(i) / n * sweep;
    cosine = std::cos(angle);
    sine = std::sin(angle);
  }

  // The points the calling thread's tables hold, and how many tables it
  // holds: never more than SLOTS x MAX_POINTS and SLOTS.
  static size_t keptPoints();
  static size_t keptTables();
};

}  // namespace path
}  // namespace tarvo

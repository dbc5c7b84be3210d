// Numeric helpers for texture sizing and arc geometry. Stateless; safe on
// any thread.
#pragma once

#include <cstdint>

namespace tarvo {
namespace util {

class MathUtils {
 public:
  // The smallest power of two >= n: 0 gives 0, 1 gives 1, 5 gives 8. Values
  // above 2^63 have no such power in 64 bits and give 0.
  static uint64_t nextPot(uint64_t n);

  // The signed sweep in radians of an arc from start to end in the given
  // direction: in [-2*pi, 0) when anticlockwise, in (0, 2*pi] otherwise. The
  // difference is first reduced to [-pi, pi]; one within 1e-4 of zero gives
  // a full turn. A non-finite start or end gives NaN.
  static double sweepAngle(bool anticlockwise, double start, double end);

  // Whether the arc from start to end in the given direction passes angle.
  // The start angle lies inside every clockwise arc, and inside an
  // anticlockwise arc only when that arc is a full turn.
  static bool isAngleInArc(bool anticlockwise, double angle, double start, double end);
};

}  // namespace util
}  // namespace tarvo

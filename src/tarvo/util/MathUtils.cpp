#include "tarvo/util/MathUtils.h"

#include <cmath>

namespace tarvo {
namespace util {

uint64_t MathUtils::nextPot(uint64_t n) {
  n = n - 1;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  n |= n >> 32;
  return n + 1;
}

double MathUtils::sweepAngle(bool anticlockwise, double start, double end) {
  const double twoPi = 2 * M_PI;
  double d = end - start;
  // A non-finite difference would never leave the reduction loops.
  if (!std::isfinite(d)) return NAN;
  // Huge differences are first reduced by whole turns at once, so that the
  // loops below take a bounded number of steps; ordinary angles go through
  // the loops alone.
  if (std::fabs(d) > 1024) d = std::fmod(d, twoPi);
  while (d < -M_PI) d += twoPi;
  while (d > M_PI) d -= twoPi;
  if (std::fabs(d) < 1e-4) d = 0;
  if (d == 0) return anticlockwise ? -twoPi : twoPi;
  if (d > 0 && anticlockwise) return d - twoPi;
  if (d < 0 && !anticlockwise) return d + twoPi;
  return d;
}

bool MathUtils::isAngleInArc(bool anticlockwise, double angle, double start, double end) {
  double s = sweepAngle(anticlockwise, start, end);
  double t = sweepAngle(anticlockwise, start, angle);
  if (anticlockwise) return t >= s;
  if (std::fabs(t - 2 * M_PI) < 1e-4) t = 0;
  return t <= s;
}

}  // namespace util
}  // namespace tarvo

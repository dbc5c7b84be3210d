// The integer conversions of the bindings. toInt32 and toUint32 are the
// language's own (truncated, then wrapped modulo 2^32; NaN and the
// infinities give 0): what an argument declared as a 32-bit integer gets.
// The clampTo* functions are for the places that saturate instead: a size,
// a count, a delay or an index that must not wrap round into a small or
// negative value; they truncate towards zero, clamp to the type's range and
// give 0 for NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvo {
namespace js {
namespace utils {

inline uint32_t toUint32(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<uint32_t>(wrapped);
}

inline int32_t toInt32(double value) {
  const uint32_t bits = toUint32(value);
  // Two's complement without an implementation-defined conversion.
  return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits)
                             : static_cast<int32_t>(bits - 0x80000000u) + std::numeric_limits<int32_t>::min();
}

inline int32_t clampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

inline uint32_t clampToUint32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// The limits are not exactly representable as doubles: the first double at
// or beyond each saturates.
inline int64_t clampToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

inline uint64_t clampToUint64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

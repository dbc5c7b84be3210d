// The bindings' integer conversions against the edge values that tell
// wrapping from clamping: NaN, the infinities, the signed zeros, the ends of
// the 32-bit ranges and values beyond them, fractions of either sign.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarvo/js/utils/JSIntegerConversion.h"

namespace tarvo {
namespace js {
namespace utils {
namespace {

// Each table row gives a double and the integers expected from the conversions, so wrapping and
// clamping are compared on the same input. Both cut the fraction toward zero first and turn NaN
// into 0. They part at the ends of the range: wrapping keeps the value modulo 2^32 and sends the
// infinities to 0, clamping stops at the nearest limit.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(JSIntegerConversionTest, ToInt32WrapsAndClampToInt32Saturates) {
  struct Row {
    double value;
    int32_t wrapped;
    int32_t clamped;
  };
  // Wrapped results from 2^31 up are read as negative: 4294967295.5 is cut to 2^32 - 1, which is
  // -1. Going the other way, -2^31 - 1 plus 2^32 is 2^31 - 1, the largest int32_t.
  const Row rows[] = {
      {NaN, 0, 0},
      {INF, 0, INT32_MAX},
      {-INF, 0, INT32_MIN},
      {0.0, 0, 0},
      {-0.0, 0, 0},
      {0.5, 0, 0},
      {-1.5, -1, -1},
      {2147483647.0, INT32_MAX, INT32_MAX},
      {2147483648.0, INT32_MIN, INT32_MAX},  // 2^31
      {-2147483648.0, INT32_MIN, INT32_MIN},
      {-2147483649.0, INT32_MAX, INT32_MIN},  // -2^31 - 1
      {4294967301.0, 5, INT32_MAX},           // 2^32 + 5
      {-4294967301.0, -5, INT32_MIN},
      {4294967295.5, -1, INT32_MAX},
      {1e20, 1661992960, INT32_MAX},  // 1e20 modulo 2^32
      {-1e20, -1661992960, INT32_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(toInt32(row.value), row.wrapped);
    EXPECT_EQ(clampToInt32(row.value), row.clamped);
  }
}

TEST(JSIntegerConversionTest, ToUint32WrapsAndTheUnsignedClampsSaturate) {
  struct Row {
    double value;
    uint32_t wrapped;
    uint32_t clamped;
    uint64_t clamped64;
  };
  // -1.5 is cut to -1 and wraps to 2^32 - 1, while the clamps give 0. The last literal has no
  // exact double and rounds up to 2^64, one past UINT64_MAX, so its low 32 bits are 0 and the
  // 64-bit clamp must saturate.
  const Row rows[] = {
      {NaN, 0, 0, 0},
      {INF, 0, UINT32_MAX, UINT64_MAX},
      {-INF, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {0.5, 0, 0, 0},
      {-1.5, 4294967295u, 0, 0},
      {2147483648.0, 2147483648u, 2147483648u, 2147483648u},
      {-2147483649.0, 2147483647u, 0, 0},
      {4294967295.0, UINT32_MAX, UINT32_MAX, 4294967295u},
      {4294967301.0, 5, UINT32_MAX, 4294967301u},
      {1e20, 1661992960u, UINT32_MAX, UINT64_MAX},
      {18446744073709551615.0, 0, UINT32_MAX, UINT64_MAX},  // 2^64
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(toUint32(row.value), row.wrapped);
    EXPECT_EQ(clampToUint32(row.value), row.clamped);
    EXPECT_EQ(clampToUint64(row.value), row.clamped64);
  }
}

TEST(JSIntegerConversionTest, ClampToInt64SaturatesAtTheEndsOfItsRange) {
  struct Row {
    double value;
    int64_t clamped;
  };
  // INT64_MAX itself has no double; the nearest is 2^63, already out of range, and casting that to
  // int64_t is undefined in C++. -2^63 is exact and in range.
  const Row rows[] = {
      {NaN, 0},
      {INF, INT64_MAX},
      {-INF, INT64_MIN},
      {-1.5, -1},
      {1e20, INT64_MAX},
      {-1e20, INT64_MIN},
      {9223372036854775808.0, INT64_MAX},  // 2^63
      {-9223372036854775808.0, INT64_MIN},
      {9007199254740993.0, 9007199254740992},  // the double nearest 2^53 + 1
      {4294967301.0, 4294967301},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(clampToInt64(row.value), row.clamped);
  }
}

}  // namespace
}  // namespace utils
}  // namespace js
}  // namespace tarvo

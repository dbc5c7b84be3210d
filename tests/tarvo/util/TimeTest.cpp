/*
 * Checks how a nanosecond count is turned into other units, compared, built from seconds, and how
 * an update interval becomes a number of display frames. The inputs lean on the edges: negative
 * fractions, the int64_t limits, NaN and infinity. The tests are independent and use constant
 * values, never a clock.
 */
#include "tarvo/util/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvo/Number.h"

namespace tarvo {
namespace util {
namespace {

// Truncation shows below zero: -1500000 ns gives -1 ms, where rounding down would give -2.
TEST(TimeTest, UnitsTruncateTowardZero) {
  struct Row {
    const char* label;
    int64_t nanoseconds;
    int64_t milliseconds;
    double seconds;
    const char* text;
  } rows[] = {
      {"positive fraction of a millisecond", 1500000, 1, 0.0015, "1500000"},
      {"negative fraction of a millisecond", -1500000, -1, -0.0015, "-1500000"},
      {"below one millisecond", 999999, 0, 0.000999999, "999999"},
      {"largest", std::numeric_limits<int64_t>::max(), 9223372036854LL, 9223372036.854775807,
       "9223372036854775807"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Time time(row.nanoseconds);
    EXPECT_EQ(time.getNanoseconds(), row.nanoseconds);
    EXPECT_EQ(time.getMilliseconds(), row.milliseconds);
    EXPECT_DOUBLE_EQ(time.getSeconds(), row.seconds);
    EXPECT_EQ(time.toString(), row.text);
  }
}

TEST(TimeTest, EqualsOnlyATimeOfTheSameNanoseconds) {
  const Time time(5);
  const Time same(5);
  const Time other(6);
  // Holds the same 5 but is another type, so equals has to look at the type before the value.
  const Int64 number(5);
  EXPECT_TRUE(time.equals(&same));
  EXPECT_FALSE(time.equals(&other));
  EXPECT_FALSE(time.equals(&number));
  EXPECT_FALSE(time.equals(nullptr));
}

// -2.5e-9 s is -2.5 ns and truncates to -2. NaN becomes 0 and values out of range stop at the
// limits, since casting them to int64_t directly is undefined in C++.
TEST(TimeTest, SecondsToNanoseconds) {
  EXPECT_EQ(Time::secondsToNanoseconds(1.5), 1500000000);
  EXPECT_EQ(Time::secondsToNanoseconds(-2.5e-9), -2);
  EXPECT_EQ(Time::secondsToNanoseconds(std::nan("")), 0);
  EXPECT_EQ(Time::secondsToNanoseconds(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Time::secondsToNanoseconds(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(TimeTest, FrameInterval) {
  struct Row {
    const char* label;
    float interval;
    unsigned maximumRate;
    unsigned expected;
  } rows[] = {
      {"60 updates a second", 1.0f / 60, 60, 1},
      {"30 updates a second", 1.0f / 30, 60, 2},
      // 1/25 as a float is slightly below 0.04, so the rate rounds up to 26.
      {"25 updates a second", 1.0f / 25, 60, 2},
      {"faster than the display: quotient 0 becomes 1", 1.0f / 120, 60, 1},
      {"one update in two seconds", 2.0f, 60, 60},
      {"zero interval", 0.0f, 60, 1},
      {"negative interval", -1.0f, 60, 1},
      {"NaN interval", std::numeric_limits<float>::quiet_NaN(), 60, 1},
      {"infinite interval", std::numeric_limits<float>::infinity(), 60, 60},
      {"smallest interval", std::numeric_limits<float>::denorm_min(), 60, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Time::getFrameInterval(row.interval, row.maximumRate), row.expected);
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo

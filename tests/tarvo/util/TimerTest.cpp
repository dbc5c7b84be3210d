/*
 * Checks a timer's three readings (current, elapsed and accumulated time) first on a clock moved
 * by hand, where exact values can be expected, then on the system's clocks, where results can only
 * be bracketed between two readings.
 */
#include "tarvo/util/Timer.h"

#include <gtest/gtest.h>

#include <sys/time.h>

namespace tarvo {
namespace util {
namespace {

// A timer on a clock that the test moves by hand.
class ManualClockTimerTest : public ::testing::Test {
 protected:
  // Must stay declared before timer: members are initialised in order, and the timer takes its
  // starting point from this clock while being constructed.
  int64_t now = 100;
  Timer timer{[this] { return now; }};
};

// The clock already reads 100, but the current time stays 0 until the first update.
TEST_F(ManualClockTimerTest, StartsAtZero) {
  EXPECT_EQ(timer.getCurrentTime().getNanoseconds(), 0);
  EXPECT_EQ(timer.getElapsedTime().getNanoseconds(), 0);
  EXPECT_EQ(timer.getAccumulatedTime().getNanoseconds(), 0);
}

// The first update measures from construction, 16000100 - 100 = 16000000, and the second from the
// first, 50. The accumulated time is their sum.
TEST_F(ManualClockTimerTest, UpdatesMeasureFromConstructionThenFromTheLastUpdate) {
  now = 16000100;
  timer.update();
  EXPECT_EQ(timer.getElapsedTime().getNanoseconds(), 16000000);
  EXPECT_EQ(timer.getAccumulatedTime().getNanoseconds(), 16000000);
  EXPECT_EQ(timer.getCurrentTime().getNanoseconds(), 16000100);

  now = 16000150;
  timer.update();
  EXPECT_EQ(timer.getElapsedTime().getNanoseconds(), 50);
  EXPECT_EQ(timer.getAccumulatedTime().getNanoseconds(), 16000050);
  EXPECT_EQ(timer.getCurrentTime().getNanoseconds(), 16000150);
}

// A reset clears the sum but leaves the current time at the last update, 150; elapsed time becomes
// 200 - 150 = 50.
TEST_F(ManualClockTimerTest, ResetRestartsTheAccumulationFromNow) {
  now = 150;
  timer.update();
  now = 200;
  timer.reset();
  EXPECT_EQ(timer.getAccumulatedTime().getNanoseconds(), 0);
  EXPECT_EQ(timer.getCurrentTime().getNanoseconds(), 150);
  EXPECT_EQ(timer.getElapsedTime().getNanoseconds(), 50);

  // The next update measures from the reset, not from the last update.
  now = 210;
  timer.update();
  EXPECT_EQ(timer.getElapsedTime().getNanoseconds(), 10);
  EXPECT_EQ(timer.getAccumulatedTime().getNanoseconds(), 10);
}

// The timer starts after before and its last update precedes after, so the accumulated time cannot
// exceed their difference.
TEST(TimerTest, NewRunsOnTheMonotonicClock) {
  const int64_t before = Timer::getMonotonicNanoseconds();
  SPTimer timer = Timer::New();
  ASSERT_TRUE(timer);
  timer->update();
  timer->update();
  const int64_t after = Timer::getMonotonicNanoseconds();
  EXPECT_GE(timer->getCurrentTime().getNanoseconds(), before);
  EXPECT_LE(timer->getCurrentTime().getNanoseconds(), after);
  EXPECT_GE(timer->getElapsedTime().getNanoseconds(), 0);
  EXPECT_LE(timer->getAccumulatedTime().getNanoseconds(), after - before);
}

// Holds as long as the wall clock is not set back between the readings.
TEST(TimerTest, SystemTimeIsWallClockSecondsWithMicroseconds) {
  struct timeval before;
  gettimeofday(&before, nullptr);
  const double now = Timer::getSystemTime();
  struct timeval after;
  gettimeofday(&after, nullptr);
  EXPECT_GE(now, before.tv_sec + before.tv_usec / 1e6);
  EXPECT_LE(now, after.tv_sec + after.tv_usec / 1e6);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

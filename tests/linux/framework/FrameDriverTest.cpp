#include "linux/framework/FrameDriver.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvo {
namespace framework {
namespace {

TEST(FrameDriverTest, FrameIntervalFollowsTheUpdateInterval) {
  struct Row {
    const char* label;
    double interval;
    uint32_t expected;
  };
  const Row rows[] = {
      {"every refresh", 1.0 / 60, 1},
      {"every second refresh", 1.0 / 30, 2},
      {"45 a second rounds to every refresh", 1.0 / 45, 1},
      {"20 a second", 1.0 / 20, 3},
      {"a tenth of a second", 0.1, 6},
      {"one second", 1.0, 60},
      {"two seconds are once a second", 2.0, 60},
      {"faster than the display", 1.0 / 240, 1},
      {"zero does not start", 0.0, 0},
      {"negative does not start", -1.0 / 60, 0},
      {"NaN does not start", std::nan(""), 0},
      {"infinity: once a second", std::numeric_limits<double>::infinity(), 60},
      {"the smallest positive value", std::numeric_limits<double>::denorm_min(), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, FrameDriver::computeFrameInterval(row.interval, 60)) << "interval " << row.interval;
  }
}

// A clock the test moves by hand, in microseconds.
struct ManualClock {
  int64_t now = 1000000;
  FrameDriver::Clock function() {
    return [this] { return now; };
  }
};

TEST(FrameDriverTest, StartsOnlyForAPositiveInterval) {
  ManualClock clock;
  int frames = 0;
  FrameDriver driver([&] { ++frames; }, clock.function(), FrameDriver::REFRESH);
  for (double interval : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(driver.start(interval)) << interval;
    EXPECT_FALSE(driver.isAnimating());
    for (int i = 0; i < 120; ++i) driver.refresh(clock.now + i * 16667, 16667);
    clock.now += 10000000;
    EXPECT_FALSE(driver.poll());
  }
  EXPECT_EQ(0, frames);
}

// The window's frame clock: refreshes at the display's rate, with their
// times as the frame clock gives them, decide frames by the same deadlines.
TEST(FrameDriverTest, RefreshesMakeFramesOnTheDeadlines) {
  struct Row {
    const char* label;
    double interval;
    int64_t refreshInterval;  // microseconds between refreshes
    int64_t jitter;           // every other refresh comes this much late
    int refreshes;
    int frames;
  };
  const Row rows[] = {
      {"1/60 s: every refresh", 1.0 / 60, 16667, 0, 60, 60},
      {"1/30 s: every second refresh", 1.0 / 30, 16667, 0, 60, 30},
      {"two seconds: one frame in 60 refreshes", 2.0, 16667, 0, 119, 1},
      {"1/60 s on a 120 Hz display: every second refresh", 1.0 / 60, 8333, 0, 120, 60},
      {"1/30 s on a 120 Hz display: every fourth refresh", 1.0 / 30, 8333, 0, 120, 30},
      {"1/60 s with refresh times 3 ms late and early", 1.0 / 60, 16667, 3000, 60, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ManualClock clock;
    const int64_t start = clock.now;
    int frames = 0;
    FrameDriver driver([&] { ++frames; }, clock.function(), FrameDriver::REFRESH);
    ASSERT_TRUE(driver.start(row.interval));
    for (int i = 1; i <= row.refreshes; ++i) {
      const int64_t jitter = (i % 2 == 0) ? row.jitter : -row.jitter;
      clock.now = start + i * row.refreshInterval + jitter;
      driver.refresh(clock.now, row.refreshInterval);
    }
    EXPECT_EQ(row.frames, frames);
    driver.stop();
    clock.now += row.refreshInterval;
    EXPECT_FALSE(driver.refresh(clock.now, row.refreshInterval));
    EXPECT_EQ(row.frames, frames) << "a frame after stop";
  }
}

// A frame clock that stalled (the window was covered, the machine busy)
// gives one frame when it comes back and the next on the grid, never a burst.
TEST(FrameDriverTest, AStalledFrameClockSkipsMissedFrames) {
  ManualClock clock;
  const int64_t start = clock.now;
  int frames = 0;
  FrameDriver driver([&] { ++frames; }, clock.function(), FrameDriver::REFRESH);
  ASSERT_TRUE(driver.start(1.0 / 60));
  const int64_t period = 1000000 / 60;
  EXPECT_TRUE(driver.refresh(start + period, period));
  EXPECT_TRUE(driver.refresh(start + 10 * period + 100, period));
  EXPECT_EQ(start + 11 * period, driver.getDeadline());
  EXPECT_FALSE(driver.refresh(start + 10 * period + 200, period)) << "a second refresh at the same time";
  EXPECT_TRUE(driver.refresh(start + 11 * period, period));
  EXPECT_EQ(3, frames);
}

TEST(FrameDriverTest, DeadlinesAreAbsoluteAndSkipMissedFrames) {
  ManualClock clock;
  std::vector<int64_t> frameTimes;
  FrameDriver driver([&] { frameTimes.push_back(clock.now); }, clock.function(), FrameDriver::REFRESH);
  const int64_t start = clock.now;
  ASSERT_TRUE(driver.start(1.0 / 30));
  const int64_t period = 2 * 1000000 / 60;
  EXPECT_EQ(start + period, driver.getDeadline());

  clock.now = start + period - 1;
  EXPECT_FALSE(driver.poll()) << "before the deadline";
  // Woken late: the next deadline stays on the grid, not now + period.
  clock.now = start + period + 5000;
  EXPECT_TRUE(driver.poll());
  EXPECT_EQ(start + 2 * period, driver.getDeadline());
  // A frame that overran three periods: one frame, then the next deadline
  // still ahead, never a burst.
  clock.now = start + 5 * period + 10;
  EXPECT_TRUE(driver.poll());
  EXPECT_FALSE(driver.poll());
  EXPECT_EQ(start + 6 * period, driver.getDeadline());
  EXPECT_EQ(2u, frameTimes.size());
}

// A page that has just loaded is drawn without waiting out the first
// interval: only the first frame since start comes forward, the frames
// after it keep the period from it, and a stopped driver or one whose
// deadline has passed stays as it is.
TEST(FrameDriverTest, TheFirstFrameComesForwardOnlyOnce) {
  ManualClock clock;
  std::vector<int64_t> frameTimes;
  FrameDriver driver([&] { frameTimes.push_back(clock.now); }, clock.function(), FrameDriver::REFRESH);
  const int64_t period = 2 * 1000000 / 60;

  driver.bringFirstFrameForward();
  EXPECT_FALSE(driver.refresh(clock.now, period)) << "stopped";

  const int64_t start = clock.now;
  ASSERT_TRUE(driver.start(1.0 / 30));
  clock.now = start + 5000;
  EXPECT_FALSE(driver.refresh(clock.now, period)) << "before the first deadline";
  driver.bringFirstFrameForward();
  EXPECT_EQ(start + 5000, driver.getDeadline());
  EXPECT_TRUE(driver.refresh(clock.now, period));
  EXPECT_EQ(start + 5000 + period, driver.getDeadline()) << "the next frame a period after the first";
  driver.bringFirstFrameForward();
  EXPECT_EQ(start + 5000 + period, driver.getDeadline()) << "a second frame came forward";
  EXPECT_FALSE(driver.refresh(clock.now + period / 4, period));

  // Started again: its first frame may come forward again; a deadline
  // already passed is not moved back.
  driver.stop();
  ASSERT_TRUE(driver.start(1.0 / 30));
  const int64_t restart = clock.now;
  clock.now = restart + 1000;
  driver.bringFirstFrameForward();
  EXPECT_EQ(restart + 1000, driver.getDeadline()) << "the first frame after a restart";
  driver.stop();
  ASSERT_TRUE(driver.start(1.0 / 30));
  clock.now += 3 * period;
  const int64_t due = driver.getDeadline();
  driver.bringFirstFrameForward();
  EXPECT_EQ(due, driver.getDeadline()) << "a deadline already passed moved";
  EXPECT_EQ(1u, frameTimes.size());
}

// On the main loop: the timer source's ready time follows the deadline
// brought forward. The driver's clock stands still at a real monotonic
// time, so that the source's first ready time, a second later, cannot come
// during the test.
TEST(FrameDriverTest, TheTimerSourceRunsTheFirstFrameBroughtForward) {
  ManualClock clock;
  clock.now = g_get_monotonic_time();
  int frames = 0;
  FrameDriver driver([&] { ++frames; }, clock.function(), FrameDriver::TIMER);
  ASSERT_TRUE(driver.start(1.0));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(0, frames);
  driver.bringFirstFrameForward();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(1, frames);
  driver.stop();
}

TEST(FrameDriverTest, StartTwiceKeepsOneDriverAndRestartTakesTheNewInterval) {
  FrameDriver driver([] {}, FrameDriver::Clock(), FrameDriver::REFRESH);
  ASSERT_TRUE(driver.start(1.0 / 30));
  EXPECT_TRUE(driver.start(1.0 / 10));
  EXPECT_EQ(2u, driver.getFrameInterval()) << "a second start changed the running driver";
  driver.stop();
  ASSERT_TRUE(driver.start(1.0 / 10));
  EXPECT_EQ(6u, driver.getFrameInterval());
}

// The main-loop source: two seconds of frames at 1/30 s on the real clock,
// and a frame that stops the driver ends the source at once.
TEST(FrameDriverTest, TimerSourceRunsOnTheMainLoop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int frames = 0;
  int64_t first = 0;
  int64_t last = 0;
  FrameDriver* self = nullptr;
  FrameDriver driver(
      [&] {
        const int64_t now = g_get_monotonic_time();
        if (frames++ == 0) first = now;
        last = now;
        if (frames == 15) {
          self->stop();
          g_main_loop_quit(loop);
        }
      },
      FrameDriver::Clock(), FrameDriver::TIMER);
  self = &driver;
  ASSERT_TRUE(driver.start(1.0 / 30));
  g_main_loop_run(loop);
  EXPECT_EQ(15, frames);
  EXPECT_FALSE(driver.isAnimating());
  // Frames keep to the 1/30 s grid: a late first frame may lose at most one
  // period to the grid after it, but no burst of catching up ever shortens
  // 14 intervals below 13 periods.
  EXPECT_GE(last - first, 13 * 33333 - 1000);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(15, frames) << "a frame after stop";
  g_main_loop_unref(loop);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

// A frame timer on the monotonic clock.
//
// update marks a frame: it measures the time since the previous mark (or
// since construction or reset) as the elapsed time and adds it to the
// accumulated time. The application's timer is updated once per frame by the
// frame driver; other owners keep timers of their own. A timer belongs to
// one owner and is used on that owner's thread; nothing locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tarvo/util/Time.h"

namespace tarvo {
namespace util {

class Timer;
typedef std::shared_ptr<Timer> SPTimer;

class Timer {
 public:
  // A clock reading in nanoseconds; only differences of readings are used.
  typedef std::function<int64_t()> Clock;

  // A timer on the monotonic clock, started now.
  static SPTimer New();

  // A timer reading the given clock (the monotonic clock when source is
  // empty), started at its current reading.
  explicit Timer(Clock source = Clock());

  void update();
  // Restarts the accumulation from now; current and elapsed are kept.
  void reset();

  // The clock reading at the last update (0 before the first).
  Time getCurrentTime() const { return current; }
  // The time between the last two updates (0 before the first).
  Time getElapsedTime() const { return elapsed; }
  // The sum of the elapsed times since construction or the last reset.
  Time getAccumulatedTime() const { return accumulated; }

  // Nanoseconds on the system's monotonic clock (CLOCK_MONOTONIC), which
  // wall-clock changes do not move.
  static int64_t getMonotonicNanoseconds();
  // Wall-clock seconds since 1970-01-01 00:00:00 UTC, with microseconds.
  static double getSystemTime();

 private:
  Clock readClock;
  // The reading at the last update, construction or reset.
  int64_t last;
  Time current;
  Time elapsed;
  Time accumulated;
};

}  // namespace util
}  // namespace tarvo

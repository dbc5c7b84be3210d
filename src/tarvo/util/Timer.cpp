/*
 * Each update turns a single clock reading into the current, elapsed and accumulated times and
 * keeps it as the start of the next interval, so no time falls between two updates.
 */
#include "tarvo/util/Timer.h"

#include <sys/time.h>
#include <time.h>

namespace tarvo {
namespace util {

SPTimer Timer::New() { return std::make_shared<Timer>(); }

// The declaration order matters: readClock comes before last, so it is already set when last takes
// the starting reading.
Timer::Timer(Clock source)
    : readClock(source ? std::move(source) : Clock(&Timer::getMonotonicNanoseconds)), last(readClock()) {}

void Timer::update() {
  const int64_t now = readClock();
  elapsed = Time(now - last);
  accumulated = Time(accumulated.getNanoseconds() + elapsed.getNanoseconds());
  current = Time(now);
  last = now;
}

void Timer::reset() {
  last = readClock();
  accumulated = Time(0);
}

int64_t Timer::getMonotonicNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Timer::getSystemTime() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

}  // namespace util
}  // namespace tarvo

// A span or an instant of time in whole nanoseconds.
//
// Frame timers and the application's time getters hand out Time values by
// copy. Time is immutable and takes no lock; a value may be read from any
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {
namespace util {

class Time;
typedef std::shared_ptr<Time> SPTime;

class Time : public Object {
 public:
  explicit Time(int64_t nanoseconds = 0) : nanoseconds(nanoseconds) {}

  int64_t getNanoseconds() const { return nanoseconds; }
  // Nanoseconds / 1000000, truncated toward zero.
  int64_t getMilliseconds() const { return nanoseconds / 1000000; }
  double getSeconds() const { return static_cast<double>(nanoseconds) / 1e9; }

  // True for another Time holding the same nanoseconds.
  bool equals(const Object* other) const override;
  // The nanoseconds in decimal.
  std::string toString() const override;

  // seconds × 1e9, truncated toward zero; NaN gives 0 and values beyond the
  // int64 range saturate to its limits.
  static int64_t secondsToNanoseconds(double seconds);

  // How many display refreshes one update takes: maximumRate divided
  // (integer division) by the update rate ⌈1 ÷ updateInterval⌉, and at
  // least 1. The rate is computed in double from the float interval, so an
  // interval of 1/25 s stored as a float gives a rate of 26. An interval
  // that is not a positive number gives 1; an infinite one counts as a rate
  // of 1 (no division by zero).
  static unsigned getFrameInterval(float updateInterval, unsigned maximumRate);

 private:
  int64_t nanoseconds;
};

}  // namespace util
}  // namespace tarvo

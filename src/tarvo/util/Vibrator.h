// The platform's vibration service.
//
// What a port owes: hasVibrator, and vibrations played in the background:
// both vibrate operations and cancel return at once. A pattern alternates
// vibration and pause durations: entries 0, 2, 4 ... vibrate, entries 1, 3,
// 5 ... pause. A new vibrate or cancel replaces the pattern being played.
// Any thread may call every operation.
#pragma once

#include <cstdint>
#include <memory>

namespace tarvo {
namespace util {

class Vibrator {
 public:
  virtual ~Vibrator() {}
  // Whether the device has a vibration motor.
  virtual bool hasVibrator() = 0;
  // Vibrates once for the given time.
  virtual void vibrate(uint64_t milliseconds) = 0;
  // Vibrates in the pattern of count durations (milliseconds) that
  // durations points to; the pattern is copied.
  virtual void vibrate(const uint64_t* durations, uint32_t count) = 0;
  // Stops the pattern being played.
  virtual void cancel() = 0;
};

typedef std::shared_ptr<Vibrator> SPVibrator;

}  // namespace util
}  // namespace tarvo

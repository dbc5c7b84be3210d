// The vibration service of the Linux platform. There is no vibration motor:
// hasVibrator answers false, and vibrations are logged instead of played.
//
// A pattern is still stepped through on the scheduler's delayed calls (the
// main loop), so that its timing and its cancellation behave as on a device:
// a vibration entry is played as whole pulses of 700 ms, as many as start
// before the entry's duration has been reached (1 to 700 ms give one, 701 to
// 1400 ms two, 0 ms none), each logged at debug level when it would start;
// a pause entry waits its duration. vibrate and cancel replace the pattern
// at once: steps scheduled for the pattern they replace do nothing.
//
// Threads: any thread may call every operation; steps run on the main
// thread. One lock covers the pattern: vibrate and cancel wait while a step
// runs. The service must be owned by a shared pointer before it vibrates;
// steps still scheduled when it goes do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/Vibrator.h"

namespace tarvo {
namespace util {

class LinuxVibrator : public Object, public Vibrator {
 public:
  // The length of one pulse of the system vibration.
  static constexpr uint64_t PULSE_MILLISECONDS = 700;

  // Steps run through scheduler's delayed calls.
  explicit LinuxVibrator(const SPScheduler& scheduler);
  ~LinuxVibrator() override;

  LinuxVibrator(const LinuxVibrator&) = delete;
  LinuxVibrator& operator=(const LinuxVibrator&) = delete;

  // False: no vibration motor.
  bool hasVibrator() override;
  void vibrate(uint64_t milliseconds) override;
  // A null durations counts as an empty pattern.
  void vibrate(const uint64_t* durations, uint32_t count) override;
  void cancel() override;

 private:
  // Replaces the pattern and schedules its first step at once.
  void play(std::vector<uint64_t> durations);
  void step(uint64_t stepGeneration);
  // Called with the lock held.
  void scheduleStep(uint64_t delayMilliseconds);

  const SPScheduler scheduler;
  std::mutex mutex;
  std::vector<uint64_t> pattern;
  uint32_t index = 0;
  // Milliseconds vibrated so far in the current vibration entry.
  uint64_t elapsed = 0;
  // Counts the patterns given; a step of an older pattern does nothing.
  uint64_t generation = 0;
};

typedef std::shared_ptr<LinuxVibrator> SPLinuxVibrator;

}  // namespace util
}  // namespace tarvo

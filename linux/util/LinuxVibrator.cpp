/*
 * Steps through a vibration pattern on delayed scheduler calls, writing a log line where a motor
 * would run. Both vibrate overloads pass their entries to play, which stores them and schedules
 * step; step then schedules its own successor until the index passes the last entry. The pattern,
 * its position and its generation are shared under one mutex.
 */
#include "linux/util/LinuxVibrator.h"

#include <utility>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

LinuxVibrator::LinuxVibrator(const SPScheduler& scheduler) : scheduler(scheduler) {}

LinuxVibrator::~LinuxVibrator() = default;

bool LinuxVibrator::hasVibrator() { return false; }

void LinuxVibrator::vibrate(uint64_t milliseconds) {
  VREK_LOG_INFO("Vibration of %llu ms requested (no vibration motor: logged only)",
                static_cast<unsigned long long>(milliseconds));
  play(std::vector<uint64_t>{milliseconds});
}

void LinuxVibrator::vibrate(const uint64_t* durations, uint32_t count) {
  if (durations == nullptr) count = 0;
  VREK_LOG_INFO("Vibration pattern of %u entries requested (no vibration motor: logged only)", count);
  play(std::vector<uint64_t>(durations, durations + count));
}

void LinuxVibrator::cancel() {
  std::lock_guard<std::mutex> lock(mutex);
  ++generation;
  pattern.clear();
  index = 0;
  elapsed = 0;
}

void LinuxVibrator::play(std::vector<uint64_t> durations) {
  std::lock_guard<std::mutex> lock(mutex);
  ++generation;
  pattern = std::move(durations);
  index = 0;
  elapsed = 0;
  scheduleStep(0);
}

void LinuxVibrator::step(uint64_t stepGeneration) {
  std::lock_guard<std::mutex> lock(mutex);
  // The generation differs once play or cancel has run after this step was scheduled.
  if (stepGeneration != generation || pattern.empty()) return;
  if (index < pattern.size()) {
    const uint64_t entry = pattern[index];
    // Even indexes vibrate and odd ones pause: {0, 500, 800} gives no pulse, waits 500 ms, then
    // pulses at elapsed 0 and 700 and ends at 1400.
    if (index % 2 == 1) {
      ++index;
      scheduleStep(entry);
    } else if (elapsed < entry) {
      VREK_LOG_DEBUG("Vibration pulse of %llu ms (no vibration motor)",
                     static_cast<unsigned long long>(PULSE_MILLISECONDS));
      elapsed += PULSE_MILLISECONDS;
      scheduleStep(PULSE_MILLISECONDS);
    } else {
      ++index;
      elapsed = 0;
      scheduleStep(0);
    }
    return;
  }
  pattern.clear();
  index = 0;
  elapsed = 0;
}

void LinuxVibrator::scheduleStep(uint64_t delayMilliseconds) {
  // The weak pointer lets the object go while a call is pending.
  const std::weak_ptr<LinuxVibrator> self = getSPThis<LinuxVibrator>();
  const uint64_t stepGeneration = generation;
  scheduler->scheduleFunctionCallAfterDelay(
      [self, stepGeneration] {
        if (const SPLinuxVibrator vibrator = self.lock()) vibrator->step(stepGeneration);
      },
      delayMilliseconds);
}

}  // namespace util
}  // namespace tarvo

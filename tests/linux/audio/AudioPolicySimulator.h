// Plays the host's part for an audio policy in tests: a call that takes the
// sound away and gives it back, and headphones plugged in or pulled out,
// reported as a device monitor would report them: route changes on a thread
// of their own (joined before the call returns).
#pragma once

#include <cstdint>
#include <thread>

#include "linux/audio/LinuxAudioPolicy.h"

namespace tarvo {
namespace testing {

class AudioPolicySimulator {
 public:
  explicit AudioPolicySimulator(const audio::SPLinuxAudioPolicy& policy) : policy(policy) {}

  void incomingCall() { policy->beginInterruption(); }
  void callEnded() { policy->endInterruption(); }
  void plugInHeadphones() { changeRoute(audio::LinuxAudioPolicy::NEW_DEVICE_AVAILABLE); }
  void pullOutHeadphones() { changeRoute(audio::LinuxAudioPolicy::OLD_DEVICE_UNAVAILABLE); }
  void changeRoute(int32_t reason) {
    std::thread monitor([this, reason] { policy->changeOutputDevice(reason); });
    monitor.join();
  }

 private:
  const audio::SPLinuxAudioPolicy policy;
};

}  // namespace testing
}  // namespace tarvo

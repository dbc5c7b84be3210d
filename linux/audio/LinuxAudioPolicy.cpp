#include "linux/audio/LinuxAudioPolicy.h"

#include <algorithm>

namespace tarvo {
namespace audio {

int32_t LinuxAudioPolicy::addListener(const SPLinuxAudioPolicyListener& listener) {
  if (!listener) return STATUS_NULL_LISTENER;
  std::lock_guard<std::mutex> lock(listenersLock);
  if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) return STATUS_ALREADY_REGISTERED;
  listeners.push_back(listener);
  return STATUS_OK;
}

int32_t LinuxAudioPolicy::removeListener(const SPLinuxAudioPolicyListener& listener) {
  std::lock_guard<std::mutex> lock(listenersLock);
  auto found = std::find(listeners.begin(), listeners.end(), listener);
  if (!listener || found == listeners.end()) return STATUS_NOT_REGISTERED;
  listeners.erase(found);
  return STATUS_OK;
}

bool LinuxAudioPolicy::hasListener(const SPLinuxAudioPolicyListener& listener) const {
  std::lock_guard<std::mutex> lock(listenersLock);
  return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

std::vector<SPLinuxAudioPolicyListener> LinuxAudioPolicy::copyListeners() const {
  std::lock_guard<std::mutex> lock(listenersLock);
  return listeners;
}

void LinuxAudioPolicy::beginInterruption() {
  if (interrupted) return;
  interrupted = true;
  for (const SPLinuxAudioPolicyListener& listener : copyListeners()) listener->interruptionBegan();
}

void LinuxAudioPolicy::endInterruption() {
  if (!interrupted) return;
  interrupted = false;
  for (const SPLinuxAudioPolicyListener& listener : copyListeners()) listener->interruptionEnded();
}

bool LinuxAudioPolicy::isInterrupted() const { return interrupted; }

void LinuxAudioPolicy::changeOutputDevice(int32_t reason) {
  for (const SPLinuxAudioPolicyListener& listener : copyListeners()) listener->outputDeviceChanged(reason);
}

}  // namespace audio
}  // namespace tarvo

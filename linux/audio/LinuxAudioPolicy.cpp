/*
 * Keeps a locked list of listeners and an interruption flag, and turns the host's reports into
 * calls on the listeners. Each report walks a snapshot, and the lock is released before the first
 * call, so a listener may add or remove listeners from its callback without deadlock. A listener
 * removed during a report may therefore still receive that report.
 */
#include "linux/audio/LinuxAudioPolicy.h"

namespace tarvo {
namespace audio {

int32_t LinuxAudioPolicy::addListener(const SPLinuxAudioPolicyListener& listener) {
  if (!listener) return STATUS_NULL_LISTENER;
  std::lock_guard<std::mutex> lock(listenersLock);
  return listeners.add(listener) ? STATUS_OK : STATUS_ALREADY_REGISTERED;
}

int32_t LinuxAudioPolicy::removeListener(const SPLinuxAudioPolicyListener& listener) {
  std::lock_guard<std::mutex> lock(listenersLock);
  return listeners.remove(listener) ? STATUS_OK : STATUS_NOT_REGISTERED;
}

bool LinuxAudioPolicy::hasListener(const SPLinuxAudioPolicyListener& listener) const {
  std::lock_guard<std::mutex> lock(listenersLock);
  return listeners.contains(listener);
}

std::vector<SPLinuxAudioPolicyListener> LinuxAudioPolicy::copyListeners() const {
  std::lock_guard<std::mutex> lock(listenersLock);
  return listeners.snapshot();
}

void LinuxAudioPolicy::beginInterruption() {
  if (interrupted) return;
  // The flag changes before the calls, so a listener that asks isInterrupted sees the new state.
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

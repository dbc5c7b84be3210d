// The audio policy of the Linux platform: who may play sound, and on which
// output. A desktop has no audio session that takes the sound away from an
// application, so the host decides: it reports interruptions (for instance
// the application's window losing focus, or a call in a softphone) and
// changes of the output device (headphones plugged in or pulled out, from
// whatever device monitor it runs), and the policy passes them to its
// listeners, the running audio systems.
//
// Threads: interruptions are reported on the main thread, and the listeners
// are told on it. Output-device changes may be reported on any thread; the
// listeners are told on that thread and must only post work from there. The
// listener list has its own lock, so listeners may be added and removed on
// any thread; a report goes to a copy of the list taken under that lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvo/ListenerList.h"

namespace tarvo {
namespace audio {

class LinuxAudioPolicyListener {
 public:
  virtual ~LinuxAudioPolicyListener() {}

  // Another user of the sound takes it over: stop making sound until the
  // interruption ends.
  virtual void interruptionBegan() = 0;
  virtual void interruptionEnded() = 0;
  // The output route changed for reason (LinuxAudioPolicy::RouteChangeReason
  // or any other number, which listeners ignore).
  virtual void outputDeviceChanged(int32_t reason) = 0;
};

typedef std::shared_ptr<LinuxAudioPolicyListener> SPLinuxAudioPolicyListener;

class LinuxAudioPolicy {
 public:
  enum RouteChangeReason {
    NEW_DEVICE_AVAILABLE = 1,
    OLD_DEVICE_UNAVAILABLE = 2,
  };
  // Results of the registration calls: 0 on success, else one of these.
  enum Status {
    STATUS_OK = 0,
    STATUS_NULL_LISTENER = 1,
    STATUS_ALREADY_REGISTERED = 2,
    STATUS_NOT_REGISTERED = 3,
  };

  // Registers a listener, which then receives every report; a listener that
  // is already registered stays once and answers STATUS_ALREADY_REGISTERED.
  int32_t addListener(const SPLinuxAudioPolicyListener& listener);
  // Answers STATUS_NOT_REGISTERED when the listener was not registered.
  int32_t removeListener(const SPLinuxAudioPolicyListener& listener);
  bool hasListener(const SPLinuxAudioPolicyListener& listener) const;

  // Reports of the host. An interruption that has begun is not reported
  // again until it has ended, and an end without a beginning is ignored, so
  // that a host may report focus changes as they come.
  void beginInterruption();
  void endInterruption();
  bool isInterrupted() const;
  void changeOutputDevice(int32_t reason);

 private:
  std::vector<SPLinuxAudioPolicyListener> copyListeners() const;

  mutable std::mutex listenersLock;
  ListenerList<LinuxAudioPolicyListener> listeners;
  bool interrupted = false;
};

typedef std::shared_ptr<LinuxAudioPolicy> SPLinuxAudioPolicy;

}  // namespace audio
}  // namespace tarvo

// The audio thread's state: the registries of playing sources, the gate that
// holds the thread while the audio system is paused, and the loop itself.
//
// OpenAL plays on its own; the loop only notices that a one-shot source has
// reached its end and keeps streams fed. It never calls page code: each end
// goes to the reporter, which posts it to the main thread. A playback is
// identified by its source name and a serial number, because OpenAL hands a
// deleted source's name out again at once.
//
// Threads: the loop runs on the audio thread; everything else on the main
// thread. The source-list lock guards both registries; the loop takes a
// stream's own lock while holding it, the main thread never does. The gate is
// a flag with its own mutex and condition variable: the main thread closes it
// across a pause and opens it on resume or stop; the loop waits at it before
// each pass. stop returns only after the loop has left, paused or not, so
// that the OpenAL context can be destroyed afterwards.
//
// While both registries are empty there is nothing to look at: instead of
// passing every PASS_INTERVAL_NANOSECONDS for nothing (some ten thousand
// wake-ups a second, a tenth of a core taken from the rasteriser threads of
// a silent page), the loop waits until a source is registered or stop is
// requested. With any source registered it passes as often as ever.
//
// Nothing plays while both registries are empty (every playback registers
// before it starts and leaves before it stops), so the loop also tells its
// idle listener when it starts and stops waiting: the audio system pauses
// the OpenAL device meanwhile, whose mixer would otherwise mix silence on a
// thread of its own. The listener runs on the audio thread without the
// source-list lock, so a registration never waits for the device; a source
// registered while the device pauses finds the loop's check after it and
// resumes the device at once.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "tarvo/audio/AudioStreamOpenAL.h"

namespace tarvo {
namespace audio {

class AudioThreadHandler {
 public:
  // Called on the audio thread with the source name and serial number of a
  // playback that has ended; must not block.
  typedef std::function<void(ALuint source, uint64_t serial)> FinishedReporter;
  // Called on the audio thread with true before the loop waits for a source
  // and with false once it stops waiting; the calls alternate, starting
  // with true.
  typedef std::function<void(bool idle)> IdleListener;

  // How long the loop sleeps between two passes.
  static constexpr int64_t PASS_INTERVAL_NANOSECONDS = 10000;

  AudioThreadHandler() = default;
  AudioThreadHandler(const AudioThreadHandler&) = delete;
  AudioThreadHandler& operator=(const AudioThreadHandler&) = delete;

  // Main thread, before the thread that will run audioThreadLoop is started:
  // from now on the loop counts as running, so that a stop waits also for a
  // thread that has not begun yet.
  void prepareRun();
  // The audio thread's body: makes context current and passes over the
  // registries until stop is requested. onIdle may be empty.
  void audioThreadLoop(ALCcontext* context, const FinishedReporter& reportFinished,
                       const IdleListener& onIdle = IdleListener());
  // Opens the gate, requests the end of the loop and waits until it has left
  // (at once when no loop runs); then empties the one-shot registry.
  void stop();
  // True from prepareRun until the loop has left.
  bool isRunning();
  // Passes made by the loops so far; it grows while the loop runs freely
  // with a source registered.
  uint64_t getPassCount() const { return passCount.load(); }
  // True while the loop waits for a source to be registered: it has passed
  // over the registries since they became empty and nothing was added since.
  bool isIdle();

  // Holds the loop before its next pass; false when the gate was closed
  // already.
  bool closeGate();
  void openGate();
  bool isGateClosed();

  void addedAudioSource(ALuint source, uint64_t serial);
  // Removes the first entry of source; absent names change nothing.
  void deletedAudioSource(ALuint source);
  // An entry already there for source stays.
  void addedStreamingAudioSource(ALuint source, uint64_t serial, const SPAudioStreamOpenAL& stream);
  // Logs an error when source has no entry.
  void deletedStreamingAudioSource(ALuint source);
  size_t getOneShotSourceCount();
  size_t getStreamingSourceCount();

 private:
  struct OneShotSource {
    ALuint source;
    uint64_t serial;
  };
  struct StreamingSource {
    SPAudioStreamOpenAL stream;
    uint64_t serial;
    // The end of this playback has been reported; it is reported once.
    bool endReported;
  };

  void pass(const FinishedReporter& reportFinished);
  // After a pass: waits while both registries are empty and no stop is
  // requested, telling onIdle before and after. True when it waited.
  bool waitForSources(const IdleListener& onIdle);

  std::atomic<bool> stopRequested{false};
  std::mutex runMutex;
  std::condition_variable runCondition;
  bool running = false;

  std::mutex gateMutex;
  std::condition_variable gateCondition;
  bool gateClosed = false;

  std::mutex sourceListLock;
  // Signalled, under sourceListLock, when a source is registered and when
  // stop is requested.
  std::condition_variable sourcesCondition;
  // Set by the loop under sourceListLock while it waits for sources; cleared
  // by a registration.
  bool idle = false;
  std::vector<OneShotSource> oneShotSources;
  std::map<ALuint, StreamingSource> streamingSources;

  std::atomic<uint64_t> passCount{0};
};

}  // namespace audio
}  // namespace tarvo

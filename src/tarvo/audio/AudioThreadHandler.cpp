/*
 * Runs the loop that polls OpenAL for finished one-shot sources, refills streams and passes each
 * end to a reporter, along with the calls that steer it from another thread. A run starts with
 * prepareRun, then audioThreadLoop on the new thread, and ends with stop, after which prepareRun
 * allows another run. Each round waits at the gate, passes over both registries, and then exits,
 * waits for a source or sleeps. Three mutexes split the shared state: one for the running flag,
 * one for the gate, one for the registries and the idle flag.
 */
#include "tarvo/audio/AudioThreadHandler.h"

#include <chrono>
#include <thread>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

// The stop request is cleared here and not in the loop, because a stop that came before the thread
// began would otherwise be erased and then wait forever.
void AudioThreadHandler::prepareRun() {
  std::lock_guard<std::mutex> guard(runMutex);
  stopRequested = false;
  running = true;
}

void AudioThreadHandler::audioThreadLoop(ALCcontext* context, const FinishedReporter& reportFinished,
                                         const IdleListener& onIdle) {
  alcMakeContextCurrent(context);
  while (true) {
    {
      std::unique_lock<std::mutex> gate(gateMutex);
      gateCondition.wait(gate, [this] { return !gateClosed || stopRequested.load(); });
    }
    // Stop is checked only after the pass, so a loop released from the gate by stop still makes
    // one more pass.
    pass(reportFinished);
    ++passCount;
    if (stopRequested.load()) break;
    // After a wait the sleep is skipped, so a new source is looked at without delay, unless the
    // gate was closed meanwhile: then the loop holds there first.
    if (waitForSources(onIdle)) continue;
    std::this_thread::sleep_for(std::chrono::nanoseconds(PASS_INTERVAL_NANOSECONDS));
  }
  // Notified under the lock: once stop sees the loop gone, this thread no
  // longer touches the handler.
  std::lock_guard<std::mutex> guard(runMutex);
  running = false;
  runCondition.notify_all();
}

// The reporter is called with sourceListLock held, so it must not call back into the registry
// methods or stop, which would deadlock.
void AudioThreadHandler::pass(const FinishedReporter& reportFinished) {
  std::unique_lock<std::mutex> sources(sourceListLock);
  for (const OneShotSource& entry : oneShotSources) {
    // A failed query leaves these values as they are, and buffer 0 then keeps the source from
    // being reported.
    ALint state = AL_INITIAL;
    ALint buffer = 0;
    alGetSourcei(entry.source, AL_SOURCE_STATE, &state);
    alGetSourcei(entry.source, AL_BUFFER, &buffer);
    if (buffer != 0 && state == AL_STOPPED) {
      // Detached, so that the next pass does not report the end again.
      alSourcei(entry.source, AL_BUFFER, 0);
      reportFinished(entry.source, entry.serial);
    }
  }
  // Releasing the lock between the two lists gives a waiting registration or removal a chance to
  // get in.
  sources.unlock();
  sources.lock();
  for (auto& entry : streamingSources) {
    StreamingSource& streaming = entry.second;
    if (streaming.endReported || streaming.stream->isDequeued()) continue;
    if (!streaming.stream->fillStreamingBuffers(entry.first)) {
      // The entry stays until deletedStreamingAudioSource removes it, and until then it keeps the
      // loop from going idle.
      streaming.endReported = true;
      reportFinished(entry.first, streaming.serial);
    }
  }
}

bool AudioThreadHandler::waitForSources(const IdleListener& onIdle) {
  std::unique_lock<std::mutex> sources(sourceListLock);
  auto hasWork = [this] { return !oneShotSources.empty() || !streamingSources.empty() || stopRequested.load(); };
  if (hasWork()) return false;
  if (onIdle) {
    // Outside the lock: pausing a device may wait for its mixer thread.
    sources.unlock();
    onIdle(true);
    sources.lock();
  }
  // Marked idle at every wait: a source registered and unregistered again
  // before the loop woke leaves it waiting once more.
  while (!hasWork()) {
    idle = true;
    sourcesCondition.wait(sources);
  }
  idle = false;
  sources.unlock();
  // Also told when stop ended the wait, so each onIdle(true) is matched before the loop leaves.
  if (onIdle) onIdle(false);
  return true;
}

bool AudioThreadHandler::isIdle() {
  std::lock_guard<std::mutex> guard(sourceListLock);
  return idle;
}

// Must not be called on the audio thread, which would wait for itself. The request is set before
// either wake-up, so both wait conditions see it.
void AudioThreadHandler::stop() {
  stopRequested = true;
  {
    // Under the lock, so that a loop about to wait for sources either sees
    // the request or is already waiting when the signal comes.
    std::lock_guard<std::mutex> sources(sourceListLock);
    sourcesCondition.notify_all();
  }
  openGate();
  {
    std::unique_lock<std::mutex> guard(runMutex);
    runCondition.wait(guard, [this] { return !running; });
  }
  std::lock_guard<std::mutex> sources(sourceListLock);
  oneShotSources.clear();
}

bool AudioThreadHandler::isRunning() {
  std::lock_guard<std::mutex> guard(runMutex);
  return running;
}

// Does not wait for a pass already under way, which may still report ends after this returns.
bool AudioThreadHandler::closeGate() {
  std::lock_guard<std::mutex> guard(gateMutex);
  if (gateClosed) return false;
  gateClosed = true;
  return true;
}

void AudioThreadHandler::openGate() {
  std::lock_guard<std::mutex> guard(gateMutex);
  gateClosed = false;
  gateCondition.notify_all();
}

bool AudioThreadHandler::isGateClosed() {
  std::lock_guard<std::mutex> guard(gateMutex);
  return gateClosed;
}

void AudioThreadHandler::addedAudioSource(ALuint source, uint64_t serial) {
  std::lock_guard<std::mutex> guard(sourceListLock);
  oneShotSources.push_back(OneShotSource{source, serial});
  idle = false;
  sourcesCondition.notify_all();
}

void AudioThreadHandler::deletedAudioSource(ALuint source) {
  std::lock_guard<std::mutex> guard(sourceListLock);
  for (auto it = oneShotSources.begin(); it != oneShotSources.end(); ++it) {
    if (it->source == source) {
      oneShotSources.erase(it);
      return;
    }
  }
}

void AudioThreadHandler::addedStreamingAudioSource(ALuint source, uint64_t serial,
                                                   const SPAudioStreamOpenAL& stream) {
  std::lock_guard<std::mutex> guard(sourceListLock);
  streamingSources.emplace(source, StreamingSource{stream, serial, false});
  idle = false;
  sourcesCondition.notify_all();
}

// A pass holds the same lock while it fills streams, so once this returns the loop no longer uses
// the removed entry.
void AudioThreadHandler::deletedStreamingAudioSource(ALuint source) {
  std::lock_guard<std::mutex> guard(sourceListLock);
  if (streamingSources.erase(source) == 0) {
    VREK_LOG_ERROR("Could not remove streaming audioSourceID %d, as it doesn't exist", static_cast<int>(source));
  }
}

size_t AudioThreadHandler::getOneShotSourceCount() {
  std::lock_guard<std::mutex> guard(sourceListLock);
  return oneShotSources.size();
}

size_t AudioThreadHandler::getStreamingSourceCount() {
  std::lock_guard<std::mutex> guard(sourceListLock);
  return streamingSources.size();
}

}  // namespace audio
}  // namespace tarvo

/*
 * Lets a test step the three things that move sound forward separately: mixing, which happens only
 * in a render call, the audio thread, which makes passes over the registered sources, and the main
 * loop, which delivers load results and end callbacks. A test writes a WAV file, loads it, plays
 * the sound and renders. It then waits for passes so that the audio thread sees what the render
 * changed, and drains the main loop so that posted callbacks run. SetUp opens the output itself,
 * so the audio thread is already running when the test body starts.
 */
#include "audio/AudioSystemFixture.h"

#include <chrono>
#include <cstdlib>

#include "audio/LoopbackAudio.h"
#include "framework/FrameworkFixtures.h"
#include "support/MainLoop.h"
#include "tarvo/Data.h"
#include "tarvo/threading/ThreadPool.h"
#include "tarvo/util/Scheduler.h"
#include "Patience.h"

namespace tarvo {
namespace testing {

std::vector<int16_t> LoopbackOpenALSystem::render(int32_t frames) { return renderLoopback(getDevice(), frames, 1); }

ALCdevice* LoopbackOpenALSystem::openDevice() { return openLoopbackDevice(); }

ALCcontext* LoopbackOpenALSystem::createContext(ALCdevice* device) {
  // The channel count has to match the 1 that render passes, so that one sample stands for one
  // frame.
  return createLoopbackContext(device, 1, SAMPLE_RATE);
}

audio::AudioThreadHandler::IdleListener LoopbackOpenALSystem::makeIdleListener(ALCdevice*) {
  // The listener holds the counters and not the system, so a late call from the audio thread still
  // finds them alive.
  const std::shared_ptr<IdleCalls> calls = idleCalls;
  return [calls](bool idle) {
    ++(idle ? calls->pauses : calls->resumes);
    calls->paused = idle;
  };
}

void RecordingObserver::record(const std::string& event) {
  events.push_back(event);
  // Once false, the flag stays false: one event off the thread that constructed the observer is
  // enough.
  if (std::this_thread::get_id() != mainThread) onMainThread = false;
}

void RecordingObserver::audioLoadedMetadata(const audio::FileInfo& value) {
  record("metadata");
  info = value;
}

void RecordingObserver::audioLoaded(const audio::SPAudio&) {
  record("loaded");
  done = true;
}

void RecordingObserver::audioLoadError(const std::string& path, const SPError& value) {
  record("error");
  errorPath = path;
  error = value;
  done = true;
}

void AudioSystemTest::SetUp() {
  resetFixtures();
  mainThread = std::this_thread::get_id();
  application = AudioTestApplication::start("audio", [](const audio::AudioSystemOpenAL::Services& services) {
    return std::make_shared<LoopbackOpenALSystem>(services);
  });
  ASSERT_TRUE(application);
  root = application->root;
  // The cast holds because the factory above makes only this type.
  system = std::static_pointer_cast<LoopbackOpenALSystem>(application->getAudioSystem());
  // As the first sound would.
  system->openOutput();
  ASSERT_NE(system->getContext(), nullptr);
  ASSERT_TRUE(::tarvo::testing::iterateMainLoopUntil([this] { return system->getThreadHandler().getPassCount() > 0; }));
}

void AudioSystemTest::TearDown() {
  // The fixture gives up its own reference first, so that it does not keep the system alive while
  // the application finishes.
  system.reset();
  AudioTestApplication::finish(application);
  resetFixtures();
}

void AudioSystemTest::writeWav(const std::string& path, const std::vector<int16_t>& samples, int32_t channels,
                               int32_t sampleRate) {
  const std::string bytes = wavFileBytes(samples, channels, sampleRate);
  application->getFileSystem()->saveFile(
      io::FileSystem::DOCUMENTS_STORAGE, path,
      std::make_shared<Data>(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), true));
}

audio::SPAudioOpenAL AudioSystemTest::load(const std::string& path, std::shared_ptr<RecordingObserver>* observer,
                                           bool waitForTask) {
  audio::SPAudio sound = system->createAudio();
  const auto recording = std::make_shared<RecordingObserver>();
  if (observer) *observer = recording;
  system->loadAudio(sound, path, io::FileSystem::DOCUMENTS_STORAGE, recording);
  // A load error also ends the wait, and a failed expectation does not return, so the caller gets
  // the sound either way and learns the outcome from the observer.
  EXPECT_TRUE(iterateMainLoopUntil([&recording] { return recording->done; })) << path;
  if (waitForTask) {
    // The pause returns once the running tasks have finished.
    application->getThreadPool()->pause();
    // Without this the pool would stay paused and later loads would not run.
    application->getThreadPool()->resume();
  }
  return std::static_pointer_cast<audio::AudioOpenAL>(sound);
}

void AudioSystemTest::countEnds(const audio::SPAudioOpenAL& sound, const std::shared_ptr<EndCounter>& counter) {
  // Taken here because a static method cannot read the member of that name; call it on the main
  // thread.
  const std::thread::id mainThread = std::this_thread::get_id();
  sound->setPlayEndedCallback([counter, mainThread] {
    ++counter->count;
    if (std::this_thread::get_id() != mainThread) counter->onMainThread = false;
  });
}

bool AudioSystemTest::waitForPasses(uint64_t passes) {
  // The pass under way now counts as the first, though it may have looked at the sources already.
  // At count 40 with passes 3, the wait ends at 43.
  const uint64_t target = system->getThreadHandler().getPassCount() + passes;
  const auto giveUp = tarvo::testing::patienceEnds();
  while (system->getThreadHandler().getPassCount() < target && !system->getThreadHandler().isIdle()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // The main loop is not run here, so an end that the audio thread posts stays pending until the
    // test drains it.
    std::this_thread::yield();
  }
  return true;
}

void AudioSystemTest::drainMainLoop() {
  // A call posted from another thread first reaches the main context and
  // only then schedules itself; two chained calls of the main thread run
  // after every such call that was posted before the first of them.
  bool drained = false;
  const util::SPScheduler scheduler = application->getScheduler();
  scheduler->scheduleFunctionCallAfterDelay(
      [scheduler, &drained] {
        scheduler->scheduleFunctionCallAfterDelay(
            [scheduler, &drained] { scheduler->scheduleFunctionCallAfterDelay([&drained] { drained = true; }, 0); },
            0);
      },
      0);
  EXPECT_TRUE(iterateMainLoopUntil([&drained] { return drained; }));
}

// 3000 frames in steps of 1024 render as 1024, 1024 and 952. The step must be above zero, or
// frames never shrinks.
std::vector<int16_t> AudioSystemTest::renderStreaming(int32_t frames, int32_t step) {
  std::vector<int16_t> all;
  while (frames > 0) {
    const int32_t now = frames < step ? frames : step;
    const std::vector<int16_t> part = system->render(now);
    all.insert(all.end(), part.begin(), part.end());
    frames -= now;
    EXPECT_TRUE(waitForPasses(2));
  }
  return all;
}

std::vector<int16_t> ramp(int32_t count, int16_t step) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  // The product must fit 16 bits: with step 4, frame 7999 holds 31996, and frame 8192 would be the
  // first to wrap.
  for (int32_t i = 0; i < count; ++i) samples[static_cast<size_t>(i)] = static_cast<int16_t>(i * step);
  return samples;
}

// Also true when from is at or past the end, so render more than from samples for the check to
// mean something.
bool silentFrom(const std::vector<int16_t>& samples, size_t from) {
  for (size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > SAMPLE_TOLERANCE) return false;
  }
  return true;
}

}  // namespace testing
}  // namespace tarvo

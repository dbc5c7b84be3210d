// The fixture of the OpenAL audio system tests: an initialised Linux
// application (scheduler on the GLib main loop, thread pool, file system over
// a temporary folder) whose audio system is an AudioSystemOpenAL over
// openal-soft's loopback device, 16-bit mono at 8000 Hz. Nothing is mixed
// until the test renders, on the main thread, so what comes out depends only
// on what the test played.
#pragma once

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioTestApplication.h"
#include "tarvo/audio/AudioLoadObserver.h"
#include "tarvo/audio/AudioOpenAL.h"
#include "tarvo/audio/AudioSystemOpenAL.h"

namespace tarvo {
namespace testing {

// The loopback system; other formats have no decoder.
class LoopbackOpenALSystem : public audio::AudioSystemOpenAL {
 public:
  static constexpr int32_t SAMPLE_RATE = 8000;

  explicit LoopbackOpenALSystem(const Services& services) : AudioSystemOpenAL(services) {}

  bool canPlayType(const std::string&) override { return false; }
  audio::SPAudioDecoder createSystemAudioDecoder(const std::string& extension) override {
    return systemDecoders ? systemDecoders(extension) : audio::SPAudioDecoder();
  }
  // Makes the decoders of the formats the platform would decode; none when
  // empty.
  std::function<audio::SPAudioDecoder(const std::string&)> systemDecoders;
  bool resolveAudioPath(const std::string&, io::FileSystem::StorageType, std::string&) override { return false; }

  // The next frames mixed sample frames (mono).
  std::vector<int16_t> render(int32_t frames);

  // What the audio thread told its idle listener: the loopback device
  // cannot pause, so the listener records the calls in place of pausing.
  struct IdleCalls {
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
    // The last call was a pause.
    std::atomic<bool> paused{false};
  };
  const std::shared_ptr<IdleCalls> idleCalls = std::make_shared<IdleCalls>();

 protected:
  ALCdevice* openDevice() override;
  ALCcontext* createContext(ALCdevice* device) override;
  audio::AudioThreadHandler::IdleListener makeIdleListener(ALCdevice* device) override;
};

// Records what a load reports, in order, and on which thread.
class RecordingObserver : public audio::AudioLoadObserver {
 public:
  void audioLoadedMetadata(const audio::FileInfo& info) override;
  void audioLoaded(const audio::SPAudio& audio) override;
  void audioLoadError(const std::string& path, const SPError& error) override;

  std::vector<std::string> events;
  audio::FileInfo info;
  std::string errorPath;
  SPError error;
  bool onMainThread = true;
  bool done = false;

 private:
  void record(const std::string& event);
  const std::thread::id mainThread = std::this_thread::get_id();
};

// Counts a sound's play-ended callbacks and whether they came on the main
// thread.
struct EndCounter {
  int count = 0;
  bool onMainThread = true;
};

class AudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes 16-bit PCM as a WAV file at path in the documents storage.
  void writeWav(const std::string& path, const std::vector<int16_t>& samples, int32_t channels = 1,
                int32_t sampleRate = LoopbackOpenALSystem::SAMPLE_RATE);
  // Loads path (documents storage) into a new sound through the system and
  // waits for the outcome on the main loop and, with waitForTask, for the
  // end of the loading task (which may still hold what it loaded).
  audio::SPAudioOpenAL load(const std::string& path, std::shared_ptr<RecordingObserver>* observer = nullptr,
                            bool waitForTask = true);
  // The sound's play-ended callbacks are counted in counter.
  static void countEnds(const audio::SPAudioOpenAL& sound, const std::shared_ptr<EndCounter>& counter);
  // Waits until the audio thread has made at least passes more passes, or
  // waits for sources with none registered (it has looked at the empty
  // registries and has nothing more to see); false when neither happens for a
  // long while (a halted thread).
  bool waitForPasses(uint64_t passes = 3);
  // Runs the main loop until every call posted before now (also from other
  // threads) has run.
  void drainMainLoop();
  // Renders frames in steps, letting the audio thread refill streams
  // between steps.
  std::vector<int16_t> renderStreaming(int32_t frames, int32_t step = 1024);

  std::string root;
  std::shared_ptr<AudioTestApplication> application;
  std::shared_ptr<LoopbackOpenALSystem> system;
  std::thread::id mainThread;
};

// Frames of delay that the mixer adds before a source's first sample.
constexpr int32_t MIXER_DELAY_FRAMES = 8;
// Dither of 16-bit output.
constexpr int32_t SAMPLE_TOLERANCE = 2;

// A ramp of count frames: frame i holds i * step.
std::vector<int16_t> ramp(int32_t count, int16_t step);
// No sample louder than the dither in samples[from, end).
bool silentFrom(const std::vector<int16_t>& samples, size_t from);

}  // namespace testing
}  // namespace tarvo

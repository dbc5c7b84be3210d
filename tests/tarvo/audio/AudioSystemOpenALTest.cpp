// The OpenAL audio system and its audio thread: ends of playbacks, pause and
// resume of the whole system, stop, the cache of decoded audio and the
// download folder.
#include "tarvo/audio/AudioSystemOpenAL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "audio/AudioSystemFixture.h"
#include "support/MainLoop.h"
#include "tarvo/threading/ThreadPool.h"

namespace tarvo {
namespace audio {
namespace {

using testing::AudioSystemTest;
using testing::EndCounter;
using testing::MIXER_DELAY_FRAMES;
using testing::iterateMainLoopUntil;
using testing::ramp;
using testing::silentFrom;

const int16_t RAMP_STEP = 4;

TEST_F(AudioSystemTest, StaleEndReportNeverStopsALaterPlaybackWithTheSameSourceName) {
  struct Row {
    const char* label;
    // The later playback is the same sound played again (else another
    // sound, after the page stopped the first).
    bool sameSound;
  };
  const Row rows[] = {
      {"another sound gets the source name", false},
      {"the ended sound plays again", true},
  };
  writeWav("short.wav", std::vector<int16_t>(400, 10000));
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPAudioOpenAL first = load("short.wav");
    const SPAudioOpenAL later = row.sameSound ? first : load("ramp.wav");
    const auto firstEnds = std::make_shared<EndCounter>();
    const auto laterEnds = std::make_shared<EndCounter>();
    countEnds(first, firstEnds);
    if (!row.sameSound) countEnds(later, laterEnds);

    first->play();
    const ALuint source = first->getSourceId();
    system->render(600);
    // The audio thread has seen the end and posted it; the main loop has not
    // run it yet.
    ASSERT_TRUE(waitForPasses());
    if (!row.sameSound) first->stop();
    later->play();
    ASSERT_EQ(later->getSourceId(), source) << "OpenAL handed out another source name";

    drainMainLoop();
    EXPECT_TRUE(later->isPlaying());
    EXPECT_EQ(firstEnds->count, 0);
    EXPECT_EQ(laterEnds->count, 0);
    later->stop();
    first->stop();
  }
}

TEST_F(AudioSystemTest, PauseOfTheSystemHoldsPlayingSoundsAndResumeContinuesThem) {
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  writeWav("constant.wav", std::vector<int16_t>(8000, 10000));
  const SPAudioOpenAL playing = load("ramp.wav");
  const SPAudioOpenAL pausedByPage = load("constant.wav");
  pausedByPage->play();
  system->render(100);
  pausedByPage->pause();
  playing->play();
  system->render(1000);

  system->pauseAudioSystem();
  EXPECT_TRUE(system->isPaused());
  EXPECT_TRUE(system->getThreadHandler().isGateClosed());
  EXPECT_FALSE(playing->isPlaying());
  const float position = playing->getCurrentTime();
  EXPECT_TRUE(silentFrom(system->render(800), 64));

  // A second pause finds nothing playing; it must not forget what the first
  // one paused.
  system->pauseAudioSystem();
  system->resumeAudioSystem();
  EXPECT_FALSE(system->isPaused());
  EXPECT_FALSE(system->getThreadHandler().isGateClosed());
  EXPECT_TRUE(playing->isPlaying());
  EXPECT_FALSE(pausedByPage->isPlaying());
  EXPECT_NEAR(playing->getCurrentTime(), position, 0.001f);

  system->render(256);
  const std::vector<int16_t> out = system->render(400);
  const int32_t expected = static_cast<int32_t>(position * testing::LoopbackOpenALSystem::SAMPLE_RATE + 0.5f) + 256 +
                           100 - MIXER_DELAY_FRAMES;
  EXPECT_NEAR(out[100], expected * RAMP_STEP, 2 * RAMP_STEP);

  // A resume without a pause changes nothing.
  system->resumeAudioSystem();
  EXPECT_TRUE(playing->isPlaying());
  EXPECT_FALSE(pausedByPage->isPlaying());
}

TEST_F(AudioSystemTest, EndsAreNotReportedWhileTheSystemIsPaused) {
  writeWav("short.wav", std::vector<int16_t>(400, 10000));
  const SPAudioOpenAL sound = load("short.wav");
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);

  system->pauseAudioSystem();
  sound->play();
  system->render(600);
  drainMainLoop();
  EXPECT_EQ(ends->count, 0);

  system->resumeAudioSystem();
  ASSERT_TRUE(iterateMainLoopUntil([&ends] { return ends->count > 0; }));
  ASSERT_TRUE(waitForPasses());
  drainMainLoop();
  EXPECT_EQ(ends->count, 1);
}

// Without a registered source the loop has nothing to look at: it waits
// instead of passing, and the next registration wakes it for the usual passes.
// While it waits the device is paused (its mixer would mix silence), and it
// is resumed before the pass that finds the new source.
TEST_F(AudioSystemTest, TheLoopWaitsWhileNoSourceIsRegisteredAndWakesForOne) {
  AudioThreadHandler& handler = system->getThreadHandler();
  const auto& idle = *system->idleCalls;
  ASSERT_TRUE(iterateMainLoopUntil([&handler] { return handler.isIdle(); }));
  EXPECT_TRUE(idle.paused);
  EXPECT_EQ(idle.pauses, 1);
  EXPECT_EQ(idle.resumes, 0);
  const uint64_t passes = handler.getPassCount();
  // Thousands of passes would fit into this while passing freely.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(handler.getPassCount(), passes);
  EXPECT_TRUE(handler.isIdle());

  writeWav("short.wav", std::vector<int16_t>(400, 10000));
  const SPAudioOpenAL sound = load("short.wav");
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);
  sound->play();
  EXPECT_FALSE(handler.isIdle()) << "a registration leaves the loop marked idle";
  system->render(600);
  ASSERT_TRUE(iterateMainLoopUntil([&ends] { return ends->count > 0; }));
  // The end is reported from inside a pass, before the pass is counted.
  EXPECT_TRUE(iterateMainLoopUntil([&handler, passes] { return handler.getPassCount() > passes; }));
  EXPECT_EQ(idle.resumes, 1) << "the device plays again before the pass that found the source";

  // Unregistered again, the loop goes back to waiting, the device paused.
  sound->stop();
  ASSERT_EQ(handler.getOneShotSourceCount(), 0u);
  EXPECT_TRUE(iterateMainLoopUntil([&handler] { return handler.isIdle(); }));
  EXPECT_TRUE(idle.paused);
  EXPECT_EQ(idle.pauses, 2);
}

TEST_F(AudioSystemTest, StopWaitsForTheAudioThreadAndStartRunsItAgain) {
  struct Row {
    const char* label;
    bool paused;
  };
  const Row rows[] = {
      {"running", false},
      {"paused", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.paused) system->pauseAudioSystem();
    system->stopAudioSystem();
    EXPECT_TRUE(system->isStopped());
    EXPECT_FALSE(system->isAudioThreadRunning());
    EXPECT_EQ(system->getContext(), nullptr);
    EXPECT_EQ(system->getDevice(), nullptr);

    system->startAudioSystem();
    EXPECT_FALSE(system->isStopped());
    EXPECT_FALSE(system->isPaused());
    // The device, its mixer and the thread wait for the first sound.
    EXPECT_EQ(system->getDevice(), nullptr);
    EXPECT_FALSE(system->isAudioThreadRunning());
    const SPAudio first = system->createAudio();
    ASSERT_NE(system->getContext(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), system->getContext());
    EXPECT_TRUE(system->isAudioThreadRunning());
    EXPECT_TRUE(waitForPasses());
    // Opened once per start.
    ALCdevice* const opened = system->getDevice();
    const SPAudio second = system->createAudio();
    EXPECT_EQ(system->getDevice(), opened);
  }
}

// A sound kept across a restart opens the output when it plays again.
TEST_F(AudioSystemTest, ASoundKeptAcrossARestartOpensTheOutputWhenItPlays) {
  writeWav("short.wav", std::vector<int16_t>(400, 10000));
  const SPAudioOpenAL sound = load("short.wav");
  system->stopAudioSystem();
  system->startAudioSystem();
  ASSERT_EQ(system->getDevice(), nullptr);
  sound->play();
  EXPECT_NE(system->getDevice(), nullptr);
  EXPECT_TRUE(system->isAudioThreadRunning());
  sound->stop();
}

// Without a device the system stays silent: the first sound reports it once,
// a start reports nothing, and a sound that cannot play says why.
TEST_F(AudioSystemTest, WithoutADeviceTheFirstSoundReportsItOnce) {
  struct Deaf : testing::LoopbackOpenALSystem {
    using LoopbackOpenALSystem::LoopbackOpenALSystem;
    ALCdevice* openDevice() override { return nullptr; }
  };
  AudioSystemOpenAL::Services services;
  services.scheduler = application->getScheduler();
  services.fileSystem = application->getFileSystem();
  services.threadPool = application->getThreadPool();
  system->stopAudioSystem();
  const auto deaf = std::make_shared<Deaf>(services);
  testing::LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
  deaf->startAudioSystem();
  EXPECT_TRUE(warnings.messages().empty());
  const SPAudio first = deaf->createAudio();
  const SPAudio second = deaf->createAudio();
  EXPECT_EQ(warnings.messages(), std::vector<std::string>{"SOUND: failed to create sound system."});
  EXPECT_EQ(deaf->getContext(), nullptr);
  EXPECT_FALSE(deaf->isAudioThreadRunning());
  deaf->stopAudioSystem();
}

TEST_F(AudioSystemTest, StopReleasesTheCacheAndSoundsStayUsable) {
  writeWav("short.wav", std::vector<int16_t>(400, 10000));
  const SPAudioOpenAL sound = load("short.wav");
  sound->play();
  EXPECT_EQ(system->getCachedBufferCount(), 1u);
  system->stopAudioSystem();
  EXPECT_EQ(system->getCachedBufferCount(), 0u);
  EXPECT_EQ(system->getThreadHandler().getOneShotSourceCount(), 0u);
  sound->stop();
  EXPECT_FALSE(sound->isPlaying());
}

// The download folder is this process's: a start empties it, and leaves
// alone what another process of the same application keeps beside it.
TEST_F(AudioSystemTest, StartLeavesAnEmptyDownloadFolderOfItsOwn) {
  const io::SPFileSystem files = application->getFileSystem();
  const std::string folder = system->getDownloadFolder();
  EXPECT_EQ(folder, files->getProcessFolder() + "/URLResources");
  files->saveFile(io::FileSystem::TEMPORARY_STORAGE, folder + "/audio_file_1.ogg",
                  std::make_shared<Data>(std::string("old download")));
  files->saveFile(io::FileSystem::TEMPORARY_STORAGE, "URLResources/audio_file_2.ogg",
                  std::make_shared<Data>(std::string("another process's")));
  system->stopAudioSystem();
  system->startAudioSystem();
  EXPECT_TRUE(files->isDirectory(io::FileSystem::TEMPORARY_STORAGE, folder));
  EXPECT_TRUE(
      files->listContentsOfDirectory(io::FileSystem::TEMPORARY_STORAGE, folder, "", false, false, false).empty());
  EXPECT_TRUE(files->exists(io::FileSystem::TEMPORARY_STORAGE, "URLResources/audio_file_2.ogg"));
}

TEST_F(AudioSystemTest, DeleteUnusedBuffersKeepsHeldBuffersAndLogsTheCount) {
  writeWav("held.wav", std::vector<int16_t>(400, 1000));
  writeWav("released.wav", std::vector<int16_t>(400, 2000));
  const SPAudioOpenAL held = load("held.wav");
  SPAudioOpenAL released = load("released.wav");
  ASSERT_EQ(system->getCachedBufferCount(), 2u);
  released.reset();

  testing::LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
  system->deleteUnusedBuffers();
  EXPECT_EQ(system->getCachedBufferCount(), 1u);
  system->deleteUnusedBuffers();
  EXPECT_EQ(system->getCachedBufferCount(), 1u);
  EXPECT_EQ(warnings.messages(),
            (std::vector<std::string>{"Deleted 1 unused audio buffers", "Deleted 0 unused audio buffers"}));

  // The kept buffer still plays.
  held->play();
  EXPECT_NEAR(system->render(200)[100], 1000, testing::SAMPLE_TOLERANCE);
}

TEST_F(AudioSystemTest, OnlyAMemoryWarningPrunesTheCache) {
  struct Row {
    const char* label;
    int32_t eventType;
    size_t cachedAfter;
  };
  const Row rows[] = {
      {"memory warning", framework::MEMORY_WARNING, 0},
      {"size changed", framework::SIZE_CHANGED, 1},
      {"touch focus lost", framework::TOUCH_FOCUS_LOST, 1},
  };
  writeWav("short.wav", std::vector<int16_t>(400, 1000));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    load("short.wav");
    ASSERT_EQ(system->getCachedBufferCount(), 1u);
    application->notifyApplicationTick(SPObject());
    EXPECT_EQ(system->getCachedBufferCount(), 1u);
    application->notifyApplicationEvent(row.eventType, SPObject());
    EXPECT_EQ(system->getCachedBufferCount(), row.cachedAfter);
    system->deleteUnusedBuffers();
  }
}

// A system follows the application it was made with, and only that one: a
// system made without one keeps its cache through the registered
// application's memory warning.
TEST_F(AudioSystemTest, OnlyTheApplicationASystemWasMadeWithReachesIt) {
  writeWav("short.wav", std::vector<int16_t>(400, 1000));
  AudioSystemOpenAL::Services services;
  services.scheduler = application->getScheduler();
  services.fileSystem = application->getFileSystem();
  services.threadPool = application->getThreadPool();
  const auto unattached = std::make_shared<testing::LoopbackOpenALSystem>(services);
  SPAudio sound = unattached->createAudio();
  const auto observer = std::make_shared<testing::RecordingObserver>();
  unattached->loadAudio(sound, "short.wav", io::FileSystem::DOCUMENTS_STORAGE, observer);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&observer] { return observer->done; }));
  sound.reset();
  load("short.wav");
  ASSERT_EQ(unattached->getCachedBufferCount(), 1u);
  ASSERT_EQ(system->getCachedBufferCount(), 1u);

  application->notifyApplicationEvent(framework::MEMORY_WARNING, SPObject());
  EXPECT_EQ(system->getCachedBufferCount(), 0u);
  EXPECT_EQ(unattached->getCachedBufferCount(), 1u);
}

TEST_F(AudioSystemTest, ListenersAreToldOfHeadphonesWithoutDuplicates) {
  struct Recorder : public AudioSystemListener {
    void headphonesUnplugged(const SPAudioSystem& from) override { events.push_back(from ? "unplugged" : "null"); }
    void headphonesPluggedIn(const SPAudioSystem& from) override { events.push_back(from ? "plugged" : "null"); }
    std::vector<std::string> events;
  };
  const auto first = std::make_shared<Recorder>();
  const auto second = std::make_shared<Recorder>();
  system->addAudioSystemListener(first);
  system->addAudioSystemListener(first);
  system->addAudioSystemListener(second);
  system->notifyHeadphonesPluggedIn();
  system->removeAudioSystemListener(second);
  system->notifyHeadphonesUnplugged();
  system->removeAllAudioSystemListeners();
  system->notifyHeadphonesUnplugged();
  EXPECT_EQ(first->events, (std::vector<std::string>{"plugged", "unplugged"}));
  EXPECT_EQ(second->events, (std::vector<std::string>{"plugged"}));
}

// Hundreds of sounds started, stopped, ended and released across pauses of
// the system: nothing crashes, leaks (sanitizer build) or stays registered.
TEST_F(AudioSystemTest, ManySoundsAcrossPausesOfTheSystem) {
  writeWav("a.wav", std::vector<int16_t>(200, 500));
  writeWav("b.wav", ramp(700, 8));
  writeWav("c.wav", std::vector<int16_t>(1200, -300));
  const char* const files[] = {"a.wav", "b.wav", "c.wav"};
  const auto ends = std::make_shared<EndCounter>();
  for (int round = 0; round < 3; ++round) {
    std::vector<SPAudioOpenAL> sounds;
    for (int i = 0; i < 100; ++i) {
      sounds.push_back(load(files[i % 3], nullptr, false));
      countEnds(sounds.back(), ends);
      if (i % 5 == 0) sounds.back()->setLooping(true);
      sounds.back()->play();
    }
    system->render(150);
    system->pauseAudioSystem();
    for (size_t i = 0; i < sounds.size(); i += 7) sounds[i]->stop();
    system->render(100);
    system->resumeAudioSystem();
    for (size_t i = 0; i < sounds.size(); i += 3) sounds[i]->pause();
    system->render(900);
    ASSERT_TRUE(waitForPasses());
    drainMainLoop();
    for (size_t i = 0; i < sounds.size(); i += 2) sounds[i]->play();
    system->render(300);
  }
  EXPECT_GT(ends->count, 0);
  EXPECT_TRUE(ends->onMainThread);
  // The sounds were loaded without waiting for their loading tasks, which
  // hold what they loaded until they end: a task whose thread was held up
  // keeps a sound of the last round alive, and a live sound that plays stays
  // registered. The pause returns once the running tasks have finished.
  application->getThreadPool()->pause();
  application->getThreadPool()->resume();
  drainMainLoop();
  EXPECT_EQ(system->getThreadHandler().getOneShotSourceCount(), 0u);
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

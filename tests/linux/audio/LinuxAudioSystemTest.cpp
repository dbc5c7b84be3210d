// The Linux audio system: its MIME table, the audio policy's interruptions
// and route changes (driven by a simulated host and heard through the
// loopback device), the headless back-end rule, and the application that
// starts it.
#include "linux/audio/LinuxAudioSystem.h"

#include <AL/alc.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "MainLoop.h"
#include "TemporaryFolder.h"
#include "audio/AudioPolicySimulator.h"
#include "audio/LoopbackAudio.h"
#include "framework/FrameworkFixtures.h"
#include "framework/ServicedApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace audio {
namespace {

using testing::AudioPolicySimulator;
using testing::hasSignal;
using testing::isSilent;
using testing::iterateMainLoopUntil;
using testing::LoopbackAudioSystem;

// The default device that OpenAL offers, named by its back end; openal-soft's
// null back end names its only device "No Output".
std::string defaultDeviceName() {
  const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
  return name ? name : "";
}

// Restores one environment variable when it goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name(name) {
    const char* value = std::getenv(name);
    if (value != nullptr) saved.reset(new std::string(value));
  }
  ~SavedVariable() {
    if (saved) {
      setenv(name, saved->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  const char* const name;
  std::unique_ptr<std::string> saved;
};

class LoadObserver : public AudioLoadObserver {
 public:
  void audioLoadedMetadata(const FileInfo&) override {}
  void audioLoaded(const SPAudio&) override { loaded = true; }
  void audioLoadError(const std::string& path, const SPError& error) override {
    failure = path + ": " + (error ? error->getMessage() : std::string("no error"));
  }
  bool loaded = false;
  std::string failure;
};

// What an audio-system listener heard, and on which thread.
class HeadphonesJournal : public AudioSystemListener {
 public:
  struct Entry {
    std::string event;
    AudioSystem* system;
    std::thread::id thread;
  };
  void headphonesUnplugged(const SPAudioSystem& audioSystem) override {
    entries.push_back({"unplugged", audioSystem.get(), std::this_thread::get_id()});
  }
  void headphonesPluggedIn(const SPAudioSystem& audioSystem) override {
    entries.push_back({"pluggedIn", audioSystem.get(), std::this_thread::get_id()});
  }
  std::vector<Entry> entries;
};

// A registered application with a real scheduler and file system (storages
// in a temporary folder), and a started loopback audio system (mono,
// 44100 Hz) whose policy a simulated host drives.
class LinuxAudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-audio"));
    application = std::make_shared<testing::TestApplication>();
    application->scheduler = std::make_shared<util::LinuxScheduler>();
    auto files = std::make_shared<io::LinuxFileSystem>("audio-tests");
    for (int type = 0; type <= 4; ++type) {
      const std::string path = root + "/" + std::to_string(type);
      std::filesystem::create_directories(path);
      files->setStoragePath(static_cast<io::FileSystem::StorageType>(type), path);
    }
    application->fileSystem = files;
    framework::Application::setInstance(application);
    policy = std::make_shared<LinuxAudioPolicy>();
    LinuxAudioSystem::Services services;
    services.scheduler = application->scheduler;
    services.fileSystem = files;
    services.application = application;
    system = std::make_shared<LoopbackAudioSystem>(1, 44100, policy, services);
    system->startAudioSystem();
    system->openOutput();
    ASSERT_NE(system->getContext(), nullptr);
  }
  void TearDown() override {
    system.reset();
    framework::Application::setInstance(framework::SPApplication());
    application.reset();
    std::filesystem::remove_all(root);
  }

  // A sound holding seconds of a 440 Hz tone, loaded as the page loads one.
  SPAudio loadTone(const std::string& name, float seconds) {
    const std::string path = root + "/" + std::to_string(io::FileSystem::DOCUMENTS_STORAGE) + "/" + name;
    EXPECT_TRUE(testing::writeSineWav(path, seconds, 440.0f));
    SPAudio sound = system->createAudio();
    auto observer = std::make_shared<LoadObserver>();
    system->runAudioLoadTask(sound, name, io::FileSystem::DOCUMENTS_STORAGE, observer);
    EXPECT_TRUE(iterateMainLoopUntil([&] { return observer->loaded || !observer->failure.empty(); }));
    EXPECT_TRUE(observer->loaded) << observer->failure;
    return sound;
  }

  // Renders a block in which a stopped source fades out, then the block that
  // is checked.
  std::vector<int16_t> renderAfterSettling() {
    system->render(1024);
    return system->render(4096);
  }

  std::string root;
  std::shared_ptr<testing::TestApplication> application;
  SPLinuxAudioPolicy policy;
  std::shared_ptr<LoopbackAudioSystem> system;
};

TEST_F(LinuxAudioSystemTest, PlaysTheTypesThisBuildDecodes) {
  const bool mp3 = LinuxAudioSystem::canDecodeMP3();
  std::vector<std::string> expectedTable;
  if (mp3) expectedTable.push_back("audio/mpeg");
  expectedTable.push_back("audio/mp4");
  if (mp3) expectedTable.push_back("audio/mp3");
  expectedTable.insert(expectedTable.end(), {"audio/x-wav", "audio/ogg", "audio/wav"});
  EXPECT_EQ(system->getPlayableTypes(), expectedTable);

  struct Row {
    const char* label;
    const char* type;
    bool playable;
  } rows[] = {
      // MPEG audio goes to libsndfile, which may lack it.
      {"MPEG audio", "audio/mpeg", mp3},
      {"a part of a table entry", "audio/mp", true},
      {"Ogg with a codec parameter contains an entry", "audio/ogg; codecs=vorbis", true},
      {"the empty text occurs in every entry", "", true},
      {"WAV", "audio/wav", true},
      {"WAV under its other name", "audio/x-wav", true},
      // FFmpeg decodes AAC in MP4.
      {"MP4 audio", "audio/mp4", true},
      {"a part of the MP4 type only", "mp4", true},
      {"AAC", "audio/aac", false},
      {"WebM", "audio/webm", false},
      {"letter case counts", "AUDIO/MPEG", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(system->canPlayType(row.type), row.playable) << "type \"" << row.type << "\"";
  }
}

TEST_F(LinuxAudioSystemTest, RouteChangesReachEveryListenerOnTheMainThread) {
  auto first = std::make_shared<HeadphonesJournal>();
  auto second = std::make_shared<HeadphonesJournal>();
  system->addAudioSystemListener(first);
  system->addAudioSystemListener(second);
  AudioPolicySimulator host(policy);

  // Reasons other than a new or a lost device are ignored; had they posted
  // anything, it would arrive before the notification that follows them.
  host.changeRoute(0);
  host.changeRoute(3);
  host.plugInHeadphones();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !second->entries.empty(); }));
  host.pullOutHeadphones();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return second->entries.size() == 2; }));

  for (const auto& journal : {first, second}) {
    ASSERT_EQ(journal->entries.size(), 2u);
    EXPECT_EQ(journal->entries[0].event, "pluggedIn");
    EXPECT_EQ(journal->entries[1].event, "unplugged");
    for (const HeadphonesJournal::Entry& entry : journal->entries) {
      EXPECT_EQ(entry.system, system.get());
      EXPECT_EQ(entry.thread, std::this_thread::get_id());
    }
  }
}

TEST_F(LinuxAudioSystemTest, InterruptionPausesPlayingSoundsUntilItEnds) {
  SPAudio sound = loadTone("tone.wav", 3.0f);
  sound->play();
  ASSERT_TRUE(hasSignal(system->render(4096)));
  AudioPolicySimulator host(policy);

  host.incomingCall();
  EXPECT_TRUE(system->isInterrupted());
  EXPECT_TRUE(system->isPaused());
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  const float pausedAt = sound->getCurrentTime();
  EXPECT_GT(pausedAt, 0.0f);
  EXPECT_TRUE(isSilent(renderAfterSettling()));

  // Only the end of the interruption resumes.
  system->resumeAudioSystem();
  EXPECT_TRUE(system->isPaused());
  EXPECT_TRUE(isSilent(renderAfterSettling()));

  host.callEnded();
  EXPECT_EQ(alcGetCurrentContext(), system->getContext());
  EXPECT_FALSE(system->isInterrupted());
  EXPECT_FALSE(system->isPaused());
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_NEAR(sound->getCurrentTime(), pausedAt, 0.001f);
  EXPECT_TRUE(hasSignal(system->render(4096)));
}

TEST_F(LinuxAudioSystemTest, InterruptionOfAPausedSystemChangesNothingAndItsEndResumes) {
  SPAudio sound = loadTone("tone.wav", 3.0f);
  sound->play();
  ASSERT_TRUE(hasSignal(system->render(4096)));
  system->pauseAudioSystem();
  ASSERT_TRUE(isSilent(renderAfterSettling()));
  AudioPolicySimulator host(policy);

  host.incomingCall();
  EXPECT_TRUE(system->isPaused());
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_TRUE(isSilent(renderAfterSettling()));

  host.callEnded();
  EXPECT_FALSE(system->isPaused());
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_TRUE(hasSignal(system->render(4096)));
}

TEST_F(LinuxAudioSystemTest, OnlyAStartedSystemListensToThePolicy) {
  auto journal = std::make_shared<HeadphonesJournal>();
  system->addAudioSystemListener(journal);
  AudioPolicySimulator host(policy);
  testing::LogCaptureScope errors(3);

  // A start while started stays registered once.
  system->startAudioSystem();
  EXPECT_TRUE(errors.messages().empty());

  system->stopAudioSystem();
  EXPECT_TRUE(errors.messages().empty());
  host.incomingCall();
  EXPECT_FALSE(system->isInterrupted());
  host.callEnded();
  host.plugInHeadphones();

  // A second stop finds nothing to remove.
  system->stopAudioSystem();
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("Error while deactivating audio session. 3"), std::string::npos)
      << errors.messages()[0];

  // Started again, it hears the next report, and only that one.
  system->startAudioSystem();
  host.pullOutHeadphones();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !journal->entries.empty(); }));
  ASSERT_EQ(journal->entries.size(), 1u);
  EXPECT_EQ(journal->entries[0].event, "unplugged");

  // The policy may outlive the system: later reports find nothing.
  system.reset();
  host.incomingCall();
  host.callEnded();
  host.plugInHeadphones();
}

TEST(LinuxAudioPolicyTest, RegistrationAndRepeatedReports) {
  struct Counter : LinuxAudioPolicyListener {
    void interruptionBegan() override { ++began; }
    void interruptionEnded() override { ++ended; }
    void outputDeviceChanged(int32_t reason) override { reasons.push_back(reason); }
    int began = 0;
    int ended = 0;
    std::vector<int32_t> reasons;
  };
  LinuxAudioPolicy policy;
  auto counter = std::make_shared<Counter>();
  EXPECT_EQ(policy.addListener(counter), LinuxAudioPolicy::STATUS_OK);
  EXPECT_EQ(policy.addListener(counter), LinuxAudioPolicy::STATUS_ALREADY_REGISTERED);
  EXPECT_EQ(policy.addListener(SPLinuxAudioPolicyListener()), LinuxAudioPolicy::STATUS_NULL_LISTENER);

  // An end without a beginning, and a beginning repeated, are not passed on:
  // a host may report every focus change as it comes.
  policy.endInterruption();
  policy.beginInterruption();
  policy.beginInterruption();
  EXPECT_TRUE(policy.isInterrupted());
  policy.endInterruption();
  policy.endInterruption();
  policy.changeOutputDevice(7);
  EXPECT_EQ(counter->began, 1);
  EXPECT_EQ(counter->ended, 1);
  EXPECT_EQ(counter->reasons, std::vector<int32_t>{7});  // listeners decide which reasons count

  EXPECT_EQ(policy.removeListener(counter), LinuxAudioPolicy::STATUS_OK);
  EXPECT_EQ(policy.removeListener(counter), LinuxAudioPolicy::STATUS_NOT_REGISTERED);
  policy.beginInterruption();
  EXPECT_EQ(counter->began, 1);
}

TEST(LinuxAudioDriverTest, TheNullBackEndIsChosenOnlyWhenNoneIsConfigured) {
  SavedVariable saved("ALSOFT_DRIVERS");
  struct Row {
    const char* label;
    const char* configured;  // null: unset
    bool chosen;
    const char* result;
  } rows[] = {
      {"unset", nullptr, true, "null"},
      {"a configured back end stays", "pulse,alsa", false, "pulse,alsa"},
      {"an empty setting is a setting", "", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.configured) {
      setenv("ALSOFT_DRIVERS", row.configured, 1);
    } else {
      unsetenv("ALSOFT_DRIVERS");
    }
    EXPECT_EQ(LinuxAudioSystem::selectNullDriverUnlessConfigured(), row.chosen);
    const char* value = std::getenv("ALSOFT_DRIVERS");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, row.result);
  }
}

// openal-soft reads its back ends once per process, so the start runs in a
// fresh process of its own (the threadsafe death-test style executes this
// program again for it).
TEST(LinuxAudioDriverDeathTest, AHeadlessStartWithoutConfigurationOpensTheNullDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("ALSOFT_DRIVERS");
        auto application = std::make_shared<testing::TestApplication>();
        application->scheduler = std::make_shared<util::LinuxScheduler>();
        framework::Application::setInstance(application);
        LinuxAudioSystem::Services services;
        services.scheduler = application->scheduler;
        auto system = std::make_shared<LinuxAudioSystem>(true, SPLinuxAudioPolicy(), services);
        system->startAudioSystem();
        system->createAudio();
        const bool opened = system->getDevice() != nullptr;
        const std::string name = defaultDeviceName();
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        const bool running = system->isAudioThreadRunning();
        system->stopAudioSystem();
        fprintf(stderr, "device %s \"%s\", drivers \"%s\", audio thread %s\n", opened ? "opened" : "missing",
                name.c_str(), drivers ? drivers : "", running ? "running" : "not running");
        std::_Exit(opened && name == "No Output" && running ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "device opened \"No Output\", drivers \"null\", audio thread running");
}

// The one service that a start needs: a decision maker.
const char* const ONE_DECIDER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>ApplicationContext</key><dict><key>Modules</key><dict>"
    "<key>m</key><dict><key>Services</key><dict><key>tarvo::testing::DecisionService</key><dict/></dict></dict>"
    "</dict></dict></dict></plist>";

// The null back end, as a headless application chooses it, also when other
// tests of this program made the process's first OpenAL call.
const bool nullBackEnd = LinuxAudioSystem::selectNullDriverUnlessConfigured();

TEST(LinuxApplicationAudioTest, TheApplicationStartsWithAudioAndHandsItOut) {
  (void)nullBackEnd;
  testing::resetFixtures();
  std::string root;
  ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-app-audio"));
  framework::Application::frameworkConfigurationData =
      util::Cipher::cipher(std::make_shared<Data>(std::string(ONE_DECIDER)), "");
  auto application = std::make_shared<testing::ServicedApplication>(root);
  application->withStandIns = false;
  framework::Application::setInstance(application);

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "start after an end");
    application->init(320, 240);
    auto audioSystem = std::dynamic_pointer_cast<LinuxAudioSystem>(application->getAudioSystem());
    ASSERT_NE(audioSystem, nullptr);
    // The device, the audio thread and the sound server's watch wait for
    // the first sound.
    EXPECT_EQ(audioSystem->getDevice(), nullptr);
    EXPECT_FALSE(audioSystem->isAudioThreadRunning());
    EXPECT_FALSE(application->isWatchingSoundServer());
    audioSystem->createAudio();
    EXPECT_TRUE(application->isWatchingSoundServer());
    EXPECT_NE(audioSystem->getDevice(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), audioSystem->getContext());
    EXPECT_TRUE(audioSystem->isAudioThreadRunning());
    EXPECT_EQ(audioSystem->getAudioPolicy(), application->getAudioPolicy());

    // The host reaches the running system through the application's policy.
    AudioPolicySimulator host(application->getAudioPolicy());
    host.incomingCall();
    EXPECT_TRUE(audioSystem->isInterrupted());
    host.callEnded();
    EXPECT_FALSE(audioSystem->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), audioSystem->getContext());
    application->end();
  }

  framework::Application::setInstance(framework::SPApplication());
  application.reset();
  framework::Application::frameworkConfigurationData.reset();
  testing::resetFixtures();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

// Loading audio files into sounds: decoding on the thread pool, the cache of
// short files, streams for long ones, and every failure reported once on the
// main thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "audio/AudioSystemFixture.h"
#include "audio/AudioTestFiles.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/threading/ThreadPool.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace audio {
namespace {

using testing::AudioSystemTest;
using testing::RecordingObserver;

// The test files use the loopback device's own rate unless a test says otherwise, so frame counts
// translate directly into seconds.
const int32_t RATE = testing::LoopbackOpenALSystem::SAMPLE_RATE;

// The first load reads the file and reports its metadata before the sound is ready. The second
// finds the decoded buffer in the cache and reports just that it is loaded, so an observer cannot
// count on metadata for every load.
TEST_F(AudioSystemTest, SecondLoadOfAShortFileUsesTheCachedBuffer) {
  writeWav("short.wav", std::vector<int16_t>(800, 1000));
  std::shared_ptr<RecordingObserver> first;
  std::shared_ptr<RecordingObserver> second;
  const SPAudioOpenAL one = load("short.wav", &first);
  const SPAudioOpenAL two = load("short.wav", &second);

  EXPECT_EQ(first->events, (std::vector<std::string>{"metadata", "loaded"}));
  EXPECT_EQ(first->info.channels, 1);
  EXPECT_EQ(first->info.frames, 800u);
  EXPECT_EQ(first->info.sampleRate, static_cast<uint32_t>(RATE));
  EXPECT_EQ(second->events, (std::vector<std::string>{"loaded"}));
  EXPECT_TRUE(first->onMainThread);
  EXPECT_TRUE(second->onMainThread);
  ASSERT_NE(one->getBuffer(), nullptr);
  // Both sounds point at one buffer, which the cache counts once.
  EXPECT_EQ(one->getBuffer(), two->getBuffer());
  EXPECT_EQ(system->getCachedBufferCount(), 1u);
}

// The limit is inclusive: exactly 10 x RATE frames gives a stream, while a hundredth of a second
// less gives a buffer. The short file shows that the extension is matched whatever its case.
TEST_F(AudioSystemTest, FilesOfTenSecondsOrMoreAreStreamed) {
  struct Row {
    const char* label;
    const char* path;
    int32_t frames;
    bool streamed;
  };
  const Row rows[] = {
      {"10.0 s", "ten.wav", 10 * RATE, true},
      {"9.99 s", "almost-ten.wav", 10 * RATE - RATE / 100, false},
      {"upper-case extension", "short.WAV", 400, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    writeWav(row.path, std::vector<int16_t>(static_cast<size_t>(row.frames), 100));
    std::shared_ptr<RecordingObserver> observer;
    const SPAudioOpenAL sound = load(row.path, &observer);
    EXPECT_EQ(observer->events, (std::vector<std::string>{"metadata", "loaded"}));
    // A loaded sound has either a stream or a buffer, not both.
    EXPECT_EQ(sound->getStream() != nullptr, row.streamed);
    EXPECT_EQ(sound->getBuffer() != nullptr, !row.streamed);
    EXPECT_FLOAT_EQ(sound->getDuration(), static_cast<float>(row.frames) / RATE);
  }
  // Streams are never cached.
  EXPECT_EQ(system->getCachedBufferCount(), 2u);
}

// Each row lists the events expected up to the error. A null message means the text is not
// compared, just that an error arrived for that path.
TEST_F(AudioSystemTest, EveryLoadFailureIsReportedOnceOnTheMainThread) {
  struct Row {
    const char* label;
    const char* path;
    std::vector<std::string> events;
    const char* message;
  };
  const Row rows[] = {
      {"missing file", "missing.wav", {"error"}, "Could not find audio file named: \"missing.wav\""},
      {"no decoder for the extension", "tune.mp3", {"error"},
       "Could not find a suitable audio decoder for file \"tune.mp3\""},
      {"not a WAV file", "garbage.wav", {"error"}, "Could not read audio file metadata: \"garbage.wav\""},
      {"three channels", "three.wav", {"metadata", "error"}, "Could not decode audio data in file: \"three.wav\""},
      {"path outside its storage", "../escape.wav", {"error"}, nullptr},
  };
  application->getFileSystem()->saveFile(io::FileSystem::DOCUMENTS_STORAGE, "tune.mp3",
                                         std::make_shared<Data>(std::string("ID3 not really")));
  application->getFileSystem()->saveFile(io::FileSystem::DOCUMENTS_STORAGE, "garbage.wav",
                                         std::make_shared<Data>(std::string("this is no RIFF file at all")));
  // The header of this file can be read, so its metadata is reported before decoding refuses the
  // third channel. The other rows fail earlier and report the error alone.
  writeWav("three.wav", std::vector<int16_t>(300, 0), 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::shared_ptr<RecordingObserver> observer;
    const SPAudioOpenAL sound = load(row.path, &observer);
    // Runs what is still queued on the main loop, so that a second error would show up in the
    // events compared next.
    drainMainLoop();
    EXPECT_EQ(observer->events, row.events);
    EXPECT_TRUE(observer->onMainThread);
    EXPECT_EQ(observer->errorPath, row.path);
    ASSERT_NE(observer->error, nullptr);
    // Code 0 marks a first report; a repeated failure of the same file carries another code.
    EXPECT_EQ(observer->error->getCode(), 0);
    if (row.message) {
      EXPECT_EQ(observer->error->getMessage(), row.message);
    }
    // A failed sound is left with neither source of samples, even when its metadata had been read.
    EXPECT_EQ(sound->getBuffer(), nullptr);
    EXPECT_EQ(sound->getStream(), nullptr);
  }
  // The failed files must leave nothing among the cached buffers, including the one that got as
  // far as metadata.
  EXPECT_EQ(system->getCachedBufferCount(), 0u);
}

// The content chooses the decoder, not the name: an Ogg stream plays as Ogg
// whatever the file is called.
TEST_F(AudioSystemTest, AnOggStreamIsDecodedAsOggWhateverItsName) {
  // The Ogg file is made in a temporary folder, and its bytes are then saved into the documents
  // storage under misleading names.
  testing::TemporaryFolder folder;
  ASSERT_TRUE(testing::writeSoundFile(folder.file("tune.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, RATE,
                                      testing::sineFrames(RATE / 10, 1, RATE, 440.0, 0.5)));
  const std::vector<uint8_t> ogg = testing::readBytes(folder.file("tune.ogg"));
  ASSERT_FALSE(ogg.empty());
  for (const char* name : {"tune.flac", "tune.wav", "tune"}) {
    SCOPED_TRACE(name);
    application->getFileSystem()->saveFile(
        io::FileSystem::DOCUMENTS_STORAGE, name,
        std::make_shared<Data>(ogg.data(), static_cast<uint32_t>(ogg.size()), true));
    std::shared_ptr<RecordingObserver> observer;
    const SPAudioOpenAL sound = load(name, &observer);
    EXPECT_EQ(observer->events, (std::vector<std::string>{"metadata", "loaded"}));
    // The frame count matches the tenth of a second that was encoded, which shows that the content
    // was really understood as Ogg.
    EXPECT_EQ(observer->info.frames, static_cast<uint32_t>(RATE / 10));
    EXPECT_NE(sound->getBuffer(), nullptr);
  }
}

// A file that failed to load fails again at once, with the same message and
// the code that says it was reported before, until the file changes.
TEST_F(AudioSystemTest, AFileThatFailedFailsAgainAtOnceUntilItChanges) {
  const std::vector<uint8_t> damaged = testing::damagedOggVorbis();
  application->getFileSystem()->saveFile(io::FileSystem::DOCUMENTS_STORAGE, "bad.wav",
                                         std::make_shared<Data>(damaged.data(), static_cast<uint32_t>(damaged.size()),
                                                                true));
  const char* const message = "Could not read audio file metadata: \"bad.wav\"";
  // The order matters: the first pass makes the failure known, and the next two must find it. Each
  // pass uses a new observer, so its events belong to that load alone.
  for (const int32_t code : {0, AudioLoadObserver::REPEATED_FAILURE, AudioLoadObserver::REPEATED_FAILURE}) {
    std::shared_ptr<RecordingObserver> observer;
    load("bad.wav", &observer);
    drainMainLoop();
    EXPECT_EQ(observer->events, (std::vector<std::string>{"error"}));
    ASSERT_NE(observer->error, nullptr);
    EXPECT_EQ(observer->error->getCode(), code);
    EXPECT_EQ(observer->error->getMessage(), message);
  }
  // Replaces the content under the same path with a readable WAV file. The remembered failure must
  // no longer apply, and the load runs in full with metadata again.
  writeWav("bad.wav", std::vector<int16_t>(400, 1000));
  std::shared_ptr<RecordingObserver> observer;
  load("bad.wav", &observer);
  EXPECT_EQ(observer->events, (std::vector<std::string>{"metadata", "loaded"}));
}

// A system made with services of its own loads through them, not through
// the application's: the file exists only in its file system, and the
// application's thread pool is paused throughout.
TEST_F(AudioSystemTest, ASystemLoadsThroughTheServicesItWasMadeWith) {
  writeWav("own.wav", std::vector<int16_t>(400, 1000));
  const std::string ownRoot = root + "/own";
  ASSERT_EQ(0, mkdir(ownRoot.c_str(), 0700));
  // The storage folder under root is named after the number of the storage constant. Moving the
  // file out of it leaves the application's file system with nothing to find.
  const std::string documents = root + "/" + std::to_string(io::FileSystem::DOCUMENTS_STORAGE);
  ASSERT_EQ(0, std::rename((documents + "/own.wav").c_str(), (ownRoot + "/own.wav").c_str()));
  const auto files = std::make_shared<io::LinuxFileSystem>();
  files->setStoragePath(io::FileSystem::DOCUMENTS_STORAGE, ownRoot);
  AudioSystemOpenAL::Services services;
  // The scheduler is shared with the application, so iterating the one main loop still delivers
  // this system's events.
  services.scheduler = application->getScheduler();
  services.fileSystem = files;
  services.threadPool = std::make_shared<threading::ThreadPool>(1, application->getScheduler());
  const auto own = std::make_shared<testing::LoopbackOpenALSystem>(services);

  // A load queued on this pool by mistake could not run until the resume below, so the wait for
  // its result would not succeed.
  application->getThreadPool()->pause();
  SPAudio sound = own->createAudio();
  const auto observer = std::make_shared<RecordingObserver>();
  own->loadAudio(sound, "own.wav", io::FileSystem::DOCUMENTS_STORAGE, observer);
  // An error ends the wait too. The comparison of events then fails with the path in its message,
  // instead of the wait running out.
  ASSERT_TRUE(testing::iterateMainLoopUntil([&observer] { return observer->done || observer->error; }));
  // Pausing returns once the running task has finished, so the worker is idle before the last
  // events are drained and checked.
  services.threadPool->pause();
  application->getThreadPool()->resume();
  drainMainLoop();
  EXPECT_EQ(observer->events, (std::vector<std::string>{"metadata", "loaded"})) << observer->errorPath;
  EXPECT_EQ(observer->info.frames, 400u);
  EXPECT_NE(std::static_pointer_cast<AudioOpenAL>(sound)->getBuffer(), nullptr);
}

// Stopping comes before the load. The file is still opened and its metadata reported, but then
// neither success nor error follows, so a caller waiting for one of those would wait on.
TEST_F(AudioSystemTest, LoadOnAStoppedSystemEndsSilentlyAfterTheMetadata) {
  writeWav("short.wav", std::vector<int16_t>(400, 1000));
  system->stopAudioSystem();
  SPAudio sound = system->createAudio();
  const auto observer = std::make_shared<RecordingObserver>();
  system->loadAudio(sound, "short.wav", io::FileSystem::DOCUMENTS_STORAGE, observer);
  // Waits for any event at all, since neither the loaded event nor an error is expected to come.
  ASSERT_TRUE(testing::iterateMainLoopUntil([&observer] { return !observer->events.empty(); }));
  // Returns once the running task has finished.
  application->getThreadPool()->pause();
  application->getThreadPool()->resume();
  // With the task finished, whatever it posted is delivered here. Only after this does the absence
  // of further events mean something.
  drainMainLoop();
  EXPECT_EQ(observer->events, (std::vector<std::string>{"metadata"}));
  EXPECT_EQ(std::static_pointer_cast<AudioOpenAL>(sound)->getBuffer(), nullptr);
  EXPECT_EQ(system->getCachedBufferCount(), 0u);
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

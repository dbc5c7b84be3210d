// Loading audio from URLs: the download's file name, one download for
// concurrent loads of a URL, the downloaded file loaded and played, and
// failed downloads that leave no file behind. Served by the tests' HTTP
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioSystemFixture.h"
#include "audio/LoopbackAudio.h"
#include "net/TestHttpServer.h"
#include "support/MainLoop.h"
#include "tarvo/util/MurmurHash.h"

namespace tarvo {
namespace audio {
namespace {

using testing::AudioSystemTest;
using testing::RecordingObserver;

// Test files are written at the rate the loopback system renders at, so playback needs no rate
// conversion and a rendered sample can be compared with the value put in the file.
const int32_t RATE = testing::LoopbackOpenALSystem::SAMPLE_RATE;

// A mono 16-bit WAV file of the samples at the loopback rate.
std::string wavBytes(const std::vector<int16_t>& samples) { return testing::wavFileBytes(samples, 1, RATE); }

// Builds on the base fixture's system and application. A load makes progress while a test turns
// the main loop, so each test starts its loads first and then iterates until the observer's done
// flag is set.
class AudioURLLoadingTest : public AudioSystemTest {
 protected:
  // Starts a load of url into a new sound; the observer records it.
  SPAudioOpenAL startLoad(const std::string& url, std::shared_ptr<RecordingObserver>& observer) {
    // The observer is replaced by a new one on each call, so a variable passed in never carries
    // events over from an earlier load. The returned sound is cast to the OpenAL type without a
    // check, which holds because the system under test creates its sounds; tests need that type
    // for getBuffer().
    SPAudio sound = system->createAudio();
    observer = std::make_shared<RecordingObserver>();
    system->loadAudioFromURL(sound, url, observer);
    return std::static_pointer_cast<AudioOpenAL>(sound);
  }

  // The names in the download folder.
  std::vector<std::string> downloadedFiles() {
    std::vector<std::string> names;
    const std::string folder =
        application->getFileSystem()->getAbsolutePath(io::FileSystem::TEMPORARY_STORAGE, system->getDownloadFolder());
    // Every entry counts, whatever its name, so a partial file left by a failed download would
    // show up too. The iterator throws when the folder does not exist, so the folder has to be
    // there even if nothing was kept.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // GoogleTest makes a new fixture object for each test, so targets() starts empty and the request
  // counts below belong to one test alone.
  testing::TestHttpServer server;
};

TEST(AudioDownloadPathTest, NamedFromTheURLsHashAndTheExtensionOfItsPath) {
  struct Row {
    const char* label;
    const char* url;
    const char* extension;  // with its dot; empty for none
  };
  // The extension comes from the last part of the path alone. In the second row the last slash and
  // dot of the whole text belong to the query, and using them would give ".mp3" instead of ".wav".
  // The limit of sixteen leaves out the dot: "a" to "p" are kept after it.
  const Row rows[] = {
      {"plain file", "http://host/sounds/tone.ogg", ".ogg"},
      {"query with a slash and a dot", "http://host/tone.wav?v=2&next=/x/y.mp3", ".wav"},
      {"fragment", "http://host/tone.wav#part.exe", ".wav"},
      {"path ending in a slash", "http://host/sounds/", ""},
      {"dot only in a folder name", "http://host/a.b/tone", ""},
      {"no path at all", "http://host", ""},
      {"name ending in a dot", "http://host/tone.", ""},
      {"letter case kept", "http://host/tone.OGG", ".OGG"},
      {"parameters after a semicolon", "http://host/tone.mp3;jsessionid=1", ".mp3"},
      {"an escape stops the extension", "http://host/tone.og%67", ".og"},
      {"escaped slash and dots", "http://host/tone.w%2F..%2Fav", ""},
      {"at most sixteen characters", "http://host/tone.abcdefghijklmnopqrstuvwxyz", ".abcdefghijklmnop"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The hash covers the full URL, query and fragment included, while the extension ignores both.
    // The expected name calls the same hash function, so this checks how the name is put together
    // and not the hash values.
    const std::string expected =
        std::string("URLResources/audio_file_") + std::to_string(util::MurmurHash64A(row.url)) + row.extension;
    EXPECT_EQ(AudioSystemOpenAL::downloadPathForURL(row.url), expected);
  }
  // Two versions of one file differ only in their query: two downloads.
  EXPECT_NE(AudioSystemOpenAL::downloadPathForURL("http://host/tone.wav?v=1"),
            AudioSystemOpenAL::downloadPathForURL("http://host/tone.wav?v=2"));
}

TEST_F(AudioURLLoadingTest, ADownloadedSoundLoadsPlaysAndIsNotDownloadedAgain) {
  // A constant level lets any sample inside the sound be compared with 8000, without knowing
  // exactly where playback began.
  server.serveFile("tone.wav", wavBytes(std::vector<int16_t>(400, 8000)));
  const std::string url = server.url("/files/tone.wav?v=1");
  std::shared_ptr<RecordingObserver> first;
  const SPAudioOpenAL sound = startLoad(url, first);
  // The name is already the URL before the main loop has run, so it does not depend on the
  // download finishing.
  EXPECT_EQ(sound->getName(), url);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&first] { return first->done; }));
  EXPECT_EQ(first->events, (std::vector<std::string>{"metadata", "loaded"})) << first->errorPath;
  EXPECT_TRUE(first->onMainThread);
  EXPECT_EQ(first->info.frames, 400u);
  ASSERT_NE(sound->getBuffer(), nullptr);
  EXPECT_TRUE(application->getFileSystem()->exists(io::FileSystem::TEMPORARY_STORAGE,
                                                   system->getDownloadPath(url)));
  sound->play();
  const std::vector<int16_t> samples = system->render(200);
  EXPECT_NEAR(samples[100], 8000, 2 * testing::SAMPLE_TOLERANCE);

  // The first sound is still alive and holds its buffer. The same buffer pointer in the second
  // sound shows that the data is shared, and the single entry in targets() covers both loads.
  std::shared_ptr<RecordingObserver> second;
  const SPAudioOpenAL again = startLoad(url, second);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&second] { return second->done; }));
  EXPECT_EQ(second->events.back(), "loaded");
  EXPECT_EQ(again->getBuffer(), sound->getBuffer());
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/files/tone.wav?v=1"}));
}

TEST_F(AudioURLLoadingTest, ConcurrentLoadsOfOneURLShareOneDownload) {
  server.serveFile("shared.wav", wavBytes(std::vector<int16_t>(300, 4000)));
  const std::string url = server.url("/files/shared.wav");
  std::vector<std::shared_ptr<RecordingObserver>> observers(3);
  std::vector<SPAudioOpenAL> sounds;
  for (auto& observer : observers) sounds.push_back(startLoad(url, observer));
  // Checked before the main loop turns: three loads are waiting, but the count is of downloads and
  // not of waiters.
  EXPECT_EQ(system->getRunningDownloadCount(), 1u);
  // Waits for all three observers, since stopping at the first could check the others before they
  // are told.
  ASSERT_TRUE(testing::iterateMainLoopUntil([&observers] {
    for (const auto& observer : observers) {
      if (!observer->done) return false;
    }
    return true;
  }));
  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(observers[i]->events.back(), "loaded") << observers[i]->errorPath;
    EXPECT_NE(sounds[i]->getBuffer(), nullptr);
  }
  EXPECT_EQ(server.targets().size(), 1u);
  EXPECT_EQ(system->getRunningDownloadCount(), 0u);
  EXPECT_EQ(downloadedFiles().size(), 1u);
}

TEST_F(AudioURLLoadingTest, AFailedDownloadReportsToEveryWaiterAndLeavesNoFile) {
  struct Row {
    const char* label;
    const char* path;
    int32_t code;  // the error's code; -1: any transfer error
  };
  const Row rows[] = {
      {"not found", "/files/missing.wav", 404},
      {"server error", "/status/500", 500},
      {"body cut short", "/truncated", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string url = server.url(row.path);
    std::shared_ptr<RecordingObserver> one;
    std::shared_ptr<RecordingObserver> two;
    // Both loads start before the main loop runs, so the failure has two waiters to reach. Each
    // must get exactly one error, naming the URL and not a local path.
    const SPAudioOpenAL first = startLoad(url, one);
    const SPAudioOpenAL second = startLoad(url, two);
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return one->done && two->done; }));
    for (const auto& observer : {one, two}) {
      EXPECT_EQ(observer->events, (std::vector<std::string>{"error"}));
      EXPECT_EQ(observer->errorPath, url);
      ASSERT_NE(observer->error, nullptr);
      if (row.code >= 0) {
        EXPECT_EQ(observer->error->getCode(), row.code);
      }
    }
    EXPECT_EQ(first->getBuffer(), nullptr);
    // Checked after each row, so a leftover file is blamed on the failure that caused it.
    EXPECT_TRUE(downloadedFiles().empty());
  }
  // Loads a URL that already failed in the first row: it must report an error again, this time
  // checked for its full text.
  std::shared_ptr<RecordingObserver> notFound;
  startLoad(server.url("/files/missing.wav"), notFound);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return notFound->done; }));
  EXPECT_EQ(notFound->error->getMessage(), "The server responded with status 404 (NOT_FOUND)");
}

TEST_F(AudioURLLoadingTest, StoppingTheSystemCancelsRunningDownloadsSilently) {
  const std::string url = server.url("/slow?ms=400");
  std::shared_ptr<RecordingObserver> cancelled;
  startLoad(url, cancelled);
  // Waits until the request has reached the server, so that the stop below hits a download in
  // progress and not one that has yet to begin.
  ASSERT_TRUE(testing::iterateMainLoopUntil([this] { return !server.targets().empty(); }));
  system->stopAudioSystem();
  system->startAudioSystem();
  EXPECT_EQ(system->getRunningDownloadCount(), 0u);
  // Past the moment the server answers: nothing reaches the observer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  // The result is ignored because this only passes time while callbacks could still arrive. 600 ms
  // from the restart outlasts the 400 ms asked of the server.
  testing::iterateMainLoopUntil([until] { return std::chrono::steady_clock::now() > until; });
  EXPECT_TRUE(cancelled->events.empty());
  EXPECT_TRUE(downloadedFiles().empty());
  // The next load of the URL downloads anew instead of waiting for the
  // cancelled download.
  std::shared_ptr<RecordingObserver> next;
  // If the cancelled download were still listed as running, this load would join it and never
  // finish. The second request in targets() shows a fresh start.
  startLoad(url, next);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&next] { return next->done; }));
  EXPECT_EQ(server.targets().size(), 2u);
}

TEST_F(AudioURLLoadingTest, TextThatIsNoURLIsRefused) {
  for (const char* text : {"sounds/tone.wav", "javascript:play()", "http:/tone.wav", ""}) {
    SCOPED_TRACE(text);
    std::shared_ptr<RecordingObserver> observer;
    startLoad(text, observer);
    // Even a refusal known at once is not reported from inside the load call. The observer hears
    // of it when the main loop runs, so callers see the same order as with a real download.
    EXPECT_TRUE(observer->events.empty());
    ASSERT_TRUE(testing::iterateMainLoopUntil([&observer] { return observer->done; }));
    EXPECT_EQ(observer->events, (std::vector<std::string>{"error"}));
    EXPECT_EQ(observer->errorPath, text);
    EXPECT_EQ(observer->error->getMessage(), std::string("Audio system received an invalid URL: ") + text);
  }
  EXPECT_TRUE(server.targets().empty());
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

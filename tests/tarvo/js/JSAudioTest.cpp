// The Audio element in a real JavaScript context inside a Linux application
// whose audio system renders through OpenAL's loopback device (mono, 8000
// Hz): the events of a load, playing to the end, pause and resume, volume,
// seeking and looping, many sounds at once, canPlayType, sounds from URLs,
// a dropped playing Audio and the end of the page.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "audio/AudioTestApplication.h"
#include "audio/AudioTestFiles.h"
#include "audio/LoopbackAudio.h"
#include "framework/FrameworkFixtures.h"
#include "net/TestHttpServer.h"
#include "support/MainLoop.h"
#include "tarvo/Data.h"
#include "tarvo/audio/AudioOpenAL.h"
#include "tarvo/js/core/JSAudio.h"
#include "tarvo/js/page/FinalizationQueue.h"

extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace testing {
namespace {

const int32_t RATE = 8000;
// Samples of the sine-free fixtures are constant, so a rendered sample
// shows which part of which file plays at what volume.
const int32_t TOLERANCE = 8;
// A source that starts inside its buffer fades in over this many frames.
const int32_t FADE_IN_FRAMES = 256;

// A stopped source fades out: no sample louder than the dither from index
// from on.
bool silentFrom(const std::vector<int16_t>& samples, size_t from) {
  for (size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > DITHER_TOLERANCE) return false;
  }
  return true;
}

// A mono 16-bit WAV file at the loopback rate.
std::string wavBytes(const std::vector<int16_t>& samples) { return wavFileBytes(samples, 1, RATE); }

class JSAudioTest : public JSContextTest {
 protected:
  void SetUp() override {
    resetFixtures();
    application = AudioTestApplication::start("js-audio", [](const audio::AudioSystemOpenAL::Services& services) {
      return std::make_shared<LoopbackAudioSystem>(1, RATE, audio::SPLinuxAudioPolicy(), services);
    });
    ASSERT_TRUE(application);
    root = application->root;
    system = std::static_pointer_cast<LoopbackAudioSystem>(application->getAudioSystem());
    js::PageHost::getInstance()->setBasePath(io::FileSystem::DOCUMENTS_STORAGE, "page");
    JSContextTest::SetUp();
    // Every event of every Audio object is written down as "<name>:<type>".
    check(R"(
      var log = [];
      var TYPES = ['loadedmetadata', 'canplay', 'canplaythrough', 'play', 'pause', 'ended', 'error'];
      function watch(audio, name) {
        TYPES.forEach(function(type) {
          audio.addEventListener(type, function(e) { log.push(name + ':' + e.type); });
        });
        return audio;
      }
    )");
  }

  void TearDown() override {
    JSContextTest::TearDown();
    system.reset();
    AudioTestApplication::finish(application);
    resetFixtures();
  }

  // Writes a page file (documents storage, folder "page").
  void writeSound(const std::string& name, const std::vector<int16_t>& samples) {
    const std::string bytes = wavBytes(samples);
    application->getFileSystem()->saveFile(
        io::FileSystem::DOCUMENTS_STORAGE, "page/" + name,
        std::make_shared<Data>(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                               true));
  }

  // Runs the main loop until the script's condition holds.
  bool waitFor(const std::string& condition) {
    return iterateMainLoopUntil([this, &condition] { return evalText("!!(" + condition + ")") == "true"; });
  }

  // The log of events, joined by spaces.
  std::string events() { return evalText("log.join(' ')"); }

  // Renders frames, then lets the audio thread see what ended and the main
  // thread report it.
  std::vector<int16_t> render(int32_t frames) {
    // Until a sound opens it there is no device, and nothing to hear.
    if (system->getDevice() == nullptr) return std::vector<int16_t>(static_cast<size_t>(frames), 0);
    const std::vector<int16_t> samples = system->render(frames);
    const uint64_t target = system->getThreadHandler().getPassCount() + 3;
    // An idle loop has seen that no source is left to look at.
    EXPECT_TRUE(iterateMainLoopUntil([this, target] {
      return system->getThreadHandler().getPassCount() >= target || system->getThreadHandler().isIdle();
    }));
    return samples;
  }

  // A full collection, and what finalizers queued released.
  void collect() {
    JSGarbageCollect(ctx);
    JSSynchronousGarbageCollectForDebugging(ctx);
    js::FinalizationQueue::drain();
  }

  // The node of the Audio object the script gives.
  std::shared_ptr<js::core::JSAudioData> audioData(const std::string& script) {
    return js::core::JSAudio::getAudioData(ctx, eval(script));
  }

  std::string root;
  std::shared_ptr<AudioTestApplication> application;
  std::shared_ptr<LoopbackAudioSystem> system;
};

TEST_F(JSAudioTest, ALocalSoundLoadsPlaysToItsEndAndReportsEachStepInOrder) {
  writeSound("tone.wav", std::vector<int16_t>(400, 8000));
  // The page's first sound opens the device.
  EXPECT_EQ(system->getDevice(), nullptr);
  check(R"(
    var a = watch(new Audio('tone.wav'), 'a');
    assert(a.readyState === 0, 'loading: readyState 0, got ' + a.readyState);
    assert(a.paused === true && a.ended === false, 'paused and not ended before play');
    a.play();
    assert(log.join(' ') === 'a:play', 'play is announced at once, got ' + log.join(' '));
  )");
  ASSERT_NE(system->getDevice(), nullptr);
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  EXPECT_EQ(events(), "a:play a:loadedmetadata a:canplay a:canplaythrough");
  EXPECT_EQ(evalText("Math.abs(a.duration - 0.05) < 1e-6"), "true");
  const std::vector<int16_t> samples = render(200);
  EXPECT_NEAR(samples[100], 8000, TOLERANCE);
  render(400);
  ASSERT_TRUE(waitFor("a.ended"));
  EXPECT_EQ(events(), "a:play a:loadedmetadata a:canplay a:canplaythrough a:ended");
  check("assert(a.paused === true && a.readyState === 4, 'paused and ready once ended');");
  EXPECT_TRUE(isSilent(render(200)));
}

// A play listener sees paused false, whether the sound still loads, is
// loaded, or has played to its end.
TEST_F(JSAudioTest, PlayIsAnnouncedOncePausedReadsFalse) {
  writeSound("tone.wav", std::vector<int16_t>(400, 8000));
  check(R"(
    var seen = [];
    var a = new Audio('tone.wav');
    a.addEventListener('play', function() { seen.push(a.paused); });
    a.play();
    assert(a.paused === false, 'not paused while it loads to play');
  )");
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  check("a.pause(); a.play();");
  render(600);
  ASSERT_TRUE(waitFor("a.ended"));
  check("a.play();");
  EXPECT_EQ(evalText("seen.join()"), "false,false,false");
}

TEST_F(JSAudioTest, AMissingFileRaisesErrorAndNothingPlays) {
  check(R"(
    var a = watch(new Audio('missing.wav'), 'a');
    var handled = 0;
    a.onerror = function() { handled++; };
    a.play();
  )");
  ASSERT_TRUE(waitFor("handled === 1"));
  EXPECT_EQ(events(), "a:play a:error");
  check("assert(a.readyState === 0 && a.paused, 'still loading, paused');");
  EXPECT_TRUE(isSilent(render(200)));
  // A source that would leave the page's storage fails the same way.
  check("var b = watch(new Audio('../../secret.wav'), 'b');");
  ASSERT_TRUE(waitFor("log.indexOf('b:error') >= 0"));
}

// A file that cannot be opened, loaded again and again under new queries as
// a page may do: every load fires error, the failure is logged once, and
// a local sound's query and fragment are no part of its file's name.
TEST_F(JSAudioTest, ASoundThatFailsToOpenFailsEveryLoadAndIsLoggedOnce) {
  const std::vector<uint8_t> damaged = damagedOggVorbis();
  application->getFileSystem()->saveFile(
      io::FileSystem::DOCUMENTS_STORAGE, "page/bad.flac",
      std::make_shared<Data>(damaged.data(), static_cast<uint32_t>(damaged.size()), true));
  {
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    check(R"(
      var failed = 0, kept = [];
      function loadBad(count) {
        for (var i = 0; i < count; ++i) {
          var bad = new Audio('bad.flac?' + kept.length);
          bad.onerror = function() { failed++; };
          kept.push(bad);
        }
      }
      loadBad(300);
    )");
    ASSERT_TRUE(waitFor("failed === 300"));
    size_t pageReports = 0;
    for (const std::string& message : errors.messages()) {
      if (message.find("Audio load error") != std::string::npos) ++pageReports;
    }
    EXPECT_EQ(pageReports, 1u);
    // The decoder's own line comes with the first loads (those that ran at
    // once on the loading threads); later loads add nothing.
    const size_t lines = errors.messages().size();
    check("kept = []; loadBad(300);");
    ASSERT_TRUE(waitFor("failed === 600"));
    EXPECT_EQ(errors.messages().size(), lines);
  }
  writeSound("tone.wav", std::vector<int16_t>(400, 8000));
  check("var t = watch(new Audio('tone.wav?v=1#start'), 't'); t.play();");
  ASSERT_TRUE(waitFor("t.readyState === 4 && !t.paused"));
  EXPECT_NEAR(render(200)[100], 8000, TOLERANCE);
}

TEST_F(JSAudioTest, PauseKeepsThePositionAndPlayResumesIt) {
  // 0.2 s at 2000, then 0.2 s at 9000.
  std::vector<int16_t> steps(1600, 2000);
  steps.insert(steps.end(), 1600, 9000);
  writeSound("steps.wav", steps);
  check("var a = watch(new Audio('steps.wav'), 'a'); a.play();");
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  EXPECT_NEAR(render(400)[300], 2000, TOLERANCE);
  check(R"(
    a.pause();
    assert(a.paused === true, 'paused');
    a.pause();
  )");
  EXPECT_EQ(events(), "a:play a:loadedmetadata a:canplay a:canplaythrough a:pause");
  // A stopping source fades out over its next few frames.
  EXPECT_TRUE(silentFrom(render(400), 64));
  const double position = std::atof(evalText("a.currentTime").c_str());
  EXPECT_NEAR(position, 0.05, 0.01);
  check("a.play();");
  EXPECT_EQ(events(), "a:play a:loadedmetadata a:canplay a:canplaythrough a:pause a:play");
  // Resumed where it stopped (after the fade-in of a source that starts
  // inside its buffer): the rest of the first step, then the second.
  render(FADE_IN_FRAMES);
  const std::vector<int16_t> resumed = render(1600);
  EXPECT_NEAR(resumed[100], 2000, TOLERANCE);
  EXPECT_NEAR(resumed[1400], 9000, TOLERANCE);
}

TEST_F(JSAudioTest, VolumeSeekingAndLoopShapeWhatIsHeard) {
  std::vector<int16_t> steps(1600, 2000);
  steps.insert(steps.end(), 1600, 9000);
  writeSound("steps.wav", steps);
  check(R"(
    var a = watch(new Audio('steps.wav'), 'a');
    a.volume = 0.5;
    a.loop = true;
    a.currentTime = 0.3;
    a.play();
  )");
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  check(R"(
    assert(a.volume === 0.5, 'volume reads back, got ' + a.volume);
    assert(a.loop === true, 'loop reads back');
  )");
  // From frame 2400: the second step at half volume, then round to the
  // first.
  render(FADE_IN_FRAMES);
  const std::vector<int16_t> samples = render(1200);
  EXPECT_NEAR(samples[50], 4500, TOLERANCE);
  EXPECT_NEAR(samples[800], 1000, TOLERANCE);
  // A looping sound never ends by itself.
  render(6400);
  EXPECT_EQ(evalText("a.ended"), "false");
  EXPECT_TRUE(hasSignal(render(200), 500));
  check("a.volume = true; a.loop = 0;");
  EXPECT_EQ(evalText("a.volume"), "1");
  EXPECT_EQ(evalText("a.loop"), "false");
}

TEST_F(JSAudioTest, ManySoundsPlayAtOnceAndOneSourceDecodesOnce) {
  writeSound("tick.wav", std::vector<int16_t>(800, 1000));
  check("var first = watch(new Audio('tick.wav'), 'first');");
  ASSERT_TRUE(waitFor("first.readyState === 4"));
  check(R"(
    var many = [first];
    for (var i = 1; i < 8; ++i) many.push(watch(new Audio('tick.wav'), 'n' + i));
  )");
  ASSERT_TRUE(waitFor("many.every(function(a) { return a.readyState === 4; })"));
  // The later loads found the decoded buffer: no metadata to report.
  EXPECT_EQ(evalText("log.filter(function(e) { return /loadedmetadata/.test(e); }).join(' ')"),
            "first:loadedmetadata");
  EXPECT_EQ(system->getCachedBufferCount(), 1u);
  check("many.forEach(function(a) { a.play(); });");
  EXPECT_NEAR(render(200)[100], 8000, TOLERANCE);
  render(800);
  ASSERT_TRUE(waitFor("many.every(function(a) { return a.ended; })"));
}

TEST_F(JSAudioTest, CanPlayTypeAnswersForWhatThisBuildDecodes) {
  const std::string mp3 = audio::LinuxAudioSystem::canDecodeMP3() ? "probably" : "";
  struct Row {
    const char* type;
    std::string expected;
  };
  const Row rows[] = {
      {"audio/ogg", "probably"},
      {"audio/ogg; codecs=vorbis", "probably"},
      {"audio/wav", "probably"},
      {"audio/x-wav", "probably"},
      {"audio/mpeg", mp3},
      {"audio/mp3", mp3},
      {"audio/mp4", "probably"},
      {"audio/aac", ""},
      {"video/webm", ""},
      {"audio/OGG", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(evalText(std::string("new Audio().canPlayType('") + row.type + "')"), row.expected);
  }
  EXPECT_EQ(evalText("typeof new Audio().canPlayType()"), "string");
  EXPECT_EQ(evalText("new Audio().canPlayType()"), "");
}

// Made in a function of its own, so that no copy of the object stays on the
// stack that the collector scans.
__attribute__((noinline)) std::weak_ptr<js::core::JSAudioData> playDroppedAudio(JSAudioTest* test,
                                                                                 JSContextRef ctx) {
  JSStringRef source = JSStringCreateWithUTF8CString(
      "(function() { var a = new Audio('long.wav'); a.addEventListener('ended', heard); a.play(); return a; })()");
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, nullptr);
  JSStringRelease(source);
  (void)test;
  return js::core::JSAudio::getAudioData(ctx, value);
}

TEST_F(JSAudioTest, ADroppedPlayingAudioPlaysToItsEndAndIsThenReleased) {
  writeSound("long.wav", std::vector<int16_t>(1600, 6000));
  check("var heardCount = 0; function heard() { heardCount++; }");
  const std::weak_ptr<js::core::JSAudioData> node = playDroppedAudio(this, ctx);
  ASSERT_FALSE(node.expired());
  std::weak_ptr<audio::Audio> sound = node.lock()->getAudio();
  ASSERT_TRUE(iterateMainLoopUntil([&node] { return node.lock()->getState() == js::core::JSAudioData::PLAYING; }));
  for (int i = 0; i < 3; ++i) collect();
  ASSERT_FALSE(node.expired());
  EXPECT_TRUE(node.lock()->isJSObjectProtected());
  EXPECT_NEAR(render(200)[100], 6000, TOLERANCE);
  render(1600);
  ASSERT_TRUE(waitFor("heardCount === 1"));
  EXPECT_FALSE(node.lock()->isJSObjectProtected());
  for (int i = 0; i < 20 && !sound.expired(); ++i) {
    eval("var garbage = []; for (var i = 0; i < 500; ++i) garbage.push({ i: i });");
    collect();
  }
  EXPECT_TRUE(node.expired());
  EXPECT_TRUE(sound.expired());
}

TEST_F(JSAudioTest, NothingPlaysAfterThePageEnds) {
  writeSound("long.wav", std::vector<int16_t>(4000, 6000));
  writeSound("late.wav", std::vector<int16_t>(4000, 3000));
  const std::shared_ptr<js::core::JSAudioData> playing = audioData("var a = new Audio('long.wav'); a.loop = true; a.play(); a");
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  EXPECT_TRUE(hasSignal(render(200)));
  // A second sound asked to play while its file still loads.
  const std::shared_ptr<js::core::JSAudioData> loading = audioData("var b = new Audio('late.wav'); b.play(); b");
  context->endGlobalContext();
  EXPECT_FALSE(playing->getAudio()->isPlaying());
  // The late load finishes after the page; it must not start.
  application->getThreadPool()->pause();
  application->getThreadPool()->resume();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(loading->getAudio()->isPlaying());
  EXPECT_TRUE(isSilent(render(400)));
}

TEST_F(JSAudioTest, ASoundServedOverHTTPLoadsAndPlays) {
  TestHttpServer server;
  server.serveFile("remote.wav", wavBytes(std::vector<int16_t>(400, 7000)));
  check("var a = watch(new Audio('" + server.url("/files/remote.wav") + "'), 'a'); a.play();");
  ASSERT_TRUE(waitFor("a.readyState === 4 && !a.paused"));
  EXPECT_EQ(events(), "a:play a:loadedmetadata a:canplay a:canplaythrough");
  EXPECT_NEAR(render(200)[100], 7000, TOLERANCE);
  check("var b = watch(new Audio('" + server.url("/files/gone.wav") + "'), 'b');");
  ASSERT_TRUE(waitFor("log.indexOf('b:error') >= 0"));
}

TEST_F(JSAudioTest, SourcesElementsAndSharedMembers) {
  writeSound("tone.wav", std::vector<int16_t>(400, 8000));
  check(R"(
    assert(Audio === HTMLAudioElement && Audio === HTMLMediaElement, 'one constructor, three names');
    var a = watch(new Audio(), 'a');
    assert(a instanceof Audio && a instanceof HTMLElement, 'an element');
    assert(a.src === '' && a.preload === 'auto' && a.readyState === 0, 'empty at first');
    assert(new Audio().buffered === a.buffered && typeof a.buffered === 'object', 'one shared buffered object');
    a.src = 'tone.wav?v=2';
    assert(a.src === 'tone.wav', 'the property drops the query, got ' + a.src);
    var b = new Audio('tone.wav?v=3');
    assert(b.src === 'tone.wav?v=3', 'the constructor keeps it, got ' + b.src);
    a.duration = 9; a.ended = true; a.paused = false;
    assert(a.paused === true && a.ended === false, 'read-only states ignore writes');
    assert(Audio.prototype.play.call({}) === undefined, 'a foreign this does nothing');
  )");
  ASSERT_TRUE(waitFor("a.readyState === 4 && b.readyState === 4"));
  check("a.src = 'tone.wav';");
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(evalText("log.filter(function(e) { return e === 'a:canplay'; }).length"), "1");

  // The element of the tag: its attribute "src" is the property.
  JSObjectRef element = context->createElement(ctx, "audio");
  ASSERT_NE(element, nullptr);
  JSValueProtect(ctx, element);
  const std::shared_ptr<js::core::JSAudioData> node = js::core::JSAudio::getAudioData(ctx, element);
  ASSERT_NE(node, nullptr);
  node->setAttribute("src", "tone.wav?from=markup");
  EXPECT_EQ(node->getSrc(), "tone.wav");
  EXPECT_EQ(node->getAttribute("src"), "tone.wav");
  ASSERT_TRUE(iterateMainLoopUntil([&node] { return node->getState() == js::core::JSAudioData::LOADED; }));
  JSValueUnprotect(ctx, element);
}

TEST_F(JSAudioTest, PauseBeforeTheLoadCancelsThePlayAndDisposeStops) {
  writeSound("tone.wav", std::vector<int16_t>(400, 8000));
  check("var a = watch(new Audio('tone.wav'), 'a'); a.play(); a.pause();");
  ASSERT_TRUE(waitFor("a.readyState === 4"));
  EXPECT_EQ(events(), "a:play a:pause a:loadedmetadata a:canplay a:canplaythrough");
  check("assert(a.paused, 'still paused once loaded');");
  EXPECT_TRUE(isSilent(render(200)));
  check("a.play(); a.dispose();");
  EXPECT_TRUE(silentFrom(render(400), 64));
  check("assert(a.readyState === 4, 'a disposed audio reads 4, got ' + a.readyState);");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

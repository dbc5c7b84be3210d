// Sounds heard through the loopback device: one-shot buffers and streams,
// positions, looping, volume and the end of a playback.
#include "tarvo/audio/AudioOpenAL.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/AudioSystemFixture.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace audio {
namespace {

using testing::AudioSystemTest;
using testing::EndCounter;
using testing::MIXER_DELAY_FRAMES;
using testing::SAMPLE_TOLERANCE;
using testing::iterateMainLoopUntil;
using testing::ramp;
using testing::silentFrom;

// At this rate one second of rendered output is RATE frames, so positions in seconds and indexes
// into the output convert directly.
const int32_t RATE = testing::LoopbackOpenALSystem::SAMPLE_RATE;
// Each frame of a ramp has its own value, so a sample tells which frame it came from. The longest
// ramp used, 8000 frames, ends at 7999 x 4 = 31996, which still fits 16 bits.
const int16_t RAMP_STEP = 4;
// Frames rendered and thrown away before comparing, when a source starts in the middle of its
// buffer.
const int32_t FADE_IN_FRAMES = 256;
// Frames after which a new position or a fade has settled in the mix.
const int32_t SETTLE_FRAMES = 16;

// Counts the frames of out[from, from + count) that differ from the ramp
// value (firstFrame + i) * RAMP_STEP, wrapping every period frames, by more
// than tolerance.
int countRampMismatches(const std::vector<int16_t>& out, size_t from, int32_t count, int32_t firstFrame,
                        int32_t period, int32_t tolerance = SAMPLE_TOLERANCE) {
  int mismatches = 0;
  for (int32_t i = 0; i < count; ++i) {
    // With a period of 800, frame 801 is expected to hold (801 % 800) x 4 = 4.
    const int32_t expected = ((firstFrame + i) % period) * RAMP_STEP;
    const int32_t got = out[from + static_cast<size_t>(i)];
    // The count goes up inside the condition, so each mismatch is counted but just the first three
    // are printed.
    if (std::abs(got - expected) > tolerance && ++mismatches <= 3) {
      ADD_FAILURE() << "sample " << from + static_cast<size_t>(i) << ": expected " << expected << ", got " << got;
    }
  }
  return mismatches;
}

// The ramp frame that out[index] carries.
int32_t rampFrameAt(const std::vector<int16_t>& out, size_t index) {
  // Adding half a step rounds to the nearest frame: a sample of 4003 gives 4005 / 4 = 1001.
  return (out[index] + RAMP_STEP / 2) / RAMP_STEP;
}

TEST_F(AudioSystemTest, OneShotPlaysItsSamplesThenSilenceAndReportsItsEndOnceOnTheMainThread) {
  writeWav("ramp.wav", ramp(4000, RAMP_STEP));
  const SPAudioOpenAL sound = load("ramp.wav");
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);

  sound->play();
  ASSERT_TRUE(sound->isPlaying());
  const std::vector<int16_t> out = system->render(4400);
  // The mixer delays its output, so frame 0 of the file is looked for at index MIXER_DELAY_FRAMES.
  EXPECT_EQ(countRampMismatches(out, MIXER_DELAY_FRAMES, 4000, 0, 4000), 0);
  EXPECT_TRUE(silentFrom(out, 4000 + MIXER_DELAY_FRAMES + 16));

  ASSERT_TRUE(iterateMainLoopUntil([&ends] { return ends->count > 0; }));
  // Gives the system time to report the end a second time by mistake before the count is compared
  // with 1.
  ASSERT_TRUE(waitForPasses());
  drainMainLoop();
  EXPECT_EQ(ends->count, 1);
  EXPECT_TRUE(ends->onMainThread);
  EXPECT_FALSE(sound->isPlaying());
  // At its end the sound gives up its source and goes back to the start.
  EXPECT_EQ(sound->getSourceId(), AudioOpenAL::NO_SOURCE);
  EXPECT_FLOAT_EQ(sound->getCurrentTime(), 0.0f);
}

TEST_F(AudioSystemTest, PauseIsSilentAndPlayResumesAtThePosition) {
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  const SPAudioOpenAL sound = load("ramp.wav");
  sound->setVolume(1.0f);
  sound->play();
  const std::vector<int16_t> before = system->render(2000);
  const int32_t heard = rampFrameAt(before, 1999);

  sound->pause();
  EXPECT_FALSE(sound->isPlaying());
  // Pausing gives the source back as well, so the position has to be kept by the sound itself
  // until the next play.
  EXPECT_EQ(sound->getSourceId(), AudioOpenAL::NO_SOURCE);
  // Converts seconds to frames, with 0.5 added so that the cast rounds to the nearest frame
  // instead of cutting down.
  const int32_t pausedFrame = static_cast<int32_t>(sound->getCurrentTime() * RATE + 0.5f);
  EXPECT_NEAR(pausedFrame, heard, 16);
  EXPECT_TRUE(silentFrom(system->render(800), 64));

  sound->play();
  // A source that starts inside its buffer fades in over its first mix.
  system->render(FADE_IN_FRAMES);
  const std::vector<int16_t> after = system->render(800);
  // The expected frame counts on from the pause: the faded and settling frames have passed, less
  // the mixer's delay. The tolerance of two ramp steps allows for the rounding of the paused
  // position.
  EXPECT_EQ(countRampMismatches(after, SETTLE_FRAMES, 800 - SETTLE_FRAMES,
                                pausedFrame + FADE_IN_FRAMES + SETTLE_FRAMES - MIXER_DELAY_FRAMES, 8000, 2 * RAMP_STEP),
            0);
}

TEST_F(AudioSystemTest, StopThenPlayStartsFromTheBeginning) {
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  const SPAudioOpenAL sound = load("ramp.wav");
  sound->play();
  system->render(2000);
  sound->stop();
  // Unlike a pause, a stop drops the position, so the next play begins at frame 0.
  EXPECT_FLOAT_EQ(sound->getCurrentTime(), 0.0f);
  EXPECT_TRUE(silentFrom(system->render(400), 64));

  sound->play();
  const std::vector<int16_t> out = system->render(1000);
  EXPECT_EQ(countRampMismatches(out, MIXER_DELAY_FRAMES, 900, 0, 8000), 0);
}

TEST_F(AudioSystemTest, LoopingOneShotStartsOverAndNeverEnds) {
  writeWav("short.wav", ramp(800, RAMP_STEP));
  const SPAudioOpenAL sound = load("short.wav");
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);
  sound->setLooping(true);
  sound->play();
  EXPECT_TRUE(sound->isLooping());

  const std::vector<int16_t> out = system->render(2500);
  // 2400 frames are three passes over the 800-frame file, so the joins are checked too: after 3196
  // the next sample must be 0 again, with no gap.
  EXPECT_EQ(countRampMismatches(out, MIXER_DELAY_FRAMES, 2400, 0, 800), 0);
  ASSERT_TRUE(waitForPasses());
  drainMainLoop();
  EXPECT_EQ(ends->count, 0);
  EXPECT_TRUE(sound->isPlaying());
}

TEST_F(AudioSystemTest, SetCurrentTimeMovesThePlayingPosition) {
  struct Row {
    const char* label;
    bool whilePlaying;
    // Frames rendered before the check: a source that starts inside its
    // buffer fades in over its first mix.
    int32_t fadeFrames;
  };
  const Row rows[] = {
      {"set while idle, applied by play", false, FADE_IN_FRAMES},
      {"set while playing", true, 0},
  };
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPAudioOpenAL sound = load("ramp.wav");
    if (row.whilePlaying) {
      sound->play();
      system->render(400);
    }
    sound->setCurrentTime(0.5f);
    // In the row that is already playing this second play must change nothing; in the idle row it
    // starts the sound at the stored position.
    sound->play();
    if (row.fadeFrames > 0) system->render(row.fadeFrames);
    const std::vector<int16_t> out = system->render(600);
    // 0.5 s is frame 4000.
    EXPECT_EQ(countRampMismatches(out, SETTLE_FRAMES, 600 - SETTLE_FRAMES,
                                  4000 + row.fadeFrames + SETTLE_FRAMES - MIXER_DELAY_FRAMES, 8000, 2 * RAMP_STEP),
              0);
    // The time counts the rendered frames: 0.5 + 600 / 8000 = 0.575 s while playing, or about
    // 0.607 s with the 256 fade frames added.
    EXPECT_NEAR(sound->getCurrentTime(), 0.5f + static_cast<float>(row.fadeFrames + 600) / RATE, 0.01f);
    // Without this the sound would still be mixed into the output of the next row.
    sound->stop();
  }
}

TEST_F(AudioSystemTest, VolumeSetWhileIdleIsAppliedAtTheNextPlay) {
  writeWav("constant.wav", std::vector<int16_t>(4000, 10000));
  const SPAudioOpenAL sound = load("constant.wav");
  sound->setVolume(0.5f);
  EXPECT_FLOAT_EQ(sound->getVolume(), 0.5f);
  sound->play();
  const std::vector<int16_t> out = system->render(400);
  // Half of 10000, checked early and near the end of the output to show that the level holds.
  EXPECT_NEAR(out[200], 5000, SAMPLE_TOLERANCE);
  EXPECT_NEAR(out[390], 5000, SAMPLE_TOLERANCE);
  EXPECT_FLOAT_EQ(sound->getVolume(), 0.5f);
}

TEST_F(AudioSystemTest, SecondPlayWhilePlayingChangesNothing) {
  writeWav("ramp.wav", ramp(8000, RAMP_STEP));
  const SPAudioOpenAL sound = load("ramp.wav");
  sound->play();
  system->render(1000);
  const ALuint source = sound->getSourceId();
  // The serial is compared along with the source, since a restart could reuse the same source id.
  const uint64_t serial = sound->getPlaybackSerial();
  sound->play();
  EXPECT_EQ(sound->getSourceId(), source);
  EXPECT_EQ(sound->getPlaybackSerial(), serial);
  const std::vector<int16_t> out = system->render(500);
  // The ramp goes on where the first 1000 frames left off, which a restart from frame 0 would
  // break.
  EXPECT_EQ(countRampMismatches(out, 0, 500, 1000 - MIXER_DELAY_FRAMES, 8000), 0);
}

// 88200 frames at 44100 per second are 2 s, so the file's own rate counts and not the device's. A
// sound with nothing loaded lasts 0 s.
TEST_F(AudioSystemTest, DurationIsFramesOverSampleRate) {
  writeWav("two-seconds.wav", std::vector<int16_t>(88200, 0), 1, 44100);
  EXPECT_FLOAT_EQ(load("two-seconds.wav")->getDuration(), 2.0f);
  EXPECT_FLOAT_EQ(system->createAudio()->getDuration(), 0.0f);
}

// A stream of 10 s: frame i holds (i % RATE) * RAMP_STEP.
std::vector<int16_t> streamSamples() {
  // The ramp starts over every second because ten seconds of it would reach 79999 x 4 = 319996,
  // far beyond 16 bits.
  std::vector<int16_t> samples(static_cast<size_t>(10 * RATE));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % RATE) * RAMP_STEP);
  return samples;
}

TEST_F(AudioSystemTest, StreamPlaysEveryChunkInOrderThenReportsItsEndOnce) {
  writeWav("long.wav", streamSamples());
  const SPAudioOpenAL sound = load("long.wav");
  ASSERT_NE(sound->getStream(), nullptr);
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);

  sound->play();
  const std::vector<int16_t> out = renderStreaming(10 * RATE + 2000);
  // One comparison runs over the whole ten seconds, so a gap or a shift where two chunks meet
  // shows up as mismatches.
  EXPECT_EQ(countRampMismatches(out, MIXER_DELAY_FRAMES, 10 * RATE, 0, RATE), 0);
  EXPECT_TRUE(silentFrom(out, 10 * RATE + MIXER_DELAY_FRAMES + 16));

  ASSERT_TRUE(iterateMainLoopUntil([&ends] { return ends->count > 0; }));
  ASSERT_TRUE(waitForPasses());
  drainMainLoop();
  EXPECT_EQ(ends->count, 1);
  EXPECT_TRUE(ends->onMainThread);
  // After the end the streaming thread's handler must no longer hold this source.
  EXPECT_EQ(system->getThreadHandler().getStreamingSourceCount(), 0u);
}

TEST_F(AudioSystemTest, LoopingStreamGoesOnFromTheStartWithoutAnEnd) {
  writeWav("long.wav", streamSamples());
  const SPAudioOpenAL sound = load("long.wav");
  const auto ends = std::make_shared<EndCounter>();
  countEnds(sound, ends);
  sound->setLooping(true);
  sound->play();
  const std::vector<int16_t> out = renderStreaming(11 * RATE);
  // Eleven seconds go one second past the end of the file. Its length is a whole number of ramp
  // periods, so the return to the start must continue the pattern without a break.
  EXPECT_EQ(countRampMismatches(out, MIXER_DELAY_FRAMES, 11 * RATE - MIXER_DELAY_FRAMES, 0, RATE), 0);
  drainMainLoop();
  EXPECT_EQ(ends->count, 0);
  EXPECT_TRUE(sound->isPlaying());
  sound->stop();
  // Checked right after the stop with no waiting, so the source must be gone from the handler by
  // the time stop returns.
  EXPECT_EQ(system->getThreadHandler().getStreamingSourceCount(), 0u);
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

#include "tarvo/audio/OggDecoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "audio/AudioTestFiles.h"

namespace tarvo {
namespace audio {
namespace {

constexpr uint32_t RATE = 44100;
constexpr uint32_t CHANNELS = 2;
constexpr uint32_t FRAMES = 2 * RATE;
constexpr double FREQUENCY = 440.0;
constexpr double AMPLITUDE = 0.5;

// Normalised correlation of the first channel of decoded PCM, starting at
// frame start of the sound, with the sine written.
double correlationWithSine(const std::vector<uint8_t>& data, uint32_t start) {
  const std::vector<int16_t> samples = testing::samplesOf(data);
  double product = 0, decodedEnergy = 0, sineEnergy = 0;
  for (size_t frame = 0; frame < samples.size() / CHANNELS; ++frame) {
    const double decoded = samples[frame * CHANNELS];
    const double sine = std::sin(2.0 * M_PI * FREQUENCY * static_cast<double>(start + frame) / RATE);
    product += decoded * sine;
    decodedEnergy += decoded * decoded;
    sineEnergy += sine * sine;
  }
  return product / std::sqrt(decodedEnergy * sineEnergy);
}

// Two seconds of a 440 Hz sine at half scale in stereo Ogg Vorbis.
class OggDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new testing::TemporaryFolder();
    ASSERT_TRUE(testing::writeSoundFile(folder->file("sine.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, CHANNELS, RATE,
                                        testing::sineFrames(FRAMES, CHANNELS, RATE, FREQUENCY, AMPLITUDE)));
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void openSine() {
    ASSERT_TRUE(decoder.openFile(folder->file("sine.ogg")));
    ASSERT_TRUE(decoder.readFileInfo(info));
  }

  static testing::TemporaryFolder* folder;
  OggDecoder decoder;
  FileInfo info;
};

testing::TemporaryFolder* OggDecoderTest::folder = nullptr;

TEST_F(OggDecoderTest, DecodesTheWholeFileCloseToTheSineAndClosesIt) {
  const int filesBefore = testing::openFileCount();
  openSine();
  EXPECT_EQ(info.name, folder->file("sine.ogg"));
  EXPECT_EQ(info.sampleRate, RATE);
  EXPECT_EQ(info.channels, CHANNELS);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.frames, FRAMES);

  std::vector<uint8_t> data;
  ASSERT_TRUE(decoder.decodeFile(data));
  EXPECT_EQ(testing::openFileCount(), filesBefore);
  ASSERT_EQ(data.size(), static_cast<size_t>(FRAMES) * CHANNELS * 2);
  EXPECT_GT(correlationWithSine(data, 0), 0.99);
  const std::vector<int16_t> samples = testing::samplesOf(data);
  double energy = 0;
  for (int16_t sample : samples) energy += static_cast<double>(sample) * sample;
  const double rms = std::sqrt(energy / samples.size());
  EXPECT_NEAR(rms, AMPLITUDE * 32767 / std::sqrt(2.0), 0.05 * rms);

  // The stream is released with the file: decoding again fails.
  bool endOfData = false;
  EXPECT_FALSE(decoder.decodeChunk(16, false, data, endOfData));
}

TEST_F(OggDecoderTest, SeekMovesTheStreamAndTellReportsIt) {
  openSine();
  decoder.seek(1.5f);
  EXPECT_FLOAT_EQ(decoder.tell(), 1.5f);
  std::vector<uint8_t> data;
  bool endOfData = true;
  ASSERT_TRUE(decoder.decodeChunk(4410, false, data, endOfData));
  EXPECT_FALSE(endOfData);
  ASSERT_EQ(data.size(), 4410u * CHANNELS * 2);
  EXPECT_GT(correlationWithSine(data, RATE * 3 / 2), 0.99);
  EXPECT_FLOAT_EQ(decoder.tell(), 1.6f);

  decoder.seek(10.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 2.0f);
  decoder.seek(-1.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.0f);
}

TEST_F(OggDecoderTest, ChunksEndAtTheEndOrLoopWithoutAGap) {
  openSine();
  // 1.875 s is frame 82687.5: seeking truncates to a whole frame.
  const uint32_t start = 82687;
  const uint32_t tail = FRAMES - start;
  decoder.seek(1.875f);
  std::vector<uint8_t> data;
  bool endOfData = false;
  ASSERT_TRUE(decoder.decodeChunk(RATE, false, data, endOfData));
  EXPECT_TRUE(endOfData);
  EXPECT_EQ(data.size(), static_cast<size_t>(tail) * CHANNELS * 2);

  // A looping chunk of 0.5 s from there holds the tail and then the start:
  // full length, and the part after the wrap is the sine from its start.
  decoder.seek(1.875f);
  ASSERT_TRUE(decoder.decodeChunk(RATE / 2, true, data, endOfData));
  EXPECT_FALSE(endOfData);
  ASSERT_EQ(data.size(), static_cast<size_t>(RATE / 2) * CHANNELS * 2);
  const size_t wrapByte = static_cast<size_t>(tail) * CHANNELS * 2;
  EXPECT_GT(correlationWithSine(std::vector<uint8_t>(data.begin(), data.begin() + wrapByte), start), 0.99);
  EXPECT_GT(correlationWithSine(std::vector<uint8_t>(data.begin() + wrapByte, data.end()), 0), 0.99);
  EXPECT_FLOAT_EQ(decoder.tell(), static_cast<float>(RATE / 2 - tail) / RATE);
}

TEST_F(OggDecoderTest, EmptyStreamEndsALoopingChunk) {
  const std::string path = folder->file("empty.ogg");
  ASSERT_TRUE(testing::writeSoundFile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, std::vector<float>()));
  ASSERT_TRUE(decoder.openFile(path));
  ASSERT_TRUE(decoder.readFileInfo(info));
  EXPECT_EQ(info.frames, 0u);
  std::vector<uint8_t> data;
  bool endOfData = false;
  ASSERT_TRUE(decoder.decodeChunk(4096, true, data, endOfData));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(endOfData);
}

// A header's numbers are outside bytes. A sample rate beyond any real one
// (which would make every length look shorter than the ten seconds of a
// one-shot sound) and a length beyond a 32-bit frame count are refused; a
// plausible length that the stream does not keep costs no memory, since
// decoding grows its buffer as PCM really arrives.
TEST_F(OggDecoderTest, RefusesForgedRatesAndLengthsAndAllocatesOnlyWhatItDecodes) {
  const std::vector<uint8_t> sine = testing::readBytes(folder->file("sine.ogg"));
  struct Row {
    const char* label;
    // -1 keeps the file's own value.
    int64_t sampleRate;
    int64_t lastGranule;
    bool accepted;
  };
  const Row rows[] = {
      {"rate of 2^31 - 1", INT32_MAX, -1, false},
      {"rate just above the highest", AudioDecoder::MAX_SAMPLE_RATE + 1, -1, false},
      {"the highest rate", AudioDecoder::MAX_SAMPLE_RATE, -1, true},
      {"more frames than 32 bits count", -1, int64_t(1) << 40, false},
      {"rate of 2^31 - 1 and 2^40 frames", INT32_MAX, int64_t(1) << 40, false},
      // 400 MB of PCM announced; the stream ends after its two seconds.
      {"100 million frames announced", -1, 100000000, true},
      // Fewer than the stream holds: the buffer grows past the announced size.
      {"1000 frames announced", -1, 1000, true},
  };
  const int filesBefore = testing::openFileCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = folder->file("forged.ogg");
    const std::vector<uint8_t> forged = testing::forgedOggVorbis(sine, row.sampleRate, row.lastGranule);
    ASSERT_FALSE(forged.empty());
    ASSERT_TRUE(testing::writeBytes(path, forged));
    OggDecoder forgedDecoder;
    ASSERT_TRUE(forgedDecoder.openFile(path));
    testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    FileInfo forgedInfo;
    if (!row.accepted) {
      EXPECT_FALSE(forgedDecoder.readFileInfo(forgedInfo));
      ASSERT_EQ(errors.messages().size(), 1u);
      EXPECT_EQ(errors.messages()[0].rfind("Implausible audio layout in file \"" + path + "\"", 0), 0u)
          << errors.messages()[0];
      EXPECT_EQ(testing::openFileCount(), filesBefore);
      std::vector<uint8_t> data;
      EXPECT_FALSE(forgedDecoder.decodeFile(data));
      EXPECT_TRUE(data.empty());
      continue;
    }
    ASSERT_TRUE(forgedDecoder.readFileInfo(forgedInfo));
    EXPECT_EQ(forgedInfo.sampleRate, row.sampleRate < 0 ? RATE : row.sampleRate);
    EXPECT_EQ(forgedInfo.frames, row.lastGranule < 0 ? FRAMES : row.lastGranule);
    std::vector<uint8_t> data;
    ASSERT_TRUE(forgedDecoder.decodeFile(data));
    EXPECT_TRUE(errors.messages().empty());
    // Every packet of the stream is decoded, more or fewer than announced;
    // only the last one is trimmed by what the last page claims.
    EXPECT_GE(data.size(), static_cast<size_t>(FRAMES - 2048) * CHANNELS * 2);
    EXPECT_LE(data.size(), static_cast<size_t>(FRAMES + 4096) * CHANNELS * 2);
    EXPECT_LT(data.capacity(), size_t(64) << 20);
    EXPECT_EQ(testing::openFileCount(), filesBefore);
  }
}

TEST_F(OggDecoderTest, FilesThatAreNotOggAreReportedAndClosed) {
  const int filesBefore = testing::openFileCount();
  {
    testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    EXPECT_FALSE(decoder.openFile(folder->file("missing.ogg")));
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], "Cannot open Ogg file with path \"" + folder->file("missing.ogg") + "\"");
  }
  const std::string path = folder->file("text.ogg");
  ASSERT_TRUE(testing::writeBytes(path, std::vector<uint8_t>(200, 'a')));
  testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  ASSERT_TRUE(decoder.openFile(path));
  EXPECT_FALSE(decoder.readFileInfo(info));
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0].rfind("Ogg file does not appear to contain an Ogg bitstream. Vorbis error: -", 0), 0u)
      << errors.messages()[0];
  EXPECT_EQ(testing::openFileCount(), filesBefore);
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

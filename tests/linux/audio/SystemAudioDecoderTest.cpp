#include "linux/audio/SystemAudioDecoder.h"

#include "tarvo/audio/OggDecoder.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "audio/AudioTestFiles.h"
#include "audio/ForgedLayoutCheck.h"

namespace tarvo {
namespace audio {
namespace {

using testing::counterSamples;
using testing::samplesOf;

constexpr uint32_t RATE = 8000;
constexpr uint32_t FRAMES = 800;

// A tenth of a second of counter samples in stereo FLAC (lossless, so every
// sample can be compared).
class SystemAudioDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    samples = counterSamples(FRAMES, 2);
    path = folder.file("counter.flac");
    ASSERT_TRUE(testing::writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, RATE, samples));
  }

  std::vector<int16_t> framesOf(uint32_t first, uint32_t end) const {
    return std::vector<int16_t>(samples.begin() + 2 * first, samples.begin() + 2 * end);
  }

  testing::TemporaryFolder folder;
  std::string path;
  std::vector<int16_t> samples;
  SystemAudioDecoder decoder;
  FileInfo info;
};

TEST_F(SystemAudioDecoderTest, DecodesTheWholeFile) {
  ASSERT_TRUE(decoder.openFile(path));
  info.name = "given name";
  ASSERT_TRUE(decoder.readFileInfo(info));
  EXPECT_EQ(info.name, "given name");
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.sampleRate, RATE);
  EXPECT_EQ(info.frames, FRAMES);
  std::vector<uint8_t> data;
  ASSERT_TRUE(decoder.decodeFile(data));
  EXPECT_EQ(samplesOf(data), samples);
}

TEST_F(SystemAudioDecoderTest, SeeksTellsAndLoopsChunksWithoutAGap) {
  ASSERT_TRUE(decoder.openFile(path));
  ASSERT_TRUE(decoder.readFileInfo(info));
  decoder.seek(0.05f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.05f);

  std::vector<uint8_t> data;
  bool endOfData = true;
  ASSERT_TRUE(decoder.decodeChunk(300, false, data, endOfData));
  EXPECT_FALSE(endOfData);
  EXPECT_EQ(samplesOf(data), framesOf(400, 700));
  ASSERT_TRUE(decoder.decodeChunk(300, false, data, endOfData));
  EXPECT_TRUE(endOfData);
  EXPECT_EQ(samplesOf(data), framesOf(700, 800));
  EXPECT_FLOAT_EQ(decoder.tell(), 0.1f);

  // From frame 500, 1200 looping frames: 500..799, 0..799, 0..99.
  decoder.seek(0.0625f);
  ASSERT_TRUE(decoder.decodeChunk(1200, true, data, endOfData));
  EXPECT_FALSE(endOfData);
  std::vector<int16_t> expected = framesOf(500, 800);
  expected.insert(expected.end(), samples.begin(), samples.end());
  const std::vector<int16_t> head = framesOf(0, 100);
  expected.insert(expected.end(), head.begin(), head.end());
  EXPECT_EQ(samplesOf(data), expected);

  decoder.seek(3.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.1f);
  decoder.seek(-1.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.0f);
}

TEST_F(SystemAudioDecoderTest, EmptyFileEndsALoopingChunk) {
  const std::string emptyPath = folder.file("empty.wav");
  ASSERT_TRUE(testing::writeSoundFile(emptyPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, RATE, std::vector<int16_t>()));
  ASSERT_TRUE(decoder.openFile(emptyPath));
  ASSERT_TRUE(decoder.readFileInfo(info));
  EXPECT_EQ(info.frames, 0u);
  std::vector<uint8_t> data;
  bool endOfData = false;
  ASSERT_TRUE(decoder.decodeChunk(4096, true, data, endOfData));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(endOfData);
}

TEST_F(SystemAudioDecoderTest, FloatingPointSamplesAreScaledToSixteenBits) {
  const std::string floatPath = folder.file("float.wav");
  ASSERT_TRUE(testing::writeSoundFile(floatPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, RATE,
                                      std::vector<float>{0.5f, -0.5f, 0.0f}));
  ASSERT_TRUE(decoder.openFile(floatPath));
  ASSERT_TRUE(decoder.readFileInfo(info));
  std::vector<uint8_t> data;
  ASSERT_TRUE(decoder.decodeFile(data));
  const std::vector<int16_t> decoded = samplesOf(data);
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_NEAR(decoded[0], 16384, 2);
  EXPECT_NEAR(decoded[1], -16384, 2);
  EXPECT_EQ(decoded[2], 0);
}

// An Ogg stream is the Ogg decoder's whatever the file is called: libsndfile
// is never given one (it keeps memory for good when it gives up on a
// damaged one). libsndfile's Vorbis, which wrote the file, and the Ogg
// decoder's Tremor share function names with different structures; in one
// process each must still use its own.
TEST_F(SystemAudioDecoderTest, LeavesOggStreamsToTheOggDecoder) {
  const std::vector<float> sine = testing::sineFrames(11025, 1, 22050, 441.0, 0.5);
  for (const char* name : {"sine.ogg", "sine.flac"}) {
    SCOPED_TRACE(name);
    const std::string oggPath = folder.file(name);
    ASSERT_TRUE(testing::writeSoundFile(oggPath, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, sine));
    {
      testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
      EXPECT_FALSE(decoder.openFile(oggPath));
      ASSERT_EQ(errors.messages().size(), 1u);
      EXPECT_NE(errors.messages()[0].find("an Ogg stream is left to the Ogg decoder"), std::string::npos)
          << errors.messages()[0];
    }
    OggDecoder oggDecoder;
    std::vector<uint8_t> fromOgg;
    ASSERT_TRUE(oggDecoder.openFile(oggPath));
    ASSERT_TRUE(oggDecoder.readFileInfo(info));
    ASSERT_TRUE(oggDecoder.decodeFile(fromOgg));
    const std::vector<int16_t> ogg = samplesOf(fromOgg);
    ASSERT_EQ(ogg.size(), sine.size());
    // The sine's peak, half the full scale, through a lossy codec.
    int peak = 0;
    for (int16_t sample : ogg) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    EXPECT_NEAR(peak, 16384, 1000);
  }
}

// Opening a damaged Ogg Vorbis file under another name thousands of times,
// as a page that loads it every frame does, leaves nothing behind: no
// memory and no open file.
TEST_F(SystemAudioDecoderTest, ADamagedOggStreamCostsNothingThatStays) {
  const std::string damaged = folder.file("damaged.flac");
  ASSERT_TRUE(testing::writeBytes(damaged, testing::damagedOggVorbis()));
  const int filesBefore = testing::openFileCount();
  const size_t heapBefore = mallinfo2().uordblks;
  for (int i = 0; i < 2000; ++i) {
    testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    SystemAudioDecoder damagedDecoder;
    ASSERT_FALSE(damagedDecoder.openFile(damaged));
  }
  // libsndfile kept about 5.8 KB an open: 11 MB here.
  const size_t heapAfter = mallinfo2().uordblks;
  EXPECT_LT(heapAfter > heapBefore ? heapAfter - heapBefore : 0, size_t(1) << 20);
  EXPECT_EQ(testing::openFileCount(), filesBefore);
}

// The FLAC file with the sample rate and the total sample count of its
// STREAMINFO block replaced when not negative (the block carries no
// checksum; libsndfile's length is that count).
std::vector<uint8_t> forgedFlac(std::vector<uint8_t> bytes, int64_t sampleRate, int64_t totalSamples) {
  // "fLaC", the block header, then the STREAMINFO body: the packed sample
  // rate (20 bits), channels (3), bits per sample (5) and total samples (36)
  // fill its bytes 10 to 17.
  if (bytes.size() < 4 + 4 + 34 || memcmp(bytes.data(), "fLaC", 4) != 0 || (bytes[4] & 0x7F) != 0) {
    return std::vector<uint8_t>();
  }
  uint8_t* packed = bytes.data() + 8 + 10;
  uint64_t fields = 0;
  for (int i = 0; i < 8; ++i) fields = (fields << 8) | packed[i];
  if (sampleRate >= 0) fields = (fields & ~(uint64_t(0xFFFFF) << 44)) | (uint64_t(sampleRate) << 44);
  if (totalSamples >= 0) fields = (fields & ~uint64_t(0xFFFFFFFFF)) | uint64_t(totalSamples);
  for (int i = 7; i >= 0; --i, fields >>= 8) packed[i] = static_cast<uint8_t>(fields);
  return bytes;
}

// A header's numbers are outside bytes. A sample rate beyond any real one
// (which would make every length look shorter than the ten seconds of a
// one-shot sound) and a length beyond a 32-bit frame count are refused; a
// plausible length that the file does not keep costs no memory, since
// decoding grows its buffer as PCM really arrives.
TEST_F(SystemAudioDecoderTest, RefusesForgedRatesAndLengthsAndAllocatesOnlyWhatItDecodes) {
  const std::vector<uint8_t> flac = testing::readBytes(path);
  struct Row {
    const char* label;
    // -1 keeps the file's own value.
    int64_t sampleRate;
    int64_t totalSamples;
    bool accepted;
  };
  const Row rows[] = {
      {"rate of 2^20 - 1", 0xFFFFF, -1, false},
      {"rate just above the highest", AudioDecoder::MAX_SAMPLE_RATE + 1, -1, false},
      {"the highest rate", AudioDecoder::MAX_SAMPLE_RATE, -1, true},
      {"more frames than 32 bits count", -1, int64_t(1) << 35, false},
      // 400 MB of PCM announced; the file ends after its 800 frames.
      {"100 million frames announced", -1, 100000000, true},
  };
  const int filesBefore = testing::openFileCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string forgedPath = folder.file("forged.flac");
    const std::vector<uint8_t> forged = forgedFlac(flac, row.sampleRate, row.totalSamples);
    ASSERT_FALSE(forged.empty());
    ASSERT_TRUE(testing::writeBytes(forgedPath, forged));
    SystemAudioDecoder forgedDecoder;
    FileInfo forgedInfo;
    std::vector<uint8_t> data;
    ASSERT_NO_FATAL_FAILURE(
        testing::readForgedLayout(forgedDecoder, forgedPath, row.accepted, filesBefore, forgedInfo, data));
    if (!row.accepted) continue;
    EXPECT_EQ(forgedInfo.sampleRate, row.sampleRate < 0 ? RATE : row.sampleRate);
    EXPECT_EQ(forgedInfo.frames, row.totalSamples < 0 ? FRAMES : row.totalSamples);
    EXPECT_EQ(samplesOf(data), samples);
    EXPECT_LT(data.capacity(), size_t(64) << 20);
  }
}

TEST_F(SystemAudioDecoderTest, RefusedFilesAreReportedAndClosed) {
  const std::string surround = folder.file("surround.wav");
  ASSERT_TRUE(testing::writeSoundFile(surround, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, RATE, counterSamples(10, 3)));
  const std::string text = folder.file("text.mp3");
  ASSERT_TRUE(testing::writeBytes(text, std::vector<uint8_t>(300, 'a')));

  const int filesBefore = testing::openFileCount();
  {
    testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    ASSERT_TRUE(decoder.openFile(surround));
    EXPECT_FALSE(decoder.readFileInfo(info));
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], "Unsupported audio format, channel count is > 2. File: " + surround);
    EXPECT_EQ(testing::openFileCount(), filesBefore);
    std::vector<uint8_t> data;
    EXPECT_FALSE(decoder.decodeFile(data));
  }
  for (const std::string& unreadable : {text, folder.file("missing.ogg")}) {
    SCOPED_TRACE(unreadable);
    testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    EXPECT_FALSE(decoder.openFile(unreadable));
    ASSERT_EQ(errors.messages().size(), 1u);
    const std::string message = errors.messages()[0];
    EXPECT_EQ(message.rfind("Error found while trying to open file in SystemAudioDecoder, Error = ", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - unreadable.size() - 8), ", file: " + unreadable);
    EXPECT_EQ(testing::openFileCount(), filesBefore);
  }
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

/*
 * Builds WAV files byte by byte, writes them to a temporary folder and checks what the decoder
 * makes of them. The calls follow the order the decoder is used in: openFile, then readFileInfo,
 * then decodeFile for the whole sound or decodeChunk for a piece from the current position, with
 * seek and tell moving and reading that position. One table covers accepted and refused layouts,
 * comparing samples for the first kind and the logged error for the second. The remaining tests
 * cover position, looping and empty data on files that load.
 */
#include "tarvo/audio/WavDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "audio/AudioTestFiles.h"

namespace tarvo {
namespace audio {
namespace {

using testing::counterSamples;
using testing::littleEndianBytes;
using testing::samplesOf;
using testing::WavBuilder;

// GoogleTest creates a new fixture for each test, so the decoder starts without an open file.
// Members are destroyed in reverse order, which ends the decoder before the folder holding its
// file.
class WavDecoderTest : public ::testing::Test {
 protected:
  // Writes bytes as name in the folder and opens and reads it with decoder.
  bool load(const std::string& name, const std::vector<uint8_t>& bytes, FileInfo& info) {
    path = folder.file(name);
    // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
    // function returning bool.
    EXPECT_TRUE(testing::writeBytes(path, bytes));
    // False can come from either step; readFileInfo is reached only once the file is open.
    if (!decoder.openFile(path)) return false;
    return decoder.readFileInfo(info);
  }

  testing::TemporaryFolder folder;
  std::string path;
  WavDecoder decoder;
};

// The count must not exceed the size of bytes, or the end iterator would lie outside the vector.
std::vector<uint8_t> firstBytes(const std::vector<uint8_t>& bytes, size_t count) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + count);
}

TEST(WavDecoderFilesTest, ReadsLayoutAndSamplesOrRefusesTheFile) {
  // Ten frames of two channels are 20 samples, or 40 bytes once written as 16-bit values.
  const std::vector<int16_t> stereo = counterSamples(10, 2);
  const std::vector<uint8_t> stereoBytes = littleEndianBytes(stereo);
  // Five bytes make the chunk odd. A reader that ignored the pad byte would look for the next
  // chunk identifier one byte too early.
  const std::vector<uint8_t> oddList = {'I', 'N', 'F', 'O', 'x'};
  const std::vector<uint8_t> unsigned8 = {0, 128, 255, 64};
  // Twelve bytes divide evenly into 24-bit and into 16-bit mono frames, so the rows using them are
  // refused for their format and not for a partial frame.
  const std::vector<uint8_t> threeByteSamples(12, 1);
  // With zero channels a frame takes zero bytes, so the row using these bytes shows the layout
  // being refused rather than used as a divisor.
  const std::vector<uint8_t> partialFrame = {1, 2, 3, 4, 5, 6};

  struct Row {
    const char* label;
    std::vector<uint8_t> file;
    // Empty when the file is read; otherwise the start of the error logged.
    std::string error;
    // In accepted rows this must not be zero, because the expected frame count is samples.size() /
    // channels. Refused rows fill this and the next two fields with zeros that are not compared.
    uint8_t channels;
    uint32_t sampleRate;
    std::vector<int16_t> samples;
  };
  // Eight-bit values become (value - 128) * 256: 0 gives -32768, 128 gives 0, 255 gives 127 * 256
  // = 32512 and 64 gives -16384. The truncated fmt row keeps 30 bytes, which are 12 of RIFF
  // header, 8 of chunk header and only 10 of format fields. The two sample rate rows at the end
  // fix the limit as inclusive.
  const Row rows[] = {
      {"16-bit stereo", WavBuilder().fmt(2, 22050, 16).chunk("data", stereoBytes).build(), "", 2, 22050, stereo},
      // The two bytes after the common fields are skipped.
      {"fmt chunk of 18 bytes", WavBuilder().fmt(2, 22050, 16, 1, 18).chunk("data", stereoBytes).build(), "", 2,
       22050, stereo},
      // Odd chunks are followed by a pad byte, whatever their identifier.
      {"odd LIST chunk before data",
       WavBuilder().fmt(2, 22050, 16).chunk("LIST", oddList).chunk("data", stereoBytes).build(), "", 2, 22050, stereo},
      {"odd JUNK chunk before fmt",
       WavBuilder().chunk("JUNK", oddList).fmt(2, 22050, 16).chunk("data", stereoBytes).build(), "", 2, 22050, stereo},
      // Only the data chunk's bytes are samples.
      {"chunk after data",
       WavBuilder().fmt(2, 22050, 16).chunk("data", stereoBytes).chunk("LIST", oddList).build(), "", 2, 22050, stereo},
      // Unsigned 8-bit samples around 128 become signed 16-bit samples.
      {"8-bit mono", WavBuilder().fmt(1, 8000, 8).chunk("data", unsigned8).build(), "", 1, 8000,
       {-32768, 0, 32512, -16384}},
      // A data chunk that claims more than the file holds is cut to it.
      {"data chunk longer than the file",
       WavBuilder().fmt(2, 22050, 16).chunk("data", stereoBytes, 100000).build(), "", 2, 22050, stereo},
      // A partial last frame is dropped.
      {"partial last frame", WavBuilder().fmt(1, 8000, 16).chunk("data", {1, 2, 3, 4, 5}).build(), "", 1, 8000,
       {0x0201, 0x0403}},
      {"no data chunk", WavBuilder().fmt(2, 22050, 16).chunk("LIST", oddList).build(), "Invalid chunk data in WAV file",
       0, 0, {}},
      {"chunk longer than the file before data",
       WavBuilder().fmt(2, 22050, 16).chunk("LIST", oddList, 5000).chunk("data", stereoBytes).build(),
       "Invalid chunk data in WAV file", 0, 0, {}},
      {"no RIFF", WavBuilder().fmt(2, 22050, 16).chunk("data", stereoBytes).build("RIFX"), "Invalid data in WAV file",
       0, 0, {}},
      {"no WAVE", WavBuilder().fmt(2, 22050, 16).chunk("data", stereoBytes).build("RIFF", "AVI "),
       "Invalid data in WAV file", 0, 0, {}},
      {"shorter than the RIFF header", {'R', 'I', 'F', 'F', 0, 0}, "Invalid data in WAV file", 0, 0, {}},
      {"truncated fmt chunk", firstBytes(WavBuilder().fmt(2, 22050, 16).build(), 30), "Invalid chunk data in WAV file", 0,
       0, {}},
      {"fmt chunk of 14 bytes", WavBuilder().fmt(2, 22050, 16, 1, 14).chunk("data", stereoBytes).build(),
       "Invalid fmt data in WAV file", 0, 0, {}},
      {"data before fmt", WavBuilder().chunk("data", stereoBytes).fmt(2, 22050, 16).build(),
       "Invalid fmt data in WAV file", 0, 0, {}},
      {"24-bit PCM", WavBuilder().fmt(1, 8000, 24).chunk("data", threeByteSamples).build(),
       "Unsupported format in WAV file", 0, 0, {}},
      {"floating-point samples", WavBuilder().fmt(1, 8000, 16, 3).chunk("data", threeByteSamples).build(),
       "Unsupported format in WAV file", 0, 0, {}},
      {"no channels", WavBuilder().fmt(0, 8000, 16).chunk("data", partialFrame).build(),
       "Unsupported format in WAV file", 0, 0, {}},
      {"the highest sample rate", WavBuilder().fmt(2, AudioDecoder::MAX_SAMPLE_RATE, 16).chunk("data", stereoBytes).build(),
       "", 2, AudioDecoder::MAX_SAMPLE_RATE, stereo},
      {"sample rate above the highest",
       WavBuilder().fmt(2, AudioDecoder::MAX_SAMPLE_RATE + 1, 16).chunk("data", stereoBytes).build(),
       "Implausible audio layout in file", 0, 0, {}},
  };
  testing::TemporaryFolder folder;
  // Taken before the first decoder exists; each row has to come back to this count, so a handle
  // left open shows up in the row that leaked it.
  const int filesBefore = testing::openFileCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows share one file name, so each write has to replace the content of the row before.
    const std::string path = folder.file("sound.wav");
    ASSERT_TRUE(testing::writeBytes(path, row.file));
    {
      // The inner block ends the decoder before the last count of open files, which makes its
      // destructor responsible for closing an accepted file.
      testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
      WavDecoder decoder;
      // Opening succeeds for the malformed rows too; the content is judged only by readFileInfo.
      ASSERT_TRUE(decoder.openFile(path));
      FileInfo info;
      // Set beforehand to show that readFileInfo fills in the layout but leaves the name as it
      // was.
      info.name = "given name";
      const bool read = decoder.readFileInfo(info);
      if (row.error.empty()) {
        ASSERT_TRUE(read);
        EXPECT_EQ(info.name, "given name");
        EXPECT_EQ(info.channels, row.channels);
        EXPECT_EQ(info.sampleRate, row.sampleRate);
        // Holds for the 8-bit row as well, since the layout describes the decoded samples and not
        // the stored ones.
        EXPECT_EQ(info.bitsPerSample, 16);
        EXPECT_EQ(info.frames, row.samples.size() / row.channels);
        std::vector<uint8_t> data;
        ASSERT_TRUE(decoder.decodeFile(data));
        EXPECT_EQ(samplesOf(data), row.samples);
        // Cutting an overlong data chunk or dropping a partial frame is not reported as an error.
        EXPECT_TRUE(errors.messages().empty());
      } else {
        EXPECT_FALSE(read);
        ASSERT_EQ(errors.messages().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; whatever follows the quoted path is left open.
        EXPECT_EQ(errors.messages()[0].rfind(row.error + " \"" + path + "\"", 0), 0u) << errors.messages()[0];
        // A refused file is closed, and later calls fail instead of reading.
        EXPECT_EQ(testing::openFileCount(), filesBefore);
        std::vector<uint8_t> data;
        EXPECT_FALSE(decoder.decodeFile(data));
        bool endOfData = false;
        EXPECT_FALSE(decoder.decodeChunk(4, true, data, endOfData));
      }
    }
    EXPECT_EQ(testing::openFileCount(), filesBefore);
  }
}

TEST_F(WavDecoderTest, MissingFileIsReported) {
  testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // Calls openFile directly, as load would first write the file.
  EXPECT_FALSE(decoder.openFile(folder.file("missing.wav")));
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0], "Cannot open WAV file with path \"" + folder.file("missing.wav") + "\"");
}

TEST_F(WavDecoderTest, OneSecondOfStereoHas44100FramesAndSeekClampsToIt) {
  const std::vector<int16_t> samples = counterSamples(44100, 2);
  FileInfo info;
  ASSERT_TRUE(load("second.wav", WavBuilder().fmt(2, 44100, 16).chunk("data", littleEndianBytes(samples)).build(), info));
  // 88200 samples in two channels are 44100 frames, which at 44100 Hz last exactly one second.
  EXPECT_EQ(info.frames, 44100u);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.0f);

  decoder.seek(5.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 1.0f);
  std::vector<uint8_t> data;
  bool endOfData = false;
  // Being at the end is no failure: the call returns true and reports the end through empty data
  // and the flag.
  ASSERT_TRUE(decoder.decodeChunk(16, false, data, endOfData));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(endOfData);

  // Half a second is frame 22050, and with two channels that is sample index 44100. The two frames
  // asked for below are four samples, 44100 to 44103.
  decoder.seek(0.5f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.5f);
  ASSERT_TRUE(decoder.decodeChunk(2, false, data, endOfData));
  EXPECT_FALSE(endOfData);
  EXPECT_EQ(samplesOf(data), std::vector<int16_t>(samples.begin() + 44100, samples.begin() + 44104));

  decoder.seek(-3.0f);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.0f);
}

// Chunks stay inside the data chunk: the odd chunk that follows it is never
// read as samples, neither at the end nor when looping.
TEST_F(WavDecoderTest, ChunksStopAtTheEndOfTheDataOrWrapToItsStart) {
  // At 1000 Hz one frame lasts a millisecond, so frame 60 reads as 0.06 seconds in tell.
  const std::vector<int16_t> samples = counterSamples(100, 1);
  const std::vector<uint8_t> trailing = {'x', 'y', 'z'};
  FileInfo info;
  ASSERT_TRUE(load("mono.wav",
                   WavBuilder().fmt(1, 1000, 16).chunk("data", littleEndianBytes(samples)).chunk("LIST", trailing).build(),
                   info));
  std::vector<uint8_t> data;
  // Starts as true so that the call has to write false itself.
  bool endOfData = true;
  ASSERT_TRUE(decoder.decodeChunk(60, false, data, endOfData));
  EXPECT_FALSE(endOfData);
  EXPECT_EQ(samplesOf(data), std::vector<int16_t>(samples.begin(), samples.begin() + 60));
  EXPECT_FLOAT_EQ(decoder.tell(), 0.06f);
  // Only 40 of the 60 frames are left, so the chunk comes back short and carries the end flag in
  // the same call.
  ASSERT_TRUE(decoder.decodeChunk(60, false, data, endOfData));
  EXPECT_TRUE(endOfData);
  EXPECT_EQ(samplesOf(data), std::vector<int16_t>(samples.begin() + 60, samples.end()));
  EXPECT_FLOAT_EQ(decoder.tell(), 0.1f);

  // From frame 90, a looping chunk of 230 frames holds 90..99, then the
  // whole sound twice, then 0..19: no gap and nothing of the trailing chunk.
  decoder.seek(0.09f);
  ASSERT_TRUE(decoder.decodeChunk(230, true, data, endOfData));
  // A looping chunk passes the end without reporting it, as long as there is data to go on with.
  EXPECT_FALSE(endOfData);
  std::vector<int16_t> expected(samples.begin() + 90, samples.end());
  expected.insert(expected.end(), samples.begin(), samples.end());
  expected.insert(expected.end(), samples.begin(), samples.end());
  expected.insert(expected.end(), samples.begin(), samples.begin() + 20);
  EXPECT_EQ(samplesOf(data), expected);
  EXPECT_FLOAT_EQ(decoder.tell(), 0.02f);
}

TEST_F(WavDecoderTest, LoopingEightBitChunkIsConvertedAcrossTheWrap) {
  FileInfo info;
  ASSERT_TRUE(load("eight.wav", WavBuilder().fmt(1, 8000, 8).chunk("data", {128, 129, 127}).build(), info));
  std::vector<uint8_t> data;
  bool endOfData = true;
  ASSERT_TRUE(decoder.decodeChunk(5, true, data, endOfData));
  EXPECT_FALSE(endOfData);
  // 128, 129 and 127 become 0, 256 and -256; the fourth and fifth frames start over at the first
  // byte and are converted the same way.
  EXPECT_EQ(samplesOf(data), (std::vector<int16_t>{0, 256, -256, 0, 256}));
}

TEST_F(WavDecoderTest, EmptyDataEndsALoopingChunk) {
  FileInfo info;
  ASSERT_TRUE(load("empty.wav", WavBuilder().fmt(2, 44100, 16).chunk("data", {}).build(), info));
  EXPECT_EQ(info.frames, 0u);
  // Filled in advance, so that an empty result proves the call cleared the old content.
  std::vector<uint8_t> data(8, 1);
  bool endOfData = false;
  // Zero frames can never fill a looping request, so the call has to give up and report the end
  // instead of wrapping forever.
  ASSERT_TRUE(decoder.decodeChunk(4096, true, data, endOfData));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(endOfData);
  ASSERT_TRUE(decoder.decodeFile(data));
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

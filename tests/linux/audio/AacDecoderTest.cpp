#include "linux/audio/AacDecoder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/AudioTestFiles.h"
#include "linux/audio/LinuxAudioSystem.h"

namespace tarvo {
namespace audio {
namespace {

using testing::samplesOf;

// The ffmpeg program on the PATH, or empty.
std::string findFfmpeg() {
  const char* pathVariable = std::getenv("PATH");
  std::string paths = pathVariable ? pathVariable : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    const size_t end = std::min(paths.find(':', start), paths.size());
    const std::string candidate = paths.substr(start, end - start) + "/ffmpeg";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs ffmpeg quietly with args (an argument vector, no shell).
bool runFfmpeg(const std::string& ffmpeg, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const char* fixed : {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"}) {
      argv.push_back(const_cast<char*>(fixed));
    }
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ffmpeg.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<int16_t> readRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return samplesOf(bytes);
}

// The largest difference between two runs of samples of the same length.
int largestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// AAC files made by the ffmpeg program, and its own decoding of each as the
// reference.
class AacDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/install-deps.sh installs it)";
  }

  // A tone of seconds at rate with channels, encoded to AAC in the
  // container the name's extension gives (.m4a: MP4, .aac: ADTS).
  std::string makeTone(const std::string& name, int rate, int channels, double seconds = 1.0) {
    const std::string path = folder.file(name);
    const std::string source = "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                               ":duration=" + std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", source, "-ac", std::to_string(channels), "-c:a", "aac",
                                     "-b:a", "96k"};
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".aac") == 0) {
      args.push_back("-f");
      args.push_back("adts");
    }
    args.push_back(path);
    EXPECT_TRUE(runFfmpeg(ffmpeg, args)) << "ffmpeg could not make " << name;
    return path;
  }

  std::vector<int16_t> reference(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_TRUE(runFfmpeg(ffmpeg, {"-i", path, "-f", "s16le", "-acodec", "pcm_s16le", raw}));
    return readRaw(raw);
  }

  std::string ffmpeg;
  testing::TemporaryFolder folder;
};

TEST_F(AacDecoderTest, DecodesLikeFfmpegsOwnDecoder) {
  struct Row {
    const char* name;
    int rate;
    int channels;
  };
  const Row rows[] = {
      {"stereo.m4a", 44100, 2},
      {"mono.m4a", 48000, 1},
      {"stereo.aac", 44100, 2},
      {"mono.aac", 22050, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = makeTone(row.name, row.rate, row.channels);
    const std::vector<int16_t> expected = reference(path);
    ASSERT_GT(expected.size(), static_cast<size_t>(row.rate / 2 * row.channels));

    AacDecoder decoder;
    FileInfo info;
    info.name = "given name";
    ASSERT_TRUE(decoder.openFile(path));
    ASSERT_TRUE(decoder.readFileInfo(info));
    EXPECT_EQ("given name", info.name);
    EXPECT_EQ(row.channels, static_cast<int>(info.channels));
    EXPECT_EQ(static_cast<uint32_t>(row.rate), info.sampleRate);
    EXPECT_EQ(16, static_cast<int>(info.bitsPerSample));
    // The announced length is near the second the file lasts.
    EXPECT_NEAR(static_cast<double>(info.frames), row.rate, row.rate * 0.1);

    std::vector<uint8_t> data;
    ASSERT_TRUE(decoder.decodeFile(data));
    const std::vector<int16_t> got = samplesOf(data);
    ASSERT_EQ(expected.size(), got.size());
    EXPECT_LE(largestDifference(expected, got), 1);
  }
}

TEST_F(AacDecoderTest, SeeksTellsAndLoopsChunksWithoutAGap) {
  const std::string path = makeTone("loop.m4a", 8000, 2);
  const std::vector<int16_t> expected = reference(path);
  const size_t frames = expected.size() / 2;
  ASSERT_GT(frames, 4000u);
  auto framesOf = [&](size_t first, size_t end) {
    return std::vector<int16_t>(expected.begin() + 2 * first, expected.begin() + 2 * end);
  };

  AacDecoder decoder;
  FileInfo info;
  ASSERT_TRUE(decoder.openFile(path));
  ASSERT_TRUE(decoder.readFileInfo(info));
  decoder.seek(0.25f);
  EXPECT_FLOAT_EQ(0.25f, decoder.tell());
  std::vector<uint8_t> data;
  bool endOfData = true;
  ASSERT_TRUE(decoder.decodeChunk(1000, false, data, endOfData));
  EXPECT_FALSE(endOfData);
  EXPECT_LE(largestDifference(framesOf(2000, 3000), samplesOf(data)), 1);
  EXPECT_EQ(2000u, samplesOf(data).size());

  // Backwards, then across the end with loop: the chunk runs on from the
  // first frame without a gap.
  decoder.seek(0.0f);
  decoder.seek(static_cast<float>(frames - 100) / 8000.0f);
  ASSERT_TRUE(decoder.decodeChunk(300, true, data, endOfData));
  std::vector<int16_t> wanted = framesOf(frames - 100, frames);
  const std::vector<int16_t> start = framesOf(0, 200);
  wanted.insert(wanted.end(), start.begin(), start.end());
  ASSERT_EQ(wanted.size(), samplesOf(data).size());
  EXPECT_LE(largestDifference(wanted, samplesOf(data)), 1);

  // Without loop the end is reported with the short chunk.
  decoder.seek(static_cast<float>(frames - 50) / 8000.0f);
  ASSERT_TRUE(decoder.decodeChunk(300, false, data, endOfData));
  EXPECT_TRUE(endOfData);
  EXPECT_EQ(100u, samplesOf(data).size());
}

// Rewrites, in an MP4 file made by ffmpeg, the durations of the movie, the
// track and the media to one second (version-0 boxes, as ffmpeg writes for
// short files); false when a box is missing.
bool understateDuration(std::vector<uint8_t>& bytes) {
  auto word = [&bytes](size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  auto setWord = [&bytes](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  // Each box: its name, then where its time scale (or the movie's) and its
  // duration lie after the name.
  struct Box {
    const char* name;
    size_t scale;
    size_t duration;
  };
  uint32_t movieScale = 0;
  for (const Box& box : {Box{"mvhd", 12, 16}, Box{"tkhd", 0, 20}, Box{"mdhd", 12, 16}}) {
    const std::string all(bytes.begin(), bytes.end());
    const size_t at = all.find(box.name);
    if (at == std::string::npos || at + 4 + box.duration + 4 > bytes.size() || bytes[at + 4] != 0) return false;
    const uint32_t scale = box.scale != 0 ? word(at + 4 + box.scale) : movieScale;
    if (box.scale != 0 && movieScale == 0) movieScale = scale;
    setWord(at + 4 + box.duration, scale);
  }
  return true;
}

TEST_F(AacDecoderTest, AWholeDecodeStopsAtItsLimitWhenTheHeaderUnderstatesTheLength) {
  // Sixty seconds of audio in a file whose header says one.
  const std::string honest = makeTone("long.m4a", 8000, 1, 60.0);
  std::ifstream in(honest, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(understateDuration(bytes));
  const std::string path = folder.file("understated.m4a");
  ASSERT_TRUE(testing::writeBytes(path, bytes));

  const size_t limit = 10 * 8000 * 2;  // ten seconds of mono PCM
  AacDecoder whole;
  FileInfo info;
  ASSERT_TRUE(whole.openFile(path));
  ASSERT_TRUE(whole.readFileInfo(info));
  EXPECT_NEAR(static_cast<double>(info.frames), 8000, 800) << "the header announces a second";
  std::vector<uint8_t> data;
  bool tooLong = false;
  EXPECT_FALSE(whole.decodeFile(data, limit, tooLong));
  EXPECT_TRUE(tooLong);
  EXPECT_TRUE(data.empty());
  EXPECT_LE(data.capacity(), limit);

  // Streamed, the file gives every one of its sixty seconds.
  AacDecoder streamed;
  ASSERT_TRUE(streamed.openFile(path));
  ASSERT_TRUE(streamed.readFileInfo(info));
  size_t frames = 0;
  for (bool endOfData = false; !endOfData;) {
    ASSERT_TRUE(streamed.decodeChunk(8000, false, data, endOfData));
    frames += data.size() / 2;
    ASSERT_LT(frames, 70u * 8000) << "the stream does not end";
  }
  EXPECT_NEAR(static_cast<double>(frames), 60.0 * 8000, 8000);

  // The honest file within the limit decodes whole.
  AacDecoder brief;
  const std::string tone = makeTone("short.m4a", 8000, 1, 2.0);
  ASSERT_TRUE(brief.openFile(tone));
  ASSERT_TRUE(brief.readFileInfo(info));
  EXPECT_TRUE(brief.decodeFile(data, limit, tooLong));
  EXPECT_FALSE(tooLong);
  EXPECT_NEAR(static_cast<double>(data.size()), 2 * 8000 * 2, 8000);
}

TEST_F(AacDecoderTest, RefusesWhatIsNotAnAacFileWithoutHarm) {
  const std::string tone = makeTone("tone.m4a", 44100, 2);
  std::ifstream in(tone, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);

  // A WAV file named as AAC: its demuxer is not admitted.
  const std::string wav = folder.file("wave.m4a");
  ASSERT_TRUE(runFfmpeg(ffmpeg, {"-f", "lavfi", "-i", "sine=duration=0.1", "-f", "wav", wav}));
  // An MP3 in an MP4 container: the container is admitted, the codec not.
  const std::string mp3InMp4 = folder.file("mp3.mp4");
  const bool haveMp3Encoder =
      runFfmpeg(ffmpeg, {"-f", "lavfi", "-i", "sine=duration=0.1", "-c:a", "libmp3lame", mp3InMp4});
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);

  struct Row {
    const char* label;
    std::string path;
  };
  std::vector<Row> rows = {{"a WAV file", wav}};
  if (haveMp3Encoder) rows.push_back({"MP3 in MP4", mp3InMp4});
  const std::pair<const char*, std::vector<uint8_t>> written[] = {
      {"an empty file", {}},
      {"noise", noise},
      {"the first 40 bytes of an MP4 file", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
  };
  int index = 0;
  for (const auto& entry : written) {
    const std::string path = folder.file("bad" + std::to_string(index++) + ".m4a");
    ASSERT_TRUE(testing::writeBytes(path, entry.second));
    rows.push_back({entry.first, path});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    AacDecoder decoder;
    FileInfo info;
    ASSERT_TRUE(decoder.openFile(row.path));
    EXPECT_FALSE(decoder.readFileInfo(info));
    std::vector<uint8_t> data;
    EXPECT_FALSE(decoder.decodeFile(data));
    EXPECT_TRUE(data.empty());
  }

  // A file cut in half decodes what it holds, without failing.
  const std::string half = folder.file("half.m4a");
  ASSERT_TRUE(testing::writeBytes(half, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
  AacDecoder decoder;
  FileInfo info;
  ASSERT_TRUE(decoder.openFile(half));
  if (decoder.readFileInfo(info)) {
    std::vector<uint8_t> data;
    EXPECT_TRUE(decoder.decodeFile(data));
    EXPECT_LT(data.size(), 44100u * 4);
  }

  // A file larger than the decoder reads is refused before it is read.
  const std::string huge = folder.file("huge.m4a");
  ASSERT_TRUE(testing::writeBytes(huge, {}));
  ASSERT_EQ(0, truncate(huge.c_str(), static_cast<off_t>(AacDecoder::MAX_FILE_BYTES) + 1));
  EXPECT_FALSE(decoder.openFile(huge));
  EXPECT_FALSE(decoder.openFile(folder.file("missing.m4a")));
}

TEST(AacDecoderChoiceTest, TheAudioSystemDecodesAacFilesWithIt) {
  ASSERT_TRUE(AacDecoder::isAvailable());
  LinuxAudioSystem system(true);
  for (const char* extension : {"m4a", "mp4", "aac"}) {
    SCOPED_TRACE(extension);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<AacDecoder>(system.createSystemAudioDecoder(extension)));
  }
  EXPECT_EQ(nullptr, std::dynamic_pointer_cast<AacDecoder>(system.createSystemAudioDecoder("flac")));
}

}  // namespace
}  // namespace audio
}  // namespace tarvo

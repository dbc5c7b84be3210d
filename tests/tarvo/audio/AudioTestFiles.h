// Audio files made by tests: a temporary folder, a builder of RIFF/WAVE
// bytes, sample patterns and a libsndfile writer for the other formats.
#pragma once

#include <dirent.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TemporaryFolder.h"

namespace tarvo {
namespace testing {

// A folder under the test's temporary root, removed with its contents when
// the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() : path(makeTemporaryFolder("audio-decoders")) {}
  ~TemporaryFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }

  std::string path;
};

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector may have no data pointer, which fwrite must not get.
  const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

// The number of file descriptors this process holds open.
inline int openFileCount() {
  int count = 0;
  DIR* directory = opendir("/proc/self/fd");
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  return count;
}

// Interleaved 16-bit samples in which every sample differs from its
// neighbours: sample i (frame i / channels) holds 100 + 7 * i, wrapping in
// the int16 range, so a skipped, repeated or misplaced sample shows.
inline std::vector<int16_t> counterSamples(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(100 + 7 * i);
  return samples;
}

inline std::vector<uint8_t> littleEndianBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t sample : samples) {
    bytes.push_back(static_cast<uint8_t>(sample & 0xff));
    bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xff));
  }
  return bytes;
}

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// A damaged Ogg Vorbis stream: its first page (the identification header of
// a mono 8000 Hz stream) and then 100 zero bytes where the comment and setup
// headers belong. libsndfile gives up on it inside sf_open and keeps the
// stream information it had made.
inline std::vector<uint8_t> damagedOggVorbis() {
  static const char firstPage[] =
      "\x4f\x67\x67\x53\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\xdc\xd8\xc2\x0d\x00\x00\x00\x00\xb8\x8e\x7a"
      "\xd2\x01\x1e\x01\x76\x6f\x72\x62\x69\x73\x00\x00\x00\x00\x01\x40\x1f\x00\x00\x00\x00\x00\x00\x70\x62"
      "\x00\x00\x00\x00\x00\x00\x99\x01";
  std::vector<uint8_t> bytes(firstPage, firstPage + sizeof(firstPage) - 1);
  bytes.resize(bytes.size() + 100, 0);
  return bytes;
}

// Builds a RIFF/WAVE file chunk by chunk.
class WavBuilder {
 public:
  // A chunk with its body, padded to even length; declaredSize replaces the
  // size written in its header when not negative.
  WavBuilder& chunk(const std::string& id, const std::vector<uint8_t>& body, int64_t declaredSize = -1) {
    bytes.insert(bytes.end(), id.begin(), id.end());
    putLE(declaredSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declaredSize), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) bytes.push_back(0);
    return *this;
  }
  // A "fmt " chunk of bodySize bytes (16, or more with zeros after the
  // common fields).
  WavBuilder& fmt(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint16_t formatTag = 1,
                  uint32_t bodySize = 16) {
    WavBuilder body;
    const uint32_t blockAlign = channels * (bitsPerSample / 8u);
    body.putLE(formatTag, 2);
    body.putLE(channels, 2);
    body.putLE(sampleRate, 4);
    body.putLE(sampleRate * blockAlign, 4);
    body.putLE(blockAlign, 2);
    body.putLE(bitsPerSample, 2);
    body.bytes.resize(bodySize, 0);
    return chunk("fmt ", body.bytes);
  }
  // The whole file; header replaces "RIFF" and "WAVE".
  std::vector<uint8_t> build(const std::string& riff = "RIFF", const std::string& wave = "WAVE") const {
    WavBuilder file;
    file.bytes.insert(file.bytes.end(), riff.begin(), riff.end());
    file.putLE(static_cast<uint32_t>(bytes.size() + 4), 4);
    file.bytes.insert(file.bytes.end(), wave.begin(), wave.end());
    file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
    return file.bytes;
  }

 private:
  void putLE(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  std::vector<uint8_t> bytes;
};

// A sine of the given amplitude (of full scale) and frequency, the same in
// every channel.
inline std::vector<float> sineFrames(uint32_t frames, uint32_t channels, uint32_t sampleRate, double frequency,
                                     double amplitude) {
  std::vector<float> samples(static_cast<size_t>(frames) * channels);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const double value = amplitude * std::sin(2.0 * M_PI * frequency * frame / sampleRate);
    for (uint32_t channel = 0; channel < channels; ++channel) samples[frame * channels + channel] = static_cast<float>(value);
  }
  return samples;
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, not reflected, starting
// at 0), computed with the page's own checksum field as zeros.
inline uint32_t oggPageChecksum(const uint8_t* page, size_t length) {
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// An Ogg Vorbis file with a forged header: the sample rate of its
// identification header and the granule position (the frame count) of its
// last page replaced, when not negative, and every page's checksum made
// valid again, so that only the numbers lie. Empty when bytes do not start
// with an Ogg page holding a Vorbis identification header.
inline std::vector<uint8_t> forgedOggVorbis(std::vector<uint8_t> bytes, int64_t sampleRate, int64_t lastGranule) {
  std::vector<size_t> pages;
  for (size_t at = 0; at + 27 <= bytes.size() && memcmp(bytes.data() + at, "OggS", 4) == 0;) {
    pages.push_back(at);
    const size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return std::vector<uint8_t>();
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    at += 27 + segments + body;
  }
  if (pages.empty()) return std::vector<uint8_t>();
  const size_t identification = 27 + bytes[26];
  if (identification + 16 > bytes.size() || bytes[identification] != 1 ||
      memcmp(bytes.data() + identification + 1, "vorbis", 6) != 0) {
    return std::vector<uint8_t>();
  }
  if (sampleRate >= 0) {
    for (int i = 0; i < 4; ++i) bytes[identification + 12 + i] = static_cast<uint8_t>(sampleRate >> (8 * i));
  }
  if (lastGranule >= 0) {
    for (int i = 0; i < 8; ++i) bytes[pages.back() + 6 + i] = static_cast<uint8_t>(lastGranule >> (8 * i));
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    const size_t end = p + 1 < pages.size() ? pages[p + 1] : bytes.size();
    const uint32_t crc = oggPageChecksum(bytes.data() + pages[p], end - pages[p]);
    for (int i = 0; i < 4; ++i) bytes[pages[p] + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  return bytes;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
  fclose(file);
  return bytes;
}

inline sf_count_t writeFrames(SNDFILE* file, const std::vector<float>& samples, sf_count_t frames) {
  return sf_writef_float(file, samples.data(), frames);
}
inline sf_count_t writeFrames(SNDFILE* file, const std::vector<int16_t>& samples, sf_count_t frames) {
  return sf_writef_short(file, samples.data(), frames);
}

// Writes interleaved frames (float or 16-bit samples) with libsndfile in
// format (SF_FORMAT_...).
template <typename Sample>
bool writeSoundFile(const std::string& path, int format, uint32_t channels, uint32_t sampleRate,
                    const std::vector<Sample>& samples) {
  SF_INFO info = {};
  info.channels = static_cast<int>(channels);
  info.samplerate = static_cast<int>(sampleRate);
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  const bool written = writeFrames(file, samples, frames) == frames;
  return sf_close(file) == 0 && written;
}

}  // namespace testing
}  // namespace tarvo

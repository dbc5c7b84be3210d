// Reads RIFF/WAVE files of linear PCM into 16-bit interleaved PCM (the
// AudioDecoder contract).
//
// readFileInfo walks the chunks from the start: every chunk is skipped by its
// size plus a pad byte when the size is odd, up to the "data" chunk, which
// must follow a "fmt " chunk. A chunk that claims more bytes than the file
// holds fails the walk, except the "data" chunk: its size is cut to the
// whole frames the file holds, as recorders that never finished writing
// leave a wrong size there. Samples are only ever read inside the "data"
// chunk; chunks after it are never played.
//
// Accepted formats: PCM (format tag 1) with 8 bits (unsigned, converted to
// 16-bit signed) or 16 bits per sample, at least one channel and a non-zero
// sample rate no higher than MAX_SAMPLE_RATE. Others are refused rather than
// played as noise. FileInfo therefore always reports 16 bits per sample.
//
// The decoder owns the file and closes it exactly once: when readFileInfo or
// decodeFile fails, or when the decoder goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvo/audio/AudioDecoder.h"

namespace tarvo {
namespace audio {

class WavDecoder : public AudioDecoder {
 public:
  WavDecoder() {}
  ~WavDecoder() override;

  WavDecoder(const WavDecoder&) = delete;
  WavDecoder& operator=(const WavDecoder&) = delete;

  bool openFile(const std::string& path) override;
  bool readFileInfo(FileInfo& info) override;
  // The position within the "data" chunk.
  float tell() override;
  // Clamps to the range from 0 to the duration.
  void seek(float seconds) override;

 protected:
  // Reads inside the "data" chunk only.
  int64_t onReadFrames(uint8_t* buffer, int64_t frames) override;
  bool onRewind() override;
  // A failed decodeFile closes the file.
  void onFileDecoded(bool success) override;

 private:
  void close();
  uint32_t frameBytes() const { return static_cast<uint32_t>(info.channels) * sampleBytes; }

  FILE* file = nullptr;
  std::string path;
  FileInfo info;
  // Size of the "data" chunk in whole frames of the file's format.
  uint32_t dataSize = 0;
  // File offset of the first sample.
  int64_t dataOffset = 0;
  // Bytes of one sample in the file (1 or 2).
  uint32_t sampleBytes = 0;
  // Bytes of the "data" chunk read so far.
  uint32_t position = 0;
  bool ready = false;
};

}  // namespace audio
}  // namespace tarvo

// Decodes Ogg Vorbis files with the integer Vorbis decoder (Tremor) into
// 16-bit interleaved PCM (the AudioDecoder contract).
//
// The decoder owns the file: once readFileInfo has handed it to the Vorbis
// stream, clearing the stream closes it; before that the decoder closes it
// itself. Either way the file is closed exactly once, when decodeFile ends,
// when a read fails or when the decoder goes. After that every decoding call
// fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/audio/AudioDecoder.h"

struct OggVorbis_File;

namespace tarvo {
namespace audio {

class OggDecoder : public AudioDecoder {
 public:
  OggDecoder();
  ~OggDecoder() override;

  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  bool openFile(const std::string& path) override;
  bool readFileInfo(FileInfo& info) override;
  // 0 when no stream is open.
  float tell() override;
  // Clamps to the stream's duration; does nothing when no stream is open.
  void seek(float seconds) override;

 protected:
  // A decoding error closes the stream.
  int64_t onReadFrames(uint8_t* buffer, int64_t frames) override;
  bool onRewind() override;
  // Closes the stream: a whole file is decoded once.
  void onFileDecoded(bool success) override;

 private:
  // Releases the Vorbis stream and the file, whichever of them is open.
  void close();

  std::string name;
  std::unique_ptr<OggVorbis_File> vorbisFile;
  FILE* file = nullptr;
  int32_t channels = 0;
  uint32_t sampleRate = 0;
  // True while vorbisFile holds an open stream (which then owns file).
  bool streamOpen = false;
};

}  // namespace audio
}  // namespace tarvo

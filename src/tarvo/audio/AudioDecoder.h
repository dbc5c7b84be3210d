// Turns one audio file of the local file system into 16-bit signed
// little-endian PCM with interleaved channels, whole or in chunks.
//
// Calling order: openFile, readFileInfo, then either decodeFile once or any
// number of decodeChunk, tell and seek calls. A chunk of n frames holds
// n * channels * 2 bytes. Every failure is logged at error level and
// reported as false. A decoder is used by one thread at a time (a stream's
// lock serialises the audio thread and the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/audio/FileInfo.h"

namespace tarvo {
namespace audio {

class AudioDecoder {
 public:
  virtual ~AudioDecoder() {}

  // Opens the file at an absolute path.
  virtual bool openFile(const std::string& path) = 0;
  // Fills info with the file's layout; leaves the decoder at the first frame.
  virtual bool readFileInfo(FileInfo& info) = 0;
  // Replaces data with the whole file's PCM.
  virtual bool decodeFile(std::vector<uint8_t>& data) = 0;
  // Replaces data with up to frames frames from the current position. With
  // loop, reading goes on from the start at the end of the audio, so the
  // chunk has no gap; without it a short chunk sets endOfData.
  virtual bool decodeChunk(int32_t frames, bool loop, std::vector<uint8_t>& data, bool& endOfData) = 0;
  // The position in seconds.
  virtual float tell() = 0;
  // Moves to a position in seconds.
  virtual void seek(float seconds) = 0;
};

typedef std::shared_ptr<AudioDecoder> SPAudioDecoder;

}  // namespace audio
}  // namespace tarvo

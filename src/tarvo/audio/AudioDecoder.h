// Turns one audio file of the local file system into 16-bit signed
// little-endian PCM with interleaved channels, whole or in chunks.
//
// Calling order: openFile, readFileInfo, then either decodeFile once or any
// number of decodeChunk, tell and seek calls. A chunk of n frames holds
// n * channels * 2 bytes. Every failure is logged at error level and
// reported as false. A decoder is used by one thread at a time (a stream's
// lock serialises the audio thread and the main thread).
//
// The numbers of a file's header are outside bytes: readFileInfo refuses a
// sample rate above MAX_SAMPLE_RATE and a length beyond a 32-bit frame
// count, and no buffer is ever sized from the announced length alone.
//
// The base class owns the decoding loops (decodeFile and decodeChunk, with
// the rewind-on-loop policy); a format supplies reading and rewinding
// through the on... hooks, which run on the caller's thread.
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
  // The highest sample rate read. Real audio stops well below it; a forged
  // rate above it would make any length look short enough to be decoded
  // whole.
  static constexpr uint32_t MAX_SAMPLE_RATE = 384000;

  virtual ~AudioDecoder() {}

  // Opens the file at an absolute path.
  virtual bool openFile(const std::string& path) = 0;
  // Fills info with the file's layout; leaves the decoder at the first frame.
  virtual bool readFileInfo(FileInfo& info) = 0;
  // Replaces data with the PCM from the current position (the first frame
  // right after readFileInfo) to the end. The buffer starts at the announced
  // length, capped at MAX_RESERVED_FRAMES, and grows as PCM really arrives,
  // so a length the file does not keep costs nothing. On failure data is
  // empty.
  bool decodeFile(std::vector<uint8_t>& data);
  // decodeFile that stops once the PCM would pass maxBytes, whatever the
  // header announced: false with tooLong set and data empty (the file is
  // closed as after any decodeFile; a caller that wants the audio streams
  // it with a decoder of its own).
  bool decodeFile(std::vector<uint8_t>& data, size_t maxBytes, bool& tooLong);
  // Replaces data with up to frames frames from the current position. With
  // loop, reading goes on from the start at the end of the audio, so the
  // chunk has no gap; a file that yields nothing right after a rewind is
  // empty and ends the chunk instead of spinning. Without loop a short
  // chunk sets endOfData.
  bool decodeChunk(int32_t frames, bool loop, std::vector<uint8_t>& data, bool& endOfData);
  // The position in seconds.
  virtual float tell() = 0;
  // Moves to a position in seconds.
  virtual void seek(float seconds) = 0;

 protected:
  // The most frames decodeFile sets aside before any is decoded: 16 MiB of
  // stereo PCM, about 95 s at 44.1 kHz.
  static constexpr uint32_t MAX_RESERVED_FRAMES = 1u << 22;

  // Called by readFileInfo with the layout read from the file: false,
  // logged, for a rate of 0 or above MAX_SAMPLE_RATE, no channels, more than
  // 255 channels, or a negative length or one above UINT32_MAX frames.
  // Otherwise fills info's channels, sampleRate, frames and bitsPerSample
  // (16), and the decoding loops may run until forgetLayout.
  bool acceptLayout(const std::string& name, int64_t channels, int64_t sampleRate, int64_t frames, FileInfo& info);
  // Called when the file closes: the decoding loops fail from then on.
  void forgetLayout();

  // Reads up to frames frames of 16-bit PCM at the current position into
  // buffer (room for frames frames): the frames read, 0 at the end of the
  // audio, negative on an error, which the hook logs.
  virtual int64_t onReadFrames(uint8_t* buffer, int64_t frames) = 0;
  // Moves to the first frame; false, logged by the hook, on an error.
  virtual bool onRewind() = 0;
  // Called when decodeFile ends, with its outcome.
  virtual void onFileDecoded(bool success) { (void)success; }

 private:
  // Fails, logged, unless a layout was accepted.
  bool checkLayout() const;

  std::string layoutName;
  // Bytes of one decoded frame; 0 while no layout is accepted.
  size_t frameBytes = 0;
  // The announced length in frames.
  uint32_t announcedFrames = 0;
};

typedef std::shared_ptr<AudioDecoder> SPAudioDecoder;

}  // namespace audio
}  // namespace tarvo

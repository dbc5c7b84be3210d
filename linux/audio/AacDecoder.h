// The decoder of AAC audio ("audio/mp4") over FFmpeg's libavformat and
// libavcodec: AAC in an MP4 container (.m4a, .mp4) or in an ADTS stream
// (.aac), delivered as 16-bit interleaved PCM of one or two channels
// through the AudioDecoder contract.
//
// The file is read into memory whole (at most MAX_FILE_BYTES) and the
// demuxer reads from there, so a file is never reopened and the library
// never sees a path. Only the MP4 and ADTS demuxers and the AAC decoder are
// admitted, whatever the file claims, and the demuxer's probing is bounded;
// a file in any other form is refused at readFileInfo.
//
// Positions are counted in frames delivered since the first one. Seeking
// rewinds and decodes up to the position, so it is exact and costs the
// decoding of the audio before it.
//
// The decoder is a module of its own (the library tarvo_linux_aac, which
// alone links FFmpeg): the audio system makes it by class name (CLASS_NAME),
// so FFmpeg is loaded with the first AAC sound, not with every program. The
// class is registered only when isAvailable.
//
// One thread at a time (the AudioDecoder contract).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/Class.h"
#include "tarvo/audio/AudioDecoder.h"
#include "tarvo/audio/FileInfo.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace tarvo {
namespace audio {

class AacDecoder : public Object, public AudioDecoder {
 public:
  static constexpr const char* CLASS_NAME = "tarvo::audio::AacDecoder";
  // Null when the installed FFmpeg cannot decode AAC (isAvailable).
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }

  // The largest file read: a few hours of music at the usual rates.
  static constexpr size_t MAX_FILE_BYTES = 64u << 20;

  AacDecoder() {}
  ~AacDecoder() override;

  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  // Reads the file into memory; false, logged, when it cannot be read or is
  // larger than MAX_FILE_BYTES.
  bool openFile(const std::string& path) override;
  // Opens the demuxer and the decoder on the bytes read: false, logged,
  // unless the file holds an AAC stream of one or two channels.
  bool readFileInfo(FileInfo& info) override;
  float tell() override;
  // Negative and NaN times go to the start; a time past the end of the
  // audio goes to its end.
  void seek(float seconds) override;

  // Whether the installed libavcodec decodes AAC and libavformat reads MP4
  // and ADTS.
  static bool isAvailable();

 protected:
  int64_t onReadFrames(uint8_t* buffer, int64_t frames) override;
  bool onRewind() override;

 private:
  // Opens the demuxer and decoder at the first frame; false, logged, on an
  // error (then nothing stays open).
  bool openStream();
  void closeStream();
  // Decodes until at least one more frame is pending or the audio ends:
  // 1 when frames were added, 0 at the end, -1 on an error (logged).
  int decodeMore();
  // Converts a decoded frame and appends it to the pending samples. The
  // first frame of the file sets the layout; a later frame in another
  // layout is an error.
  bool appendFrame(const AVFrame* frame);
  // The demuxer's reads and seeks in the bytes of the file.
  static int readMemory(void* self, uint8_t* buffer, int size);
  static int64_t seekMemory(void* self, int64_t offset, int whence);

  std::string path;
  std::vector<uint8_t> file;
  size_t readPosition = 0;

  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  bool demuxerEnded = false;
  bool decoderEnded = false;

  // The layout of the first decoded frame (0 before it) and the input of
  // the sample converter of the open stream.
  int channels = 0;
  int sampleRate = 0;
  int converterFormat = -1;
  int converterChannels = 0;
  int converterRate = 0;

  FileInfo info;
  bool ready = false;
  // Frames handed out since the first one.
  int64_t position = 0;
  // Decoded samples not handed out yet, interleaved.
  std::vector<int16_t> pending;
  size_t pendingStart = 0;
};

}  // namespace audio
}  // namespace tarvo

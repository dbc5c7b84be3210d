// A whole decoded audio file in one OpenAL buffer, shared by every sound of
// that file and by the audio system's cache of decoded files.
//
// The OpenAL buffer is generated at construction and deleted at destruction,
// both on the current OpenAL context; any thread may construct and fill a
// buffer (loading runs on worker threads). The sample format is always
// 16-bit: the decoders deliver 16-bit PCM.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/audio/FileInfo.h"

namespace tarvo {
namespace audio {

class AudioBufferOpenAL;
typedef std::shared_ptr<AudioBufferOpenAL> SPAudioBufferOpenAL;

class AudioBufferOpenAL {
 public:
  AudioBufferOpenAL();
  ~AudioBufferOpenAL();
  AudioBufferOpenAL(const AudioBufferOpenAL&) = delete;
  AudioBufferOpenAL& operator=(const AudioBufferOpenAL&) = delete;

  // Stores the file's layout and uploads its 16-bit PCM. False (logged, and
  // nothing uploaded) for a channel count other than 1 or 2 or when OpenAL
  // refuses the data.
  bool setBufferData(const FileInfo& info, const std::vector<uint8_t>& data);

  ALuint getBufferId() const { return bufferId; }
  const std::string& getName() const { return name; }
  uint8_t getChannels() const { return channels; }
  uint8_t getBitsPerSample() const { return bitsPerSample; }
  uint32_t getFrames() const { return frames; }
  uint32_t getSampleRate() const { return sampleRate; }

 private:
  ALuint bufferId = 0;
  std::string name;
  uint8_t channels = 0;
  uint8_t bitsPerSample = 0;
  uint32_t frames = 0;
  uint32_t sampleRate = 0;
};

// The OpenAL format of 16-bit PCM with the given channel count: mono for 1,
// stereo for 2; 0 (and logged) for any other count.
ALenum openALFormatForChannels(uint32_t channels);

// The text of the pending OpenAL error, which this clears; null when no error
// is pending.
const char* takeOpenALError();

}  // namespace audio
}  // namespace tarvo

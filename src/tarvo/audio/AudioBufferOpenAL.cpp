/*
 * Keeps one OpenAL buffer id for the life of the object and fills it with decoded PCM.
 * setBufferData picks the format before it stores or uploads anything, so an unsupported channel
 * count leaves the earlier layout and audio as they were.
 */
#include "tarvo/audio/AudioBufferOpenAL.h"

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

ALenum openALFormatForChannels(uint32_t channels) {
  switch (channels) {
    case 1:
      return AL_FORMAT_MONO16;
    case 2:
      return AL_FORMAT_STEREO16;
    default:
      VREK_LOG_ERROR("Audio file has %d channels, but only 1 or 2 channel files are supported",
                     static_cast<int>(channels));
      return 0;
  }
}

const char* takeOpenALError() {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return nullptr;
  const ALchar* text = alGetString(error);
  return text ? text : "unknown";
}

AudioBufferOpenAL::AudioBufferOpenAL() { alGenBuffers(1, &bufferId); }

AudioBufferOpenAL::~AudioBufferOpenAL() {
  if (bufferId != 0) alDeleteBuffers(1, &bufferId);
}

bool AudioBufferOpenAL::setBufferData(const FileInfo& info, const std::vector<uint8_t>& data) {
  const ALenum format = openALFormatForChannels(info.channels);
  if (format == 0) return false;
  // Stored ahead of the upload, so these fields describe the new file even when OpenAL then
  // refuses its data.
  name = info.name;
  channels = info.channels;
  bitsPerSample = info.bitsPerSample;
  frames = info.frames;
  sampleRate = info.sampleRate;
  // Drops an error left pending by an earlier call, which the check after alBufferData would
  // otherwise take for a failed upload.
  alGetError();
  alBufferData(bufferId, format, data.data(), static_cast<ALsizei>(data.size()), static_cast<ALsizei>(sampleRate));
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    VREK_LOG_ERROR("Error while loading audio buffer data. OpenAL error code: %d", static_cast<int>(error));
    return false;
  }
  return true;
}

}  // namespace audio
}  // namespace tarvo

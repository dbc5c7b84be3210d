/*
 * Plays one sound by giving it an OpenAL source in play and taking that source away in pause.
 * Between playbacks the position, volume, pitch and looping live in members, and play copies them
 * onto the next source. A buffer source answers for its own time and looping, while for a stream
 * those calls go to the stream and its decoder. The source is announced to the audio thread before
 * it starts and withdrawn before it is torn down.
 */
#include "tarvo/audio/AudioOpenAL.h"

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystemOpenAL.h"

namespace tarvo {
namespace audio {

AudioOpenAL::AudioOpenAL(const std::weak_ptr<AudioSystemOpenAL>& audioSystem) : audioSystem(audioSystem) {}

AudioOpenAL::~AudioOpenAL() { reset(); }

void AudioOpenAL::setBuffer(const SPAudioBufferOpenAL& value) {
  // The old audio must still be held while stop runs, because pause dequeues whatever stream the
  // member holds. Without a source the position stays, so a time set before loading applies at the
  // first play.
  if (sourceId != NO_SOURCE) stop();
  buffer = value;
  stream.reset();
}

void AudioOpenAL::setStream(const SPAudioStreamOpenAL& value) {
  if (sourceId != NO_SOURCE) stop();
  stream = value;
  buffer.reset();
}

void AudioOpenAL::play() {
  if (isPlaying() || (!buffer && !stream)) return;
  // A sound kept from before a restart of the system opens its output.
  const std::shared_ptr<AudioSystemOpenAL> system = audioSystem.lock();
  if (system) system->openOutput();
  // A source left over (the sound ended, or OpenAL stopped it) is released
  // first, keeping the position.
  if (sourceId != NO_SOURCE) pause();
  // OpenAL keeps an error until it is read, so an older one is taken here and not blamed on
  // alGenSources.
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error before creating audio source. OpenAL error code: %s", error);
  }
  ALuint source = NO_SOURCE;
  alGenSources(1, &source);
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error while creating audio source. OpenAL error code: %s", error);
    return;
  }
  if (source == NO_SOURCE) {
    VREK_LOG_ERROR("Unknown error while creating audio source");
    return;
  }
  sourceId = source;
  playbackSerial = system ? system->nextPlaybackSerial() : playbackSerial + 1;
  // Fixed for the life of this source, so that pause and the time and looping calls treat it as
  // what it was created as.
  sourceIsStream = !buffer;
  if (!sourceIsStream) {
    alSourcei(sourceId, AL_BUFFER, static_cast<ALint>(buffer->getBufferId()));
    setCurrentTime(position);
  } else {
    // The seek comes first because enqueueStream decodes from wherever the decoder stands: with
    // position 3.0 the first queued chunk starts at 3 seconds.
    setCurrentTime(position);
    stream->enqueueStream(sourceId);
  }
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error while setting audio properties. OpenAL error code: %s", error);
    // The source stays assigned but not started; isPlaying is then false, and the next play
    // releases it through pause.
    return;
  }
  setVolume(volume);
  setPitch(pitch);
  setLooping(looping);
  alSource3f(sourceId, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(sourceId, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error while setting additional audio properties. OpenAL error code: %s", error);
    return;
  }
  if (system) {
    if (sourceIsStream) {
      system->getThreadHandler().addedStreamingAudioSource(sourceId, playbackSerial, stream);
    } else {
      system->getThreadHandler().addedAudioSource(sourceId, playbackSerial);
    }
  }
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error while playing audio. OpenAL error code: %s", error);
    return;
  }
  alSourcePlay(sourceId);
}

void AudioOpenAL::pause() {
  if (sourceId == NO_SOURCE) return;
  // Read while the source exists; once it is deleted, only the stored position can answer.
  position = getCurrentTime();
  // The source leaves the audio thread's registry before it changes, so the
  // thread never reports a pause as an end nor refills a stream whose
  // buffers are going away.
  if (const std::shared_ptr<AudioSystemOpenAL> system = audioSystem.lock()) {
    if (sourceIsStream) {
      system->getThreadHandler().deletedStreamingAudioSource(sourceId);
    } else {
      system->getThreadHandler().deletedAudioSource(sourceId);
    }
  }
  alSourceStop(sourceId);
  if (sourceIsStream && stream) stream->dequeueStream(sourceId);
  alSourcei(sourceId, AL_BUFFER, 0);
  alDeleteSources(1, &sourceId);
  // Drops any error of the teardown so that a later check does not report it as its own.
  takeOpenALError();
  sourceId = NO_SOURCE;
}

void AudioOpenAL::stop() {
  pause();
  // Set after pause, which has just stored the current time here.
  position = 0.0f;
}

void AudioOpenAL::playEnded() {
  if (playEndedCallback) playEndedCallback();
  stop();
}

float AudioOpenAL::getVolume() {
  if (sourceId != NO_SOURCE) alGetSourcef(sourceId, AL_GAIN, &volume);
  return volume;
}

void AudioOpenAL::setVolume(float value) {
  if (sourceId != NO_SOURCE) alSourcef(sourceId, AL_GAIN, value);
  volume = value;
}

float AudioOpenAL::getPitch() {
  if (sourceId != NO_SOURCE) alGetSourcef(sourceId, AL_PITCH, &pitch);
  return pitch;
}

void AudioOpenAL::setPitch(float value) {
  if (sourceId != NO_SOURCE) alSourcef(sourceId, AL_PITCH, value);
  pitch = value;
}

float AudioOpenAL::getDuration() {
  uint32_t frames = 0;
  uint32_t sampleRate = 0;
  if (buffer) {
    frames = buffer->getFrames();
    sampleRate = buffer->getSampleRate();
  } else if (stream) {
    frames = stream->getFrames();
    sampleRate = stream->getSampleRate();
  }
  // No audio gives 0 as well, since both values are then still 0. Otherwise 88200 frames at 44100
  // per second give 2.0.
  if (sampleRate == 0) return 0.0f;
  return static_cast<float>(frames) / static_cast<float>(sampleRate);
}

float AudioOpenAL::getCurrentTime() {
  if (sourceId == NO_SOURCE) return position;
  // A streaming source counts its offset within the queued buffers only, so the decoder's position
  // is used.
  if (sourceIsStream) return stream ? stream->tell() : position;
  alGetSourcef(sourceId, AL_SEC_OFFSET, &position);
  return position;
}

void AudioOpenAL::setCurrentTime(float seconds) {
  if (sourceId != NO_SOURCE) {
    if (sourceIsStream) {
      if (stream) stream->seek(seconds);
    } else {
      alSourcef(sourceId, AL_SEC_OFFSET, seconds);
    }
  }
  position = seconds;
}

bool AudioOpenAL::isLooping() {
  if (sourceId != NO_SOURCE) {
    if (sourceIsStream) {
      if (stream) looping = stream->isLooping();
    } else {
      ALint value = AL_FALSE;
      alGetSourcei(sourceId, AL_LOOPING, &value);
      looping = value == AL_TRUE;
    }
  }
  return looping;
}

void AudioOpenAL::setLooping(bool value) {
  if (sourceId != NO_SOURCE) {
    // Streams loop in the decoder; AL_LOOPING on the source would repeat just the queued buffers.
    if (sourceIsStream) {
      if (stream) stream->setLooping(value);
    } else {
      alSourcei(sourceId, AL_LOOPING, value ? AL_TRUE : AL_FALSE);
    }
  }
  looping = value;
}

void AudioOpenAL::reset() {
  // Stopped before the audio goes, so that a stream is dequeued and leaves
  // the audio thread while the sound still holds it.
  if (sourceId != NO_SOURCE) stop();
  buffer.reset();
  stream.reset();
}

bool AudioOpenAL::isPlaying() {
  if (sourceId == NO_SOURCE) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

}  // namespace audio
}  // namespace tarvo

/*
 * Feeds an OpenAL source from a decoder through two buffers that are used in turn. enqueueStream
 * queues the first chunks, then repeated calls of fillStreamingBuffers take back the played
 * buffers and refill them, and dequeueStream detaches and deletes them. The end of the data is
 * noticed in refill, but playback counts as over only when the source has also played what was
 * queued. The stream lock covers the decoder and the flags that both threads use.
 */
#include "tarvo/audio/AudioStreamOpenAL.h"


#include "tarvo/Log.h"
#include "tarvo/audio/AudioBufferOpenAL.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace audio {

AudioStreamOpenAL::AudioStreamOpenAL(const FileInfo& info, const SPAudioDecoder& decoder)
    : name(info.name),
      channels(info.channels),
      bitsPerSample(info.bitsPerSample),
      frames(info.frames),
      sampleRate(info.sampleRate),
      decoder(decoder) {}

AudioStreamOpenAL::~AudioStreamOpenAL() {
  if (buffersGenerated) alDeleteBuffers(2, bufferIds);
}

bool AudioStreamOpenAL::refill(ALuint source, ALuint buffer, const char* uploadError, const char* queueError,
                               bool& queued) {
  queued = false;
  // After the end of the data a non-looping stream has nothing more to queue;
  // one that was set to loop meanwhile goes on from the start.
  if (endOfData && !looping) return true;
  if (!decoder->decodeChunk(CHUNK_FRAMES, looping, chunk, endOfData)) {
    VREK_LOG_ERROR("Error while reading audio buffer data");
    return false;
  }
  // No data is not a failure: the buffer stays off the source and queued stays false, which the
  // callers read as the end of the data.
  if (chunk.empty()) return true;
  // The size is in bytes: a full stereo chunk is 4096 frames of 4 bytes, 16384 in all, about 93 ms
  // at 44100 frames per second. OpenAL copies the data, so chunk can be reused for the next
  // buffer.
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, chunk.data(),
               static_cast<ALsizei>(chunk.size()), static_cast<ALsizei>(sampleRate));
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("%s%s", uploadError, error);
    return false;
  }
  alSourceQueueBuffers(source, 1, &buffer);
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("%s%s", queueError, error);
    return false;
  }
  queued = true;
  return true;
}

void AudioStreamOpenAL::enqueueStream(ALuint source) {
  std::lock_guard<std::mutex> guard(lock);
  if (buffersGenerated) alDeleteBuffers(2, bufferIds);
  alGenBuffers(2, bufferIds);
  // A failure leaves the flag false, so neither the destructor nor dequeueStream deletes names
  // that were not generated.
  buffersGenerated = takeOpenALError() == nullptr;
  if (buffersGenerated) {
    for (ALuint buffer : bufferIds) {
      bool queued = false;
      // When the first chunk already reaches the end of the data, the second buffer is left
      // unqueued.
      if (!refill(source, buffer, "Error assigning bufferData. OpenAL error code: ",
                  "Error enqueuing streaming buffer. OpenAL error code: ", queued) ||
          !queued || endOfData) {
        break;
      }
    }
  } else {
    VREK_LOG_ERROR("Error generating streaming buffers");
  }
  dequeued = false;
}

bool AudioStreamOpenAL::fillStreamingBuffers(ALuint source) {
  // The state is read first: a source seen stopped has played every buffer
  // it had, so the processed count read next covers them all.
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  if (processed > 0) {
    if (const char* error = takeOpenALError()) {
      VREK_LOG_ERROR("Error before unqueueing streaming buffers. OpenAL error code: %s", error);
    }
    ALuint played[2] = {0, 0};
    const ALsizei count = processed > 2 ? 2 : processed;
    alSourceUnqueueBuffers(source, count, played);
    if (const char* error = takeOpenALError()) {
      VREK_LOG_ERROR("Error while unqueueing streaming buffers. OpenAL error code: %s", error);
      return false;
    }
    for (ALsizei index = 0; index < count; ++index) {
      util::ScopeProfiler scope("load audio buffer");
      // Taken for each buffer anew, so that a seek or tell on the main thread can get in between
      // two decodes.
      std::lock_guard<std::mutex> guard(lock);
      bool queued = false;
      if (!refill(source, played[index], "Error while setting streaming buffer data. OpenAL error code: ",
                  "Error while enqueuing streaming audio buffer. OpenAL error code: ", queued)) {
        return false;
      }
      if (!queued) break;
    }
  }
  // At the end of a stream both played buffers come back, refill queues none, the queue count is 0
  // and the result is false.
  if (state == AL_STOPPED) {
    ALint queuedBuffers = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queuedBuffers);
    // Nothing left to play: the data has been heard to its end.
    if (queuedBuffers <= 0) return false;
    // The source ran dry before a refill; it goes on with the new data.
    alSourcePlay(source);
  }
  return true;
}

void AudioStreamOpenAL::dequeueStream(ALuint source) {
  {
    std::lock_guard<std::mutex> guard(lock);
    dequeued = true;
  }
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error before dequeueing stream. OpenAL error code: %s", error);
  }
  alSourceStop(source);
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error before stopping stream. OpenAL error code: %s", error);
  }
  // Detaching empties the queue; OpenAL refuses to delete a buffer that is still attached to a
  // source.
  alSourcei(source, AL_BUFFER, 0);
  if (const char* error = takeOpenALError()) {
    VREK_LOG_ERROR("Error before deleting buffers stream. OpenAL error code: %s", error);
  }
  std::lock_guard<std::mutex> guard(lock);
  if (buffersGenerated) {
    alDeleteBuffers(2, bufferIds);
    buffersGenerated = false;
    if (const char* error = takeOpenALError()) {
      VREK_LOG_ERROR("Error after deleting buffers stream. OpenAL error code: %s", error);
    }
  }
}

void AudioStreamOpenAL::seek(float seconds) {
  std::lock_guard<std::mutex> guard(lock);
  // Chunks already queued are not touched and are still heard before the data from the new
  // position.
  decoder->seek(seconds);
  endOfData = false;
}

float AudioStreamOpenAL::tell() {
  std::lock_guard<std::mutex> guard(lock);
  return decoder->tell();
}

bool AudioStreamOpenAL::isDequeued() {
  std::lock_guard<std::mutex> guard(lock);
  return dequeued;
}

bool AudioStreamOpenAL::isLooping() {
  std::lock_guard<std::mutex> guard(lock);
  return looping;
}

void AudioStreamOpenAL::setLooping(bool value) {
  std::lock_guard<std::mutex> guard(lock);
  looping = value;
}

}  // namespace audio
}  // namespace tarvo

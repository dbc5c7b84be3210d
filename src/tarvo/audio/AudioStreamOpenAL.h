// A sound's audio decoded while it plays: a decoder feeding two OpenAL
// buffers of CHUNK_FRAMES frames that the audio thread refills as the source
// plays them.
//
// Threads: enqueueStream, dequeueStream, seek, tell and setLooping run on the
// main thread; fillStreamingBuffers and isDequeued on the audio thread. The
// stream lock guards the decoder, the last chunk, the end-of-data flag,
// looping and dequeued. The audio thread takes it while holding the thread
// handler's source-list lock; the main thread takes it without holding that
// lock, so the two never wait on each other in opposite order. The main
// thread removes a stream from the audio thread's registry before it
// dequeues it, so refills never run on buffers being deleted.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvo/audio/AudioDecoder.h"
#include "tarvo/audio/FileInfo.h"

namespace tarvo {
namespace audio {

class AudioStreamOpenAL;
typedef std::shared_ptr<AudioStreamOpenAL> SPAudioStreamOpenAL;

class AudioStreamOpenAL {
 public:
  // Sample frames decoded into each buffer.
  static constexpr int32_t CHUNK_FRAMES = 4096;

  // decoder is opened, its file info read, and positioned at the first frame.
  AudioStreamOpenAL(const FileInfo& info, const SPAudioDecoder& decoder);
  ~AudioStreamOpenAL();
  AudioStreamOpenAL(const AudioStreamOpenAL&) = delete;
  AudioStreamOpenAL& operator=(const AudioStreamOpenAL&) = delete;

  // Generates the two buffers, fills them from the decoder's position and
  // queues them on source; clears dequeued.
  void enqueueStream(ALuint source);
  // Marks the stream dequeued, stops source, detaches and deletes the
  // buffers. source is stopped or about to be.
  void dequeueStream(ALuint source);
  // Refills the buffers that source has played and restarts a source that ran
  // dry. False once everything decoded has been played (the end of a stream
  // that does not loop) or on a failure.
  bool fillStreamingBuffers(ALuint source);
  // Moves the decoder to seconds; the stream has data again.
  void seek(float seconds);
  // The decoder's position in seconds (ahead of what has been heard by at
  // most the queued chunks).
  float tell();
  bool isDequeued();
  bool isLooping();
  void setLooping(bool value);

  const std::string& getName() const { return name; }
  uint8_t getChannels() const { return channels; }
  uint8_t getBitsPerSample() const { return bitsPerSample; }
  uint32_t getFrames() const { return frames; }
  uint32_t getSampleRate() const { return sampleRate; }

 private:
  // Decodes the next chunk into the buffer and queues it on source; false on
  // a failure (logged). Stream lock held. Leaves endOfData set when the data
  // is exhausted; queued tells whether a chunk went onto the source.
  bool refill(ALuint source, ALuint buffer, const char* uploadError, const char* queueError, bool& queued);

  std::mutex lock;
  ALuint bufferIds[2] = {0, 0};
  bool buffersGenerated = false;
  std::string name;
  uint8_t channels = 0;
  uint8_t bitsPerSample = 0;
  uint32_t frames = 0;
  uint32_t sampleRate = 0;
  SPAudioDecoder decoder;
  std::vector<uint8_t> chunk;
  bool endOfData = false;
  bool looping = false;
  bool dequeued = true;
};

}  // namespace audio
}  // namespace tarvo

// A sound played through OpenAL: a shared one-shot buffer or a stream of its
// own. An OpenAL source exists only while the sound plays: play creates one,
// pause and stop delete it and keep the position, so an idle sound costs no
// source.
//
// Each play takes a new serial number from the audio system; the audio
// thread's registries and its end reports carry it with the source name, so
// a late report of an earlier playback can never end a later one that was
// given the same source name.
//
// Main thread only. The sound refers to its audio system weakly: after the
// system is gone its operations still release what the sound holds.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/audio/Audio.h"
#include "tarvo/audio/AudioBufferOpenAL.h"
#include "tarvo/audio/AudioStreamOpenAL.h"

namespace tarvo {
namespace audio {

class AudioSystemOpenAL;
class AudioOpenAL;
typedef std::shared_ptr<AudioOpenAL> SPAudioOpenAL;

class AudioOpenAL : public Audio {
 public:
  // The source name while no source exists.
  static constexpr ALuint NO_SOURCE = static_cast<ALuint>(-1);

  explicit AudioOpenAL(const std::weak_ptr<AudioSystemOpenAL>& audioSystem);
  // Stops the sound and drops its audio.
  ~AudioOpenAL() override;

  void setName(const std::string& value) override { name = value; }
  std::string getName() const override { return name; }
  void play() override;
  void pause() override;
  void stop() override;
  float getVolume() override;
  void setVolume(float value) override;
  float getDuration() override;
  float getCurrentTime() override;
  void setCurrentTime(float seconds) override;
  float getPitch() override;
  void setPitch(float value) override;
  bool isLooping() override;
  void setLooping(bool value) override;
  void reset() override;
  void setPlayEndedCallback(const PlayEndedCallback& callback) override { playEndedCallback = callback; }
  bool isPlaying() override;

  // Attach loaded audio (loading, on the main thread). A sound holds a
  // buffer or a stream: each replaces the other, and a playing sound is
  // stopped first.
  void setBuffer(const SPAudioBufferOpenAL& value);
  void setStream(const SPAudioStreamOpenAL& value);
  const SPAudioBufferOpenAL& getBuffer() const { return buffer; }
  const SPAudioStreamOpenAL& getStream() const { return stream; }

  ALuint getSourceId() const { return sourceId; }
  // The serial number of the current or last playback; 0 before the first.
  uint64_t getPlaybackSerial() const { return playbackSerial; }
  // The end of the current playback: the play-ended callback (when set),
  // then stop. Called by the audio system on the main thread.
  void playEnded();

 private:
  ALuint sourceId = NO_SOURCE;
  SPAudioBufferOpenAL buffer;
  SPAudioStreamOpenAL stream;
  float volume = 1.0f;
  float pitch = 1.0f;
  float position = 0.0f;
  bool looping = false;
  std::string name;
  std::weak_ptr<AudioSystemOpenAL> audioSystem;
  PlayEndedCallback playEndedCallback;
  uint64_t playbackSerial = 0;
  // Whether the current source plays the stream (else the buffer).
  bool sourceIsStream = false;
};

}  // namespace audio
}  // namespace tarvo

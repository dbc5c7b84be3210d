// One sound of a page: an interface over the audio that a loaded file gives
// it, played, paused, positioned and ended by the page.
//
// The audio system creates sounds (AudioSystem::createAudio) and attaches the
// audio when loading ends. Operations are called on the main thread; the
// play-ended callback is called there too, once for each playback that ends
// by itself (not after pause or stop).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarvo {
namespace audio {

class Audio;
typedef std::shared_ptr<Audio> SPAudio;

class Audio {
 public:
  typedef std::function<void()> PlayEndedCallback;

  virtual ~Audio() {}

  virtual void setName(const std::string& name) = 0;
  virtual std::string getName() const = 0;
  // Starts playing at the current position; nothing while playing or
  // without audio.
  virtual void play() = 0;
  // Keeps the position for the next play.
  virtual void pause() = 0;
  // Pauses and returns to the start.
  virtual void stop() = 0;
  virtual float getVolume() = 0;
  virtual void setVolume(float volume) = 0;
  // Seconds; 0 without audio.
  virtual float getDuration() = 0;
  // Seconds from the start of the audio.
  virtual float getCurrentTime() = 0;
  virtual void setCurrentTime(float seconds) = 0;
  virtual float getPitch() = 0;
  virtual void setPitch(float pitch) = 0;
  virtual bool isLooping() = 0;
  virtual void setLooping(bool looping) = 0;
  // Drops the audio (stopping first when playing).
  virtual void reset() = 0;
  virtual void setPlayEndedCallback(const PlayEndedCallback& callback) = 0;
  virtual bool isPlaying() = 0;
};

}  // namespace audio
}  // namespace tarvo

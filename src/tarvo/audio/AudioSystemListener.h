// Told on the main thread when the audio output route changes.
#pragma once

#include <memory>

namespace tarvo {
namespace audio {

class AudioSystem;
typedef std::shared_ptr<AudioSystem> SPAudioSystem;

class AudioSystemListener {
 public:
  virtual ~AudioSystemListener() {}
  virtual void headphonesUnplugged(const SPAudioSystem& audioSystem) = 0;
  virtual void headphonesPluggedIn(const SPAudioSystem& audioSystem) = 0;
};

typedef std::shared_ptr<AudioSystemListener> SPAudioSystemListener;

}  // namespace audio
}  // namespace tarvo

// The audio service: sources, buffers and the audio thread.
// The application holds it as one of its platform services; its operations
// come with the subsystem that uses them.
#pragma once

#include <memory>

namespace tarvo {
namespace audio {

class AudioSystem {
 public:
  virtual ~AudioSystem() {}
};

typedef std::shared_ptr<AudioSystem> SPAudioSystem;

}  // namespace audio
}  // namespace tarvo

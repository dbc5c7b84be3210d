// The sound libraries of the platform layer, a module of their own (the
// library tarvo_linux_sound): libsndfile, the decoder of every format without
// a decoder of its own, and libpulse, which watches the sound server. The
// platform layer reaches them through this interface only, made by class
// name (CLASS_NAME, in the module table of LinuxModules.cpp), so that they
// are loaded with the first use of sound that needs them: the first file
// libsndfile decodes, the first question of which types the audio system
// plays, the first sound output that opens. A page that plays no sound
// loads none of them.
//
// Main thread, except newDecoder (any thread, as the decoders' loads).
#pragma once

#include <functional>
#include <memory>

#include "linux/audio/LinuxAudioPolicy.h"
#include "tarvo/Object.h"
#include "tarvo/audio/AudioDecoder.h"

namespace tarvo {
namespace audio {

class SoundServerMonitor;
class SoundLibraries;
typedef std::shared_ptr<SoundLibraries> SPSoundLibraries;

class SoundLibraries : public Object {
 public:
  static constexpr const char* CLASS_NAME = "tarvo::audio::PlatformSoundLibraries";

  // The module's entry point, loading the module on the first call; null
  // when it cannot be loaded (logged as an error, once).
  static SPSoundLibraries get();

  // A new libsndfile decoder (SystemAudioDecoder).
  virtual SPAudioDecoder newDecoder() = 0;
  // Whether the installed libsndfile reads MPEG layer III files.
  virtual bool canDecodeMP3() = 0;
  // A monitor of the sound server that reports to policy, started
  // (SoundServerMonitor::start; without a server it reports nothing). The
  // monitor is held and released through the pointer only: its code is the
  // module's.
  virtual std::shared_ptr<SoundServerMonitor> startSoundServerMonitor(const SPLinuxAudioPolicy& policy,
                                                                      std::function<void()> onDefaultOutputChanged) = 0;
};

}  // namespace audio
}  // namespace tarvo

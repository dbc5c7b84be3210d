#include "linux/audio/SoundLibraries.h"

#include <mutex>

#include "tarvo/Class.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

SPSoundLibraries SoundLibraries::get() {
  // Made once, and kept to the end of the process as the module is: a
  // module that failed to load would fail again.
  static std::once_flag once;
  static SPSoundLibraries* libraries = new SPSoundLibraries();
  std::call_once(once, [] {
    try {
      *libraries = std::dynamic_pointer_cast<SoundLibraries>(Class::forName(CLASS_NAME)->newInstance());
      if (!*libraries) VREK_LOG_ERROR("The sound libraries' class '%s' is of another type", CLASS_NAME);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The sound libraries cannot be loaded (no libsndfile decoding, no sound server events): %s",
                     e.what());
    }
  });
  return *libraries;
}

}  // namespace audio
}  // namespace tarvo

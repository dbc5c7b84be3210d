// The entry point of the sound libraries' module: what SoundLibraries
// promises, over libsndfile and libpulse, registered under its class name
// when the module is loaded.
#include <sndfile.h>

#include "linux/audio/SoundLibraries.h"
#include "linux/audio/SoundServerMonitor.h"
#include "linux/audio/SystemAudioDecoder.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace audio {

namespace {

// Searches one of libsndfile's format lists, which are read by position and so need a walk to find
// a given code. The null handle asks the library itself, with no file open. A failed count answers
// false; an entry that cannot be read is passed over.
bool libraryListsFormat(int countCommand, int infoCommand, int format) {
  int count = 0;
  if (sf_command(nullptr, countCommand, &count, sizeof(count)) != 0) return false;
  for (int index = 0; index < count; ++index) {
    SF_FORMAT_INFO info = {};
    // The field goes in as the list position and comes back as the format code found there.
    info.format = index;
    if (sf_command(nullptr, infoCommand, &info, sizeof(info)) == 0 && info.format == format) return true;
  }
  return false;
}

class LinuxSoundLibraries : public SoundLibraries {
 public:
  SPAudioDecoder newDecoder() override { return std::make_shared<SystemAudioDecoder>(); }

  bool canDecodeMP3() override {
    // Both must be listed: the MPEG file type and, in it, the layer III encoding.
    return libraryListsFormat(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, SF_FORMAT_MPEG) &&
           libraryListsFormat(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, SF_FORMAT_MPEG_LAYER_III);
  }

  std::shared_ptr<SoundServerMonitor> startSoundServerMonitor(const SPLinuxAudioPolicy& policy,
                                                              std::function<void()> onDefaultOutputChanged) override {
    const auto monitor = std::make_shared<SoundServerMonitor>(policy, std::move(onDefaultOutputChanged));
    monitor->start();
    return monitor;
  }
};

// Nothing reads this variable; initialising it as the module loads is what registers the class for
// the lookup in SoundLibraries::get.
[[maybe_unused]] const SPClass registration = InstantiableClassT<LinuxSoundLibraries>::getInstance(SoundLibraries::CLASS_NAME);

}  // namespace

}  // namespace audio
}  // namespace tarvo

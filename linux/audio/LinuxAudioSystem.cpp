#include "linux/audio/LinuxAudioSystem.h"

#include <cstdlib>

#include "linux/audio/AacDecoder.h"
#include "linux/audio/SoundLibraries.h"
#include "tarvo/Class.h"
#include "tarvo/Log.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace audio {

namespace {

const char* const DRIVERS_VARIABLE = "ALSOFT_DRIVERS";

}  // namespace

// Passes the policy's reports to the system. It refers to the system weakly,
// so a report that arrives while the system goes finds nothing to do; the
// scheduler is taken on the main thread at registration, because output
// device changes may be reported on any thread.
class LinuxAudioSystem::PolicyListener : public LinuxAudioPolicyListener {
 public:
  PolicyListener(const std::weak_ptr<LinuxAudioSystem>& system, const util::SPScheduler& scheduler)
      : system(system), scheduler(scheduler) {}

  void interruptionBegan() override {
    if (SPLinuxAudioSystem target = system.lock()) target->beginInterruption();
  }
  void interruptionEnded() override {
    if (SPLinuxAudioSystem target = system.lock()) target->endInterruption();
  }
  void outputDeviceChanged(int32_t reason) override {
    void (AudioSystemOpenAL::*notify)() = nullptr;
    if (reason == LinuxAudioPolicy::OLD_DEVICE_UNAVAILABLE) {
      notify = &AudioSystemOpenAL::notifyHeadphonesUnplugged;
    } else if (reason == LinuxAudioPolicy::NEW_DEVICE_AVAILABLE) {
      notify = &AudioSystemOpenAL::notifyHeadphonesPluggedIn;
    } else {
      return;
    }
    if (!scheduler) {
      VREK_LOG_WARNING("No scheduler to deliver the output device change %d", reason);
      return;
    }
    std::weak_ptr<LinuxAudioSystem> target = system;
    scheduler->scheduleFunctionCallAfterDelay(
        [target, notify] {
          if (SPLinuxAudioSystem audioSystem = target.lock()) (audioSystem.get()->*notify)();
        },
        0);
  }

 private:
  const std::weak_ptr<LinuxAudioSystem> system;
  const util::SPScheduler scheduler;
};

LinuxAudioSystem::LinuxAudioSystem(bool headless, const SPLinuxAudioPolicy& policy, const Services& services)
    : AudioSystemOpenAL(services), headless(headless), policy(policy ? policy : std::make_shared<LinuxAudioPolicy>()) {}

LinuxAudioSystem::~LinuxAudioSystem() {
  if (policyListener) policy->removeListener(policyListener);
}

void LinuxAudioSystem::startAudioSystem() {
  AudioSystemOpenAL::startAudioSystem();
  if (!policyListener) {
    policyListener = std::make_shared<PolicyListener>(getSPThis<LinuxAudioSystem>(), scheduler());
  }
  // A start while started is still registered.
  if (policy->hasListener(policyListener)) return;
  const int32_t status = policy->addListener(policyListener);
  if (status != LinuxAudioPolicy::STATUS_OK) VREK_LOG_ERROR("Error while activating audio session. %d", status);
}

void LinuxAudioSystem::stopAudioSystem() {
  AudioSystemOpenAL::stopAudioSystem();
  const int32_t status = policy->removeListener(policyListener);
  if (status != LinuxAudioPolicy::STATUS_OK) VREK_LOG_ERROR("Error while deactivating audio session. %d", status);
}

const std::vector<std::string>& LinuxAudioSystem::getPlayableTypes() {
  // Asked of libsndfile on the first question, not with the system: a page
  // that never asks loads no sound library for it.
  if (playableTypesKnown) return playableTypes;
  playableTypesKnown = true;
  const bool mp3 = canDecodeMP3();
  if (mp3) playableTypes.push_back("audio/mpeg");
  // Answered without loading FFmpeg: whether this program has the AAC
  // decoder's module (or links the decoder).
  if (Class::canFind(AacDecoder::CLASS_NAME)) playableTypes.push_back("audio/mp4");
  if (mp3) playableTypes.push_back("audio/mp3");
  playableTypes.push_back("audio/x-wav");
  playableTypes.push_back("audio/ogg");
  playableTypes.push_back("audio/wav");
  return playableTypes;
}

bool LinuxAudioSystem::canPlayType(const std::string& mimeType) {
  for (const std::string& type : getPlayableTypes()) {
    if (type.find(mimeType) != std::string::npos || mimeType.find(type) != std::string::npos) return true;
  }
  return false;
}

SPAudioDecoder LinuxAudioSystem::createSystemAudioDecoder(const std::string& extension) {
  if (isAacExtension(extension)) {
    // The first AAC sound loads the decoder's module (and FFmpeg).
    try {
      if (const SPAudioDecoder aac =
              std::dynamic_pointer_cast<AudioDecoder>(Class::forName(AacDecoder::CLASS_NAME)->newInstance())) {
        return aac;
      }
    } catch (const std::exception& e) {
      VREK_LOG_WARNING("No AAC decoder: %s", e.what());
    }
  }
  // libsndfile, loaded with the first file that needs it.
  const SPSoundLibraries libraries = SoundLibraries::get();
  return libraries ? libraries->newDecoder() : SPAudioDecoder();
}

bool LinuxAudioSystem::resolveAudioPath(const std::string&, io::FileSystem::StorageType, std::string&) {
  return false;
}

bool LinuxAudioSystem::reopenOutputDevice() {
  ALCdevice* output = getDevice();
  if (headless || output == nullptr) return false;
  if (!alcIsExtensionPresent(output, "ALC_SOFT_reopen_device")) {
    VREK_LOG_INFO("The default output changed; this OpenAL cannot reopen its device");
    return false;
  }
  typedef ALCboolean(ALC_APIENTRY * ReopenDevice)(ALCdevice*, const ALCchar*, const ALCint*);
  const ReopenDevice reopen = reinterpret_cast<ReopenDevice>(alcGetProcAddress(output, "alcReopenDeviceSOFT"));
  // A null name is the default device.
  if (reopen == nullptr || reopen(output, nullptr, nullptr) != ALC_TRUE) {
    VREK_LOG_ERROR("Could not reopen the audio output on the new default device");
    return false;
  }
  return true;
}

bool LinuxAudioSystem::isAacExtension(const std::string& extension) {
  return extension == "aac" || extension == "m4a" || extension == "mp4";
}

bool LinuxAudioSystem::selectNullDriverUnlessConfigured() {
  if (std::getenv(DRIVERS_VARIABLE) != nullptr) return false;
  return setenv(DRIVERS_VARIABLE, "null", 0) == 0;
}

bool LinuxAudioSystem::canDecodeMP3() {
  const SPSoundLibraries libraries = SoundLibraries::get();
  return libraries && libraries->canDecodeMP3();
}

void LinuxAudioSystem::setOutputOpeningObserver(std::function<void()> observer) {
  outputOpening = std::move(observer);
}

ALCdevice* LinuxAudioSystem::openDevice() {
  if (outputOpening) outputOpening();
  if (headless && selectNullDriverUnlessConfigured()) {
    VREK_LOG_INFO("Headless audio: OpenAL plays to its null back end");
  }
  return AudioSystemOpenAL::openDevice();
}

void LinuxAudioSystem::beginInterruption() {
  setInterrupted(true);
  // Pausing needs the context: with none current, OpenAL ignores the calls
  // that stop and release the sources, and the sounds would play on.
  pauseAudioSystem();
  alcMakeContextCurrent(nullptr);
}

void LinuxAudioSystem::endInterruption() {
  if (getContext() != nullptr) alcMakeContextCurrent(getContext());
  setInterrupted(false);
  resumeAudioSystem();
}

}  // namespace audio
}  // namespace tarvo

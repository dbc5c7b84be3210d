// The audio system of the Linux platform: the OpenAL audio system over
// openal-soft, with the audio policy in place of a phone's audio session, and
// the platform hooks: the MIME types this build plays, FFmpeg for AAC files
// (the extensions aac, m4a and mp4) and libsndfile as the decoder of every
// other file that is neither Ogg nor WAV, and no path resolution of its own.
// FFmpeg and libsndfile are modules, loaded with the first file (or question
// of what plays) that needs them (AacDecoder.h, SoundLibraries.h).
//
// Policy: start registers the system as a listener of its policy and stop
// removes it (failures are logged with the policy's status). While
// registered, an interruption pauses the system and makes no OpenAL context
// current until it ends, when the context is made current again and the
// system resumes; an interruption of a paused system changes nothing, and its
// end resumes the system. A new output device posts headphonesPluggedIn, the
// loss of the old one headphonesUnplugged, to every audio-system listener on
// the main thread through the scheduler; other route changes are ignored.
//
// Played MIME types, in the order they are tried: "audio/mpeg", "audio/mp4"
// and "audio/mp3", each only when the installed libraries decode it (asked
// at run time, on the first question: libsndfile for MPEG layer III, FFmpeg
// for AAC), then
// "audio/x-wav", "audio/ogg", "audio/wav". A type is playable when the given
// text occurs inside a table entry or an entry occurs inside the given text
// (letter case significant), so the empty text and "audio/ogg;
// codecs=vorbis" are playable.
//
// Headless: openal-soft's default device needs a sound card, so a headless
// system selects openal-soft's null back end unless the environment names
// back ends (ALSOFT_DRIVERS). openal-soft reads that variable once, at its
// first call in the process.
//
// Owned by a shared pointer (as every OpenAL audio system). Main thread,
// except where a method says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/audio/LinuxAudioPolicy.h"
#include "tarvo/audio/AudioSystemOpenAL.h"

namespace tarvo {
namespace audio {

class LinuxAudioSystem : public AudioSystemOpenAL {
 public:
  // A null policy gives the system a policy of its own, which the host then
  // reaches through getAudioPolicy. services as for AudioSystemOpenAL.
  explicit LinuxAudioSystem(bool headless, const SPLinuxAudioPolicy& policy = SPLinuxAudioPolicy(),
                            const Services& services = Services());
  // Leaves the policy, so that no report reaches a system that is gone.
  ~LinuxAudioSystem() override;

  // The OpenAL start, then the registration with the policy.
  void startAudioSystem() override;
  // The OpenAL stop, then the removal from the policy.
  void stopAudioSystem() override;
  bool canPlayType(const std::string& mimeType) override;
  // The FFmpeg AAC decoder for the extensions aac, m4a and mp4 (lower case,
  // as loading gives them), a libsndfile decoder for any other.
  SPAudioDecoder createSystemAudioDecoder(const std::string& extension) override;
  // Always false: the file system resolves every path.
  bool resolveAudioPath(const std::string& path, io::FileSystem::StorageType storageType,
                        std::string& absolutePath) override;

  const SPLinuxAudioPolicy& getAudioPolicy() const { return policy; }
  // The played MIME types in the order they are tried.
  const std::vector<std::string>& getPlayableTypes();
  // Called (when set) as the first sound opens the output device, before it
  // opens: the application starts what only a sounding system needs.
  void setOutputOpeningObserver(std::function<void()> observer);

  // Selects openal-soft's null back end when the environment names no back
  // end (ALSOFT_DRIVERS unset); answers whether it did. Effective only before
  // the process's first OpenAL call. Main thread, before other threads read
  // the environment.
  static bool selectNullDriverUnlessConfigured();
  // Whether the installed libsndfile reads MPEG layer III files.
  static bool canDecodeMP3();
  // Reopens the output on the sound server's default device (openal-soft's
  // ALC_SOFT_reopen_device), as the sound server monitor asks when the
  // default output changes. Nothing for a headless system or an openal-soft
  // without the extension (logged at information level); answers whether
  // the device was reopened.
  bool reopenOutputDevice();
  // Whether an extension names an AAC file.
  static bool isAacExtension(const std::string& extension);

 protected:
  // The default device; a headless system first selects the null back end.
  ALCdevice* openDevice() override;

 private:
  class PolicyListener;

  // The policy's reports, on the main thread.
  void beginInterruption();
  void endInterruption();

  const bool headless;
  const SPLinuxAudioPolicy policy;
  std::shared_ptr<PolicyListener> policyListener;
  std::vector<std::string> playableTypes;
  bool playableTypesKnown = false;
  std::function<void()> outputOpening;
};

typedef std::shared_ptr<LinuxAudioSystem> SPLinuxAudioSystem;

}  // namespace audio
}  // namespace tarvo

// The audio service behind every sound of a page: it creates sounds, loads
// audio files into them, tells which MIME types it plays, and is paused and
// resumed with the runtime.
//
// The platform layer creates one audio system and starts it at once; the
// application hands it out through Application::getAudioSystem. Every
// operation is called on the main thread, and every observer and listener
// call is made there.
#pragma once

#include <memory>
#include <string>

#include "tarvo/audio/Audio.h"
#include "tarvo/audio/AudioLoadObserver.h"
#include "tarvo/audio/AudioSystemListener.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace audio {

class AudioSystem {
 public:
  virtual ~AudioSystem() {}

  virtual void startAudioSystem() = 0;
  virtual void stopAudioSystem() = 0;
  // Pauses every playing sound and holds the audio thread until
  // resumeAudioSystem; a second pause changes nothing.
  virtual void pauseAudioSystem() = 0;
  // Plays again the sounds that pauseAudioSystem paused.
  virtual void resumeAudioSystem() = 0;
  virtual bool canPlayType(const std::string& mimeType) = 0;
  // A new sound without audio.
  virtual SPAudio createAudio() = 0;
  // Loads the audio at url into audio; the outcome reaches observer.
  virtual void loadAudioFromURL(SPAudio& audio, const std::string& url, const SPAudioLoadObserver& observer) = 0;
  // Loads the file at path in storageType into audio in the background; the
  // outcome reaches observer.
  virtual void loadAudio(SPAudio& audio, const std::string& path, io::FileSystem::StorageType storageType,
                         const SPAudioLoadObserver& observer) = 0;
  // Listeners are kept without duplicates (identity) in the order added.
  virtual void addAudioSystemListener(const SPAudioSystemListener& listener) = 0;
  virtual void removeAudioSystemListener(const SPAudioSystemListener& listener) = 0;
  virtual void removeAllAudioSystemListeners() = 0;
};

typedef std::shared_ptr<AudioSystem> SPAudioSystem;

}  // namespace audio
}  // namespace tarvo

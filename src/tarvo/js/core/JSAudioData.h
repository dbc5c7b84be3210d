// The native node of an Audio element: one sound of the audio system, the
// element's small state machine, and the DOM events that loading and
// playback raise.
//
// The node owns its sound (made by the application's audio system when the
// node is made; null when there is none, and then every load fails with an
// "error" event and the media properties read zero). It is the observer of
// its own loads, so the audio system holds it while a load runs; the sound's
// play-ended callback refers to it weakly.
//
// Its JavaScript object is protected from collection from play until pause,
// the end of playback, dispose or the end of the node: a page may drop an
// Audio object while it plays and the sound still plays to its end (or its
// stop), after which the object and the node may go. A looping sound never
// ends by itself and stays until paused. The end of the node (the end of the
// page, or the collection of its object) stops the sound, and load results
// that arrive after it are ignored, so nothing plays on after the page.
//
// Main thread only: the audio system reports loads and the end of playback
// there.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/audio/Audio.h"
#include "tarvo/audio/AudioLoadObserver.h"
#include "tarvo/audio/FileInfo.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/util/MemoryBudget.h"

namespace tarvo {
namespace js {
namespace core {

class JSAudioData : public WebKitNode, public audio::AudioLoadObserver {
 public:
  enum State : int32_t {
    LOADING = 0,
    NOT_LOADED = 1,
    LOADED = 2,
    PLAYING = 3,
    ENDED = 4,
    PAUSED = 5,
    DISPOSED = 6,
  };

  // The attributes "preload" ("auto") and "src" (empty) are set.
  explicit JSAudioData(JSContextRef ctx);

  const std::string& getSrc() const { return src; }
  // A new source (compared exactly) is stored, mirrored into the attribute
  // "src" and loaded at once (state NOT_LOADED, then load); the same source
  // again changes nothing.
  void setSrc(const std::string& value);
  // Only in state NOT_LOADED with a source: state LOADING, and the source,
  // resolved against the page, loaded from the page's storage or, for a
  // URL, downloaded. A source that cannot be resolved fails the load.
  void load();
  // Starts the sound, or remembers to start it once loaded (loading now
  // when it is not), then dispatches "play" once per play/pause cycle.
  void play();
  // Dispatches "pause" when "play" was announced; a playing sound pauses.
  void pause();
  // State DISPOSED: the sound stops and drops its audio, and the node ends.
  void dispose();
  std::string getPreload() { return getAttribute("preload"); }
  void setPreload(const std::string& value) { setAttribute("preload", value); }
  // The end of a playback (the sound's callback): state ENDED, the object
  // may be collected again, and "ended" is dispatched.
  void audioPlayEnded();

  State getState() const { return state; }
  // True unless it plays or is to play once loaded.
  bool isPaused() const;
  // Null without an audio system.
  const audio::SPAudio& getAudio() const { return sound; }
  const audio::FileInfo& getFileInfo() const { return fileInfo; }

  // The attribute "src" is the object's property "src".
  bool isPropertyAttribute(const std::string& name, std::string& property) override;
  // "loadedmetadata", "canplay", "canplaythrough", "ended", "error", "play"
  // and "pause", besides the node's own.
  bool supportsEvent(const std::string& type) override;
  // Stops the sound, then ends as every node does.
  void end() override;

  // The load's reports; ignored once the node has ended.
  void audioLoadedMetadata(const audio::FileInfo& info) override;
  void audioLoaded(const audio::SPAudio& audio) override;
  void audioLoadError(const std::string& path, const SPError& error) override;

 private:
  // Reports a load that could not start as the audio system reports a
  // failed one: on a later turn of the main thread.
  void failLoad(const std::string& message);

  std::string src;
  bool playWhenLoaded = false;
  audio::SPAudio sound;
  audio::FileInfo fileInfo;
  // The decoded sound in the page's memory budget.
  util::MemoryBudget::Charge soundCharge;
  State state = NOT_LOADED;
  bool playAnnounced = false;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

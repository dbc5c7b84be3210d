#include "tarvo/js/core/JSAudioData.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

audio::SPAudioSystem audioSystem() {
  const framework::SPApplication application = framework::Application::getInstance();
  return application ? application->getAudioSystem() : audio::SPAudioSystem();
}

}  // namespace

JSAudioData::JSAudioData(JSContextRef ctx) : WebKitNode(ctx, "audio") {
  attributes["preload"] = "auto";
  attributes["src"] = std::string();
  if (const audio::SPAudioSystem system = audioSystem()) sound = system->createAudio();
}

void JSAudioData::setSrc(const std::string& value) {
  if (value == src) return;
  src = value;
  attributes["src"] = value;
  state = NOT_LOADED;
  load();
}

void JSAudioData::load() {
  if (state != NOT_LOADED || src.empty()) return;
  state = LOADING;
  const std::shared_ptr<JSAudioData> self = std::static_pointer_cast<JSAudioData>(getSPNode());
  const audio::SPAudioSystem system = audioSystem();
  if (!self || !system || !sound) {
    failLoad("There is no audio system to load \"" + src + "\"");
    return;
  }
  PageRuntime* documentContext = getPage().get();
  io::FileSystem::StorageType type = io::FileSystem::APP_STORAGE;
  std::string path = src;
  if (documentContext == nullptr || !documentContext->getLocation().resolvePath(type, path)) {
    failLoad("Could not find audio file named: \"" + src + "\"");
    return;
  }
  try {
    if (PageLocation::isValidURL(path)) {
      system->loadAudioFromURL(sound, path, self);
    } else {
      system->loadAudio(sound, path, type, self);
    }
  } catch (const std::exception& e) {
    failLoad(e.what());
    return;
  }
  const std::weak_ptr<JSAudioData> node = self;
  sound->setPlayEndedCallback([node] {
    if (const std::shared_ptr<JSAudioData> audioNode = node.lock()) audioNode->audioPlayEnded();
  });
}

void JSAudioData::failLoad(const std::string& message) {
  const SPError error = Error::New(message, 0);
  const framework::SPApplication application = framework::Application::getInstance();
  const util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
  const std::shared_ptr<JSAudioData> self = std::static_pointer_cast<JSAudioData>(getSPNode());
  if (!scheduler || !self) {
    audioLoadError(src, error);
    return;
  }
  const std::weak_ptr<JSAudioData> node = self;
  const std::string path = src;
  scheduler->scheduleFunctionCallAfterDelay(
      [node, path, error] {
        if (const std::shared_ptr<JSAudioData> audioNode = node.lock()) audioNode->audioLoadError(path, error);
      },
      0);
}

void JSAudioData::play() {
  // Kept from collection while it plays, even when the page drops it.
  protectJSObject();
  bool startLoad = false;
  switch (state) {
    case LOADING:
      playWhenLoaded = true;
      break;
    case PLAYING:
      break;
    case NOT_LOADED:
      playWhenLoaded = true;
      startLoad = true;
      break;
    default:
      state = PLAYING;
      if (sound) sound->play();
      break;
  }
  // Announced once paused reads false, as in browsers.
  if (!playAnnounced) {
    playAnnounced = true;
    dispatchEvent("play");
  }
  if (startLoad) load();
}

bool JSAudioData::isPaused() const { return state != PLAYING && !playWhenLoaded; }

void JSAudioData::pause() {
  unprotectJSObject();
  // A pause before the sound has loaded cancels the play asked for; the
  // sound would otherwise start once loaded, unprotected and reading paused.
  playWhenLoaded = false;
  if (playAnnounced) {
    playAnnounced = false;
    dispatchEvent("pause");
  }
  if (state == PLAYING) {
    state = PAUSED;
    if (sound) sound->pause();
  }
}

void JSAudioData::dispose() {
  state = DISPOSED;
  playWhenLoaded = false;
  if (sound) {
    sound->stop();
    sound->reset();
  }
  WebKitNode::end();
}

void JSAudioData::audioPlayEnded() {
  if (isEnded()) return;
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  state = ENDED;
  // Paused reads true again, so the next play is announced.
  playAnnounced = false;
  // A page that dropped the object has heard its sound out: the object may
  // go now. Released before the event, so that a play from a listener
  // protects it again.
  unprotectJSObject();
  dispatchEvent("ended");
}

bool JSAudioData::isPropertyAttribute(const std::string& name, std::string& property) {
  if (name != "src") return false;
  property = "src";
  return true;
}

bool JSAudioData::supportsEvent(const std::string& type) {
  return type == "loadedmetadata" || type == "canplay" || type == "canplaythrough" || type == "ended" ||
         type == "error" || type == "play" || type == "pause" || WebKitNode::supportsEvent(type);
}

void JSAudioData::end() {
  playWhenLoaded = false;
  if (sound) sound->stop();
  WebKitNode::end();
}

void JSAudioData::audioLoadedMetadata(const audio::FileInfo& info) {
  if (isEnded()) return;
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  fileInfo = info;
  dispatchEvent("loadedmetadata");
}

void JSAudioData::audioLoaded(const audio::SPAudio&) {
  if (isEnded()) return;
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  // The PCM a whole decode holds: at most the streaming length (a longer
  // sound is streamed in small chunks).
  const uint64_t frames = std::min<uint64_t>(fileInfo.frames, static_cast<uint64_t>(fileInfo.sampleRate) * 10u);
  const uint64_t bytes = frames * fileInfo.channels * ((fileInfo.bitsPerSample + 7u) / 8u);
  // Past the page's memory budget the sound fails to load, as in a browser.
  if (!NativeMemory::request(getPage().get(), soundCharge, bytes,
                             "a decoded sound of " + std::to_string(bytes) + " bytes")) {
    if (sound) sound->stop();
    state = NOT_LOADED;
    dispatchEvent("error");
    return;
  }
  dispatchEvent("canplay");
  dispatchEvent("canplaythrough");
  if (isEnded()) return;
  state = LOADED;
  if (playWhenLoaded) {
    playWhenLoaded = false;
    play();
  }
}

void JSAudioData::audioLoadError(const std::string& path, const SPError& error) {
  if (isEnded()) return;
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  // Nothing will play: paused reads true again.
  playWhenLoaded = false;
  // A failure reported for an earlier load of the same file is not logged
  // again; the page still hears of it.
  if (!error || error->getCode() != audio::AudioLoadObserver::REPEATED_FAILURE) {
    const std::string name = sound && !sound->getName().empty() ? sound->getName() : path;
    VREK_LOG_ERROR_TAG("JS", "Audio load error '%s': %s", name.c_str(),
                       error ? error->getMessage().c_str() : "unknown error");
  }
  dispatchEvent("error");
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

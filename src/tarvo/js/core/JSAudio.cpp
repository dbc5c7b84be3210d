/*
 * Binds page script to JSAudioData: property reads, writes and calls on an Audio object are
 * forwarded to the node behind it. An access enters through an Entry function of the two class
 * tables, which audioDataOf turns into a node before a handler here runs. Playback, loading and
 * events stay in the node, so the handlers mostly convert values. The class is created by init,
 * and exposeConstructor then publishes it to a page together with the page's shared `buffered`
 * object. Objects come from makeObject, called by the constructor here for `new Audio`.
 */
#include "tarvo/js/core/JSAudio.h"

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

float numberOf(JSContextRef ctx, JSValueRef value) {
  return static_cast<float>(JSUtilities::ValueToNumber(ctx, value, 0));
}

// The node of `this` when it is an Audio object. The object holds the node
// for as long as a call on it runs.
JSAudioData* audioDataOf(JSContextRef ctx, JSValueRef value) {
  // The downcast below relies on this class check: makeObject puts a JSAudioData into the holder
  // of an Audio object, so a holder found here can be cast without a runtime test. The result is a
  // borrowed pointer and must not be kept after the call.
  SPWebKitNode* holder = JSAudio::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<JSAudioData*>(holder->get()) : nullptr;
}

// --- Static values. The numbers of an Audio object without a sound read 0;
// setting them then does nothing.

JSValueRef GetVolume(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getVolume() : 0);
}

void SetVolume(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  // No range check is made here: a volume of 1.5 is passed on as 1.5.
  if (data.getAudio()) data.getAudio()->setVolume(numberOf(ctx, value));
}

JSValueRef GetPlaybackRate(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getPitch() : 0);
}

void SetPlaybackRate(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  // The rate is the pitch of the sound, so this property and GetPlaybackRate must keep using the
  // same pair, setPitch and getPitch.
  if (data.getAudio()) data.getAudio()->setPitch(numberOf(ctx, value));
}

JSValueRef GetLoop(JSContextRef ctx, JSAudioData& data) {
  return JSValueMakeBoolean(ctx, data.getAudio() && data.getAudio()->isLooping());
}

void SetLoop(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  // Converted by JavaScript truthiness, unlike the numeric properties: the non-empty string
  // "false" turns looping on.
  if (data.getAudio()) data.getAudio()->setLooping(JSValueToBoolean(ctx, value));
}

JSValueRef GetCurrentTime(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getCurrentTime() : 0);
}

void SetCurrentTime(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  if (data.getAudio()) data.getAudio()->setCurrentTime(numberOf(ctx, value));
}

JSValueRef GetSrc(JSContextRef ctx, JSAudioData& data) { return JSUtilities::StringToJSValue(ctx, data.getSrc()); }

// The query of a source set through the property is dropped: the file is
// the same whatever the parameters after "?".
void SetSrc(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  std::string source = JSUtilities::ValueToString(ctx, value);
  const size_t query = source.rfind('?');
  // The test is needed because erasing from npos would throw. With a query, "a.mp3?v=2" becomes
  // "a.mp3"; if that is already the source, setSrc sees no change and does not load again.
  if (query != std::string::npos) source.erase(query);
  data.setSrc(source);
}

JSValueRef GetDuration(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getDuration() : 0);
}

JSValueRef GetBuffered(JSContextRef ctx, JSAudioData&) {
  // The node is not consulted, since the object belongs to the page. Until exposeConstructor has
  // run for the page there is none, and the property reads undefined.
  JSObjectRef buffered = JSAudio::JSClass()->getBuffered(ctx);
  return buffered != nullptr ? static_cast<JSValueRef>(buffered) : JSValueMakeUndefined(ctx);
}

JSValueRef GetPreload(JSContextRef ctx, JSAudioData& data) {
  return JSUtilities::StringToJSValue(ctx, data.getPreload());
}

void SetPreload(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  // Only the attribute changes. JSAudioData::setSrc starts the load at once whatever this text
  // says.
  data.setPreload(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetEnded(JSContextRef ctx, JSAudioData& data) {
  // Holds only until the next play, which moves the state from ENDED to PLAYING.
  return JSValueMakeBoolean(ctx, data.getState() == JSAudioData::ENDED);
}

JSValueRef GetPaused(JSContextRef ctx, JSAudioData& data) {
  return JSValueMakeBoolean(ctx, data.isPaused());
}

JSValueRef GetReadyState(JSContextRef ctx, JSAudioData& data) {
  const JSAudioData::State state = data.getState();
  // Two of the values browsers use are reported: 0 while nothing has loaded and 4 for the other
  // states, PAUSED and ENDED included. The steps 1 to 3 do not occur.
  return JSValueMakeNumber(ctx, state == JSAudioData::LOADING || state == JSAudioData::NOT_LOADED ? 0 : 4);
}

// Read-only properties have no setter; `duration`, `ended` and `paused`
// take an assignment and ignore it.
VREK_JS_GETTER(GetVolumeEntry, Audio, audioDataOf, volume, GetVolume)
VREK_JS_SETTER(SetVolumeEntry, Audio, audioDataOf, volume, SetVolume)
VREK_JS_GETTER(GetPlaybackRateEntry, Audio, audioDataOf, playbackRate, GetPlaybackRate)
VREK_JS_SETTER(SetPlaybackRateEntry, Audio, audioDataOf, playbackRate, SetPlaybackRate)
VREK_JS_GETTER(GetLoopEntry, Audio, audioDataOf, loop, GetLoop)
VREK_JS_SETTER(SetLoopEntry, Audio, audioDataOf, loop, SetLoop)
VREK_JS_GETTER(GetCurrentTimeEntry, Audio, audioDataOf, currentTime, GetCurrentTime)
VREK_JS_SETTER(SetCurrentTimeEntry, Audio, audioDataOf, currentTime, SetCurrentTime)
VREK_JS_GETTER(GetSrcEntry, Audio, audioDataOf, src, GetSrc)
VREK_JS_SETTER(SetSrcEntry, Audio, audioDataOf, src, SetSrc)
VREK_JS_GETTER(GetDurationEntry, Audio, audioDataOf, duration, GetDuration)
VREK_JS_GETTER(GetBufferedEntry, Audio, audioDataOf, buffered, GetBuffered)
VREK_JS_GETTER(GetPreloadEntry, Audio, audioDataOf, preload, GetPreload)
VREK_JS_SETTER(SetPreloadEntry, Audio, audioDataOf, preload, SetPreload)
VREK_JS_GETTER(GetEndedEntry, Audio, audioDataOf, ended, GetEnded)
VREK_JS_GETTER(GetPausedEntry, Audio, audioDataOf, paused, GetPaused)
VREK_JS_GETTER(GetReadyStateEntry, Audio, audioDataOf, readyState, GetReadyState)

bool SetIgnored(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*) { return true; }

// --- Functions.

JSValueRef Play(JSContextRef, JSAudioData& data, size_t, const JSValueRef[], JSValueRef*) {
  // Valid before a source is set: the node remembers the request, and a later assignment to src
  // loads the sound and starts it.
  data.play();
  return nullptr;
}

JSValueRef Load(JSContextRef, JSAudioData& data, size_t, const JSValueRef[], JSValueRef*) {
  // Has an effect only in state NOT_LOADED with a source. Assigning src already loads, so a call
  // on a loaded or playing sound neither reloads nor rewinds it.
  data.load();
  return nullptr;
}

// "probably" for what this build decodes, else the empty string; a missing
// type is not playable.
JSValueRef CanPlayType(JSContextRef ctx, JSAudioData&, size_t argumentCount, const JSValueRef arguments[],
                       JSValueRef*) {
  bool playable = false;
  const framework::SPApplication application = framework::Application::getInstance();
  // Both the application and its audio system may be absent; the answer is then the empty string.
  if (argumentCount > 0 && application && application->getAudioSystem()) {
    playable = application->getAudioSystem()->canPlayType(JSUtilities::ValueToString(ctx, arguments[0]));
  }
  return JSUtilities::StringToJSValue(ctx, playable ? "probably" : "");
}

JSValueRef Pause(JSContextRef, JSAudioData& data, size_t, const JSValueRef[], JSValueRef*) {
  data.pause();
  return nullptr;
}

JSValueRef Dispose(JSContextRef, JSAudioData& data, size_t, const JSValueRef[], JSValueRef*) {
  // The object still holds its node afterwards, so later property reads reach the same node, now
  // in state DISPOSED.
  data.dispose();
  return nullptr;
}

// None of the functions needs an argument.
VREK_JS_FUNCTION(PlayEntry, Audio, audioDataOf, play, Play, 0, SILENT)
VREK_JS_FUNCTION(LoadEntry, Audio, audioDataOf, load, Load, 0, SILENT)
VREK_JS_FUNCTION(CanPlayTypeEntry, Audio, audioDataOf, canPlayType, CanPlayType, 0, SILENT)
VREK_JS_FUNCTION(PauseEntry, Audio, audioDataOf, pause, Pause, 0, SILENT)
VREK_JS_FUNCTION(DisposeEntry, Audio, audioDataOf, dispose, Dispose, 0, SILENT)

const JSStaticValue kStaticValues[] = {
    {"volume", GetVolumeEntry, SetVolumeEntry, kJSPropertyAttributeNone},
    {"playbackRate", GetPlaybackRateEntry, SetPlaybackRateEntry, kJSPropertyAttributeNone},
    {"loop", GetLoopEntry, SetLoopEntry, kJSPropertyAttributeNone},
    {"currentTime", GetCurrentTimeEntry, SetCurrentTimeEntry, kJSPropertyAttributeNone},
    {"src", GetSrcEntry, SetSrcEntry, kJSPropertyAttributeNone},
    {"duration", GetDurationEntry, SetIgnored, kJSPropertyAttributeNone},
    {"buffered", GetBufferedEntry, nullptr, kJSPropertyAttributeNone},
    {"preload", GetPreloadEntry, SetPreloadEntry, kJSPropertyAttributeNone},
    {"ended", GetEndedEntry, SetIgnored, kJSPropertyAttributeNone},
    {"paused", GetPausedEntry, SetIgnored, kJSPropertyAttributeNone},
    {"readyState", GetReadyStateEntry, nullptr, kJSPropertyAttributeNone},
    JSNode::eventHandler("oncanplay"),
    JSNode::eventHandler("onended"),
    JSNode::eventHandler("onloadedmetadata"),
    JSNode::eventHandler("oncanplaythrough"),
    JSNode::eventHandler("onerror"),
    {nullptr, nullptr, nullptr, 0},
};

// JavaScriptCore finds the end of the table by the entry with a null name, so that entry must stay
// last, as in kStaticValues.
const JSStaticFunction kStaticFunctions[] = {
    {"play", PlayEntry, kJSPropertyAttributeNone},
    {"load", LoadEntry, kJSPropertyAttributeNone},
    {"canPlayType", CanPlayTypeEntry, kJSPropertyAttributeNone},
    {"pause", PauseEntry, kJSPropertyAttributeNone},
    {"dispose", DisposeEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// The owning counterpart of audioDataOf: the caller shares the node, which therefore outlives a
// collection of the object for as long as the pointer is kept.
std::shared_ptr<JSAudioData> JSAudio::getAudioData(JSContextRef ctx, JSValueRef value) {
  if (ctx == nullptr || value == nullptr) return std::shared_ptr<JSAudioData>();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? std::static_pointer_cast<JSAudioData>(*holder) : std::shared_ptr<JSAudioData>();
}

JSObjectRef JSAudio::makeObject(JSContextRef ctx) {
  // The node has to live in a shared pointer from the start, because load obtains a pointer to
  // itself through getSPNode and fails without one.
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(std::make_shared<JSAudioData>(ctx)));
}

JSObjectRef JSAudio::ObjectConstructor(JSContextRef ctx, JSObjectRef, size_t argumentCount,
                                       const JSValueRef arguments[], JSValueRef* exception) {
  VREK_LOG_DEBUG_TAG("JS", "Creating Audio Object");
  return utils::invokeConstructor("Audio", ctx, exception, [&] {
    // The source's text first: a conversion that throws makes no object.
    const bool hasSource = argumentCount > 0;
    const std::string source = hasSource ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
    JSObjectRef object = JSClass()->makeObject(ctx);
    if (hasSource) {
      const std::shared_ptr<JSAudioData> data = getAudioData(ctx, object);
      // Loading starts here, before the page can attach handlers. A load that cannot start is
      // reported through the scheduler on a later turn, so an onerror set right after construction
      // still hears of it. An empty string equals the initial source and loads nothing.
      if (data) data->setSrc(source);
    }
    return object;
  });
}

namespace {

// The per-page slot for the shared `buffered` object. It is kept in the PageRealm and not in the
// JSAudio singleton, because a JavaScript object belongs to one page's context.
struct SharedBuffered {
  SPJSProtectedObject object;
};

}  // namespace

JSObjectRef JSAudio::getBuffered(JSContextRef ctx) const {
  const SPJSProtectedObject& shared = PageRealm::of(ctx).state<SharedBuffered>().object;
  return shared ? shared->getObject() : nullptr;
}

void JSAudio::exposeConstructor(JSContextRef ctx) {
  SPJSProtectedObject& shared = PageRealm::of(ctx).state<SharedBuffered>().object;
  // A repeated call for the same page keeps a living object, so scripts that hold `buffered` go on
  // seeing the same identity; only a missing or dead one is replaced.
  if (!shared || !shared->isAlive()) {
    // Protection is needed because the native slot alone does not keep a JavaScript object from
    // being collected.
    shared = std::make_shared<JSProtectedObject>(ctx, JSObjectMake(ctx, nullptr, nullptr));
    shared->registerContextDestroy();
  }
  // Needs classRef, so init must have run. Tying the constructor to the class makes `instanceof
  // Audio` hold for objects made natively as well.
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ObjectConstructor);
  nameConstructor(ctx, constructor);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // One constructor goes under three names, so `Audio === HTMLMediaElement` is true in a page.
  for (const char* name : {"Audio", "HTMLAudioElement", "HTMLMediaElement"}) {
    JSUtilities::SetPropertyAsJSObject(ctx, global, name, constructor, false);
  }
}

void JSAudio::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Audio";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  // Node as the parent class supplies the inherited members and the finalizer that frees the
  // SPWebKitNode holder. A finalizer added to this definition must not free the holder too, since
  // JavaScriptCore runs the parent's as well.
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

#include "tarvo/js/core/JSAudio.h"

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/JSProtectedObject.h"
#include "tarvo/js/PageRealm.h"
#include "tarvo/js/core/JSNode.h"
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
  if (data.getAudio()) data.getAudio()->setVolume(numberOf(ctx, value));
}

JSValueRef GetPlaybackRate(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getPitch() : 0);
}

void SetPlaybackRate(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  if (data.getAudio()) data.getAudio()->setPitch(numberOf(ctx, value));
}

JSValueRef GetLoop(JSContextRef ctx, JSAudioData& data) {
  return JSValueMakeBoolean(ctx, data.getAudio() && data.getAudio()->isLooping());
}

void SetLoop(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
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
  if (query != std::string::npos) source.erase(query);
  data.setSrc(source);
}

JSValueRef GetDuration(JSContextRef ctx, JSAudioData& data) {
  const audio::SPAudio& sound = data.getAudio();
  return JSValueMakeNumber(ctx, sound ? sound->getDuration() : 0);
}

JSValueRef GetBuffered(JSContextRef ctx, JSAudioData&) {
  JSObjectRef buffered = JSAudio::JSClass()->getBuffered();
  return buffered != nullptr ? static_cast<JSValueRef>(buffered) : JSValueMakeUndefined(ctx);
}

JSValueRef GetPreload(JSContextRef ctx, JSAudioData& data) {
  return JSUtilities::StringToJSValue(ctx, data.getPreload());
}

void SetPreload(JSContextRef ctx, JSAudioData& data, JSValueRef value) {
  data.setPreload(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetEnded(JSContextRef ctx, JSAudioData& data) {
  return JSValueMakeBoolean(ctx, data.getState() == JSAudioData::ENDED);
}

JSValueRef GetPaused(JSContextRef ctx, JSAudioData& data) {
  return JSValueMakeBoolean(ctx, data.getState() != JSAudioData::PLAYING);
}

JSValueRef GetReadyState(JSContextRef ctx, JSAudioData& data) {
  const JSAudioData::State state = data.getState();
  return JSValueMakeNumber(ctx, state == JSAudioData::LOADING || state == JSAudioData::NOT_LOADED ? 0 : 4);
}

// The properties: the page's name and the native getter and setter
// (Get<Name>, Set<Name>). Read-only ones have no setter; `duration`,
// `ended` and `paused` take an assignment and ignore it.
#define VREK_AUDIO_GETTER(name, Name)                                                                                  \
  JSValueRef Get##Name##Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {              \
    return utils::invokeGetter<JSAudioData>("Audio." #name, audioDataOf, ctx, object, exception,                       \
                                            [&](JSAudioData& data) { return Get##Name(ctx, data); });                  \
  }
#define VREK_AUDIO_SETTER(name, Name)                                                                                  \
  bool Set##Name##Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {  \
    return utils::invokeSetter<JSAudioData>("Audio." #name, audioDataOf, ctx, object, exception,                       \
                                            [&](JSAudioData& data) { Set##Name(ctx, data, value); });                  \
  }
#define VREK_AUDIO_ACCESSORS(name, Name) VREK_AUDIO_GETTER(name, Name) VREK_AUDIO_SETTER(name, Name)
VREK_AUDIO_ACCESSORS(volume, Volume)
VREK_AUDIO_ACCESSORS(playbackRate, PlaybackRate)
VREK_AUDIO_ACCESSORS(loop, Loop)
VREK_AUDIO_ACCESSORS(currentTime, CurrentTime)
VREK_AUDIO_ACCESSORS(src, Src)
VREK_AUDIO_GETTER(duration, Duration)
VREK_AUDIO_GETTER(buffered, Buffered)
VREK_AUDIO_ACCESSORS(preload, Preload)
VREK_AUDIO_GETTER(ended, Ended)
VREK_AUDIO_GETTER(paused, Paused)
VREK_AUDIO_GETTER(readyState, ReadyState)
#undef VREK_AUDIO_ACCESSORS
#undef VREK_AUDIO_SETTER
#undef VREK_AUDIO_GETTER

bool SetIgnored(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*) { return true; }

// --- Functions.

JSValueRef Play(JSContextRef, JSAudioData& data, size_t, const JSValueRef[]) {
  data.play();
  return nullptr;
}

JSValueRef Load(JSContextRef, JSAudioData& data, size_t, const JSValueRef[]) {
  data.load();
  return nullptr;
}

// "probably" for what this build decodes, else the empty string; a missing
// type is not playable.
JSValueRef CanPlayType(JSContextRef ctx, JSAudioData&, size_t argumentCount, const JSValueRef arguments[]) {
  bool playable = false;
  const framework::SPApplication application = framework::Application::getInstance();
  if (argumentCount > 0 && application && application->getAudioSystem()) {
    playable = application->getAudioSystem()->canPlayType(JSUtilities::ValueToString(ctx, arguments[0]));
  }
  return JSUtilities::StringToJSValue(ctx, playable ? "probably" : "");
}

JSValueRef Pause(JSContextRef, JSAudioData& data, size_t, const JSValueRef[]) {
  data.pause();
  return nullptr;
}

JSValueRef Dispose(JSContextRef, JSAudioData& data, size_t, const JSValueRef[]) {
  data.dispose();
  return nullptr;
}

// The functions in the class table's order: the page's name and the native
// function; none needs an argument.
#define VREK_AUDIO_FUNCTIONS(X) \
  X(play, Play)                 \
  X(load, Load)                 \
  X(canPlayType, CanPlayType)   \
  X(pause, Pause)               \
  X(dispose, Dispose)

#define VREK_AUDIO_ENTRY(name, Function)                                                                               \
  JSValueRef Function##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                       \
                             const JSValueRef argv[], JSValueRef* exception) {                                         \
    return utils::invoke<JSAudioData>("Audio." #name, 0, utils::Arity::SILENT, audioDataOf, ctx, thisObject, argc,     \
                                      exception, [&](JSAudioData& data) { return Function(ctx, data, argc, argv); });  \
  }
VREK_AUDIO_FUNCTIONS(VREK_AUDIO_ENTRY)
#undef VREK_AUDIO_ENTRY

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
    {"oncanplay", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onended", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onloadedmetadata", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"oncanplaythrough", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onerror", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

#define VREK_AUDIO_TABLE_ROW(name, Function) {#name, Function##Entry, kJSPropertyAttributeNone},
const JSStaticFunction kStaticFunctions[] = {VREK_AUDIO_FUNCTIONS(VREK_AUDIO_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_AUDIO_TABLE_ROW

}  // namespace

std::shared_ptr<JSAudioData> JSAudio::getAudioData(JSContextRef ctx, JSValueRef value) {
  if (ctx == nullptr || value == nullptr) return std::shared_ptr<JSAudioData>();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? std::static_pointer_cast<JSAudioData>(*holder) : std::shared_ptr<JSAudioData>();
}

JSObjectRef JSAudio::makeObject(JSContextRef ctx) {
  return JSAbstractObject::makeObject(ctx, new SPWebKitNode(std::make_shared<JSAudioData>()));
}

JSObjectRef JSAudio::ObjectConstructor(JSContextRef ctx, JSObjectRef, size_t argumentCount,
                                       const JSValueRef arguments[], JSValueRef*) {
  VREK_LOG_DEBUG_TAG("JS", "Creating Audio Object");
  JSObjectRef object = JSClass()->makeObject(ctx);
  if (argumentCount > 0) {
    const std::shared_ptr<JSAudioData> data = getAudioData(ctx, object);
    if (data) data->setSrc(JSUtilities::ValueToString(ctx, arguments[0]));
  }
  return object;
}

namespace {

struct SharedBuffered {
  SPJSProtectedObject object;
};

}  // namespace

JSObjectRef JSAudio::getBuffered() const {
  const SPJSProtectedObject& shared = PageRealm::current().state<SharedBuffered>().object;
  return shared ? shared->getObject() : nullptr;
}

void JSAudio::exposeConstructor(JSContextRef ctx) {
  SPJSProtectedObject& shared = PageRealm::current().state<SharedBuffered>().object;
  if (!shared || !shared->isAlive()) {
    shared = std::make_shared<JSProtectedObject>(ctx, JSObjectMake(ctx, nullptr, nullptr));
    shared->registerContextDestroy();
  }
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, ObjectConstructor);
  nameConstructor(ctx, constructor);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  for (const char* name : {"Audio", "HTMLAudioElement", "HTMLMediaElement"}) {
    JSUtilities::SetPropertyAsJSObject(ctx, global, name, constructor, false);
  }
}

void JSAudio::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Audio";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

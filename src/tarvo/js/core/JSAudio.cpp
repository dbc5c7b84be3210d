#include "tarvo/js/core/JSAudio.h"

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/JSProtectedObject.h"
#include "tarvo/js/PageRealm.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

float numberOf(JSContextRef ctx, JSValueRef value) {
  return static_cast<float>(JSUtilities::ValueToNumber(ctx, value, 0));
}

#define VREK_AUDIO_OR_UNDEFINED(ctx, object)                                       \
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object); \
  if (!data) return undefined(ctx)

#define VREK_SOUND_OR_ZERO(ctx, object)                                            \
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object); \
  if (!data) return undefined(ctx);                                                \
  const audio::SPAudio& sound = data->getAudio();                                  \
  if (!sound) return JSValueMakeNumber(ctx, 0)

// --- Static values.

JSValueRef GetVolume(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_SOUND_OR_ZERO(ctx, object);
  return JSValueMakeNumber(ctx, sound->getVolume());
}

bool SetVolume(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (data && data->getAudio()) data->getAudio()->setVolume(numberOf(ctx, value));
  return true;
}

JSValueRef GetPlaybackRate(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_SOUND_OR_ZERO(ctx, object);
  return JSValueMakeNumber(ctx, sound->getPitch());
}

bool SetPlaybackRate(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (data && data->getAudio()) data->getAudio()->setPitch(numberOf(ctx, value));
  return true;
}

JSValueRef GetLoop(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  return JSValueMakeBoolean(ctx, data->getAudio() && data->getAudio()->isLooping());
}

bool SetLoop(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (data && data->getAudio()) data->getAudio()->setLooping(JSValueToBoolean(ctx, value));
  return true;
}

JSValueRef GetCurrentTime(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_SOUND_OR_ZERO(ctx, object);
  return JSValueMakeNumber(ctx, sound->getCurrentTime());
}

bool SetCurrentTime(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (data && data->getAudio()) data->getAudio()->setCurrentTime(numberOf(ctx, value));
  return true;
}

JSValueRef GetSrc(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, data->getSrc());
}

// The query of a source set through the property is dropped: the file is
// the same whatever the parameters after "?".
bool SetSrc(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (!data) return true;
  std::string source = JSUtilities::ValueToString(ctx, value);
  const size_t query = source.rfind('?');
  if (query != std::string::npos) source.erase(query);
  data->setSrc(source);
  return true;
}

JSValueRef GetDuration(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_SOUND_OR_ZERO(ctx, object);
  return JSValueMakeNumber(ctx, sound->getDuration());
}

bool SetIgnored(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*) { return true; }

JSValueRef GetBuffered(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  JSObjectRef buffered = JSAudio::JSClass()->getBuffered();
  return buffered != nullptr ? static_cast<JSValueRef>(buffered) : undefined(ctx);
}

JSValueRef GetPreload(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, data->getPreload());
}

bool SetPreload(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  const std::shared_ptr<JSAudioData> data = JSAudio::getAudioData(ctx, object);
  if (data) data->setPreload(JSUtilities::ValueToString(ctx, value));
  return true;
}

JSValueRef GetEnded(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  return JSValueMakeBoolean(ctx, data->getState() == JSAudioData::ENDED);
}

JSValueRef GetPaused(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  return JSValueMakeBoolean(ctx, data->getState() != JSAudioData::PLAYING);
}

JSValueRef GetReadyState(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, object);
  const JSAudioData::State state = data->getState();
  return JSValueMakeNumber(ctx, state == JSAudioData::LOADING || state == JSAudioData::NOT_LOADED ? 0 : 4);
}

// --- Functions.

JSValueRef Play(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
  util::ScopeProfiler scope("JSAudio::Play");
  VREK_AUDIO_OR_UNDEFINED(ctx, thisObject);
  data->play();
  return undefined(ctx);
}

JSValueRef Load(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
  util::ScopeProfiler scope("JSAudio::Load");
  VREK_AUDIO_OR_UNDEFINED(ctx, thisObject);
  data->load();
  return undefined(ctx);
}

// "probably" for what this build decodes, else the empty string; a missing
// type is not playable.
JSValueRef CanPlayType(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                       const JSValueRef arguments[], JSValueRef*) {
  VREK_AUDIO_OR_UNDEFINED(ctx, thisObject);
  bool playable = false;
  const framework::SPApplication application = framework::Application::getInstance();
  if (argumentCount > 0 && application && application->getAudioSystem()) {
    playable = application->getAudioSystem()->canPlayType(JSUtilities::ValueToString(ctx, arguments[0]));
  }
  return JSUtilities::StringToJSValue(ctx, playable ? "probably" : "");
}

JSValueRef Pause(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
  util::ScopeProfiler scope("JSAudio::Pause");
  VREK_AUDIO_OR_UNDEFINED(ctx, thisObject);
  data->pause();
  return undefined(ctx);
}

JSValueRef Dispose(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                   JSValueRef*) {
  util::ScopeProfiler scope("JSAudio::Dispose");
  VREK_AUDIO_OR_UNDEFINED(ctx, thisObject);
  data->dispose();
  return undefined(ctx);
}

const JSStaticValue kStaticValues[] = {
    {"volume", GetVolume, SetVolume, kJSPropertyAttributeNone},
    {"playbackRate", GetPlaybackRate, SetPlaybackRate, kJSPropertyAttributeNone},
    {"loop", GetLoop, SetLoop, kJSPropertyAttributeNone},
    {"currentTime", GetCurrentTime, SetCurrentTime, kJSPropertyAttributeNone},
    {"src", GetSrc, SetSrc, kJSPropertyAttributeNone},
    {"duration", GetDuration, SetIgnored, kJSPropertyAttributeNone},
    {"buffered", GetBuffered, nullptr, kJSPropertyAttributeNone},
    {"preload", GetPreload, SetPreload, kJSPropertyAttributeNone},
    {"ended", GetEnded, SetIgnored, kJSPropertyAttributeNone},
    {"paused", GetPaused, SetIgnored, kJSPropertyAttributeNone},
    {"readyState", GetReadyState, nullptr, kJSPropertyAttributeNone},
    {"oncanplay", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onended", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onloadedmetadata", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"oncanplaythrough", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onerror", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"play", Play, kJSPropertyAttributeNone},
    {"load", Load, kJSPropertyAttributeNone},
    {"canPlayType", CanPlayType, kJSPropertyAttributeNone},
    {"pause", Pause, kJSPropertyAttributeNone},
    {"dispose", Dispose, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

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

#include "tarvo/js/core/JSEvent.h"

#include <sys/time.h>

#include <exception>

#include "tarvo/js/utils/JSHiddenSlots.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSHiddenSlots;
using utils::JSUtilities;

namespace {

const char* const TARGET_SLOT = "target";
const char* const CURRENT_TARGET_SLOT = "currentTarget";
const char* const TOUCH_LIST_SLOTS[] = {"targetTouches", "changedTouches", "touches"};

EventData* dataOf(JSContextRef ctx, JSObjectRef object) { return JSEvent::getEventData(ctx, object); }

JSValueRef valueOrNull(JSContextRef ctx, JSObjectRef value) {
  return value != nullptr ? static_cast<JSValueRef>(value) : JSValueMakeNull(ctx);
}

// --- Static values.

JSValueRef GetType(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSUtilities::StringToJSValue(ctx, data->type) : JSValueMakeUndefined(ctx);
}

JSValueRef GetIdentifier(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeNumber(ctx, data->identifier) : JSValueMakeUndefined(ctx);
}

JSValueRef GetTimeStamp(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeNumber(ctx, static_cast<double>(data->timeStamp)) : JSValueMakeUndefined(ctx);
}

JSValueRef GetTarget(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  if (dataOf(ctx, object) == nullptr) return JSValueMakeUndefined(ctx);
  return valueOrNull(ctx, JSEvent::getTarget(ctx, object));
}

JSValueRef GetCurrentTarget(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  if (dataOf(ctx, object) == nullptr) return JSValueMakeUndefined(ctx);
  JSObjectRef current = JSEvent::getCurrentTarget(ctx, object);
  return valueOrNull(ctx, current != nullptr ? current : JSEvent::getTarget(ctx, object));
}

JSValueRef GetX(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeNumber(ctx, data->x) : JSValueMakeUndefined(ctx);
}

JSValueRef GetY(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeNumber(ctx, data->y) : JSValueMakeUndefined(ctx);
}

JSValueRef GetCancelable(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeBoolean(ctx, data->cancelable) : JSValueMakeUndefined(ctx);
}

JSValueRef GetBubbles(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeBoolean(ctx, data->bubbles) : JSValueMakeUndefined(ctx);
}

JSValueRef GetFalse(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) { return JSValueMakeBoolean(ctx, false); }

JSValueRef touchListValue(JSContextRef ctx, JSObjectRef object, JSEvent::TouchList list) {
  if (dataOf(ctx, object) == nullptr) return JSValueMakeUndefined(ctx);
  std::vector<JSValueRef> values;
  JSEvent::getTouchList(ctx, object, list, values);
  return JSUtilities::CreateJSArrayFromVector(ctx, values);
}

JSValueRef GetTargetTouches(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  return touchListValue(ctx, object, JSEvent::TARGET_TOUCHES);
}

JSValueRef GetChangedTouches(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  return touchListValue(ctx, object, JSEvent::CHANGED_TOUCHES);
}

JSValueRef GetTouches(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  return touchListValue(ctx, object, JSEvent::TOUCHES);
}

JSValueRef GetScaled(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  EventData* data = dataOf(ctx, object);
  return data != nullptr ? JSValueMakeBoolean(ctx, data->scaled) : JSValueMakeUndefined(ctx);
}

// --- Static functions.

JSValueRef DoNothing(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSValueMakeUndefined(ctx);
}

JSValueRef StopPropagation(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                           JSValueRef*) {
  if (EventData* data = dataOf(ctx, thisObject)) data->propagationStopped = true;
  return JSValueMakeUndefined(ctx);
}

JSValueRef InitEvent(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                     const JSValueRef arguments[], JSValueRef*) {
  EventData* data = dataOf(ctx, thisObject);
  if (data == nullptr || argumentCount < 1) return JSValueMakeUndefined(ctx);
  data->type = JSUtilities::ValueToString(ctx, arguments[0]);
  if (argumentCount >= 2) data->bubbles = JSValueToBoolean(ctx, arguments[1]);
  if (argumentCount >= 3) data->cancelable = JSValueToBoolean(ctx, arguments[2]);
  return JSValueMakeUndefined(ctx);
}

// type, bubbles, cancelable, view, detail, screenX, screenY and the client
// coordinates, modifier keys, button and related target, which are unused.
JSValueRef InitMouseEvent(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  EventData* data = dataOf(ctx, thisObject);
  if (data == nullptr || argumentCount < 12) return JSValueMakeUndefined(ctx);
  data->type = JSUtilities::ValueToString(ctx, arguments[0]);
  data->bubbles = JSValueToBoolean(ctx, arguments[1]);
  data->cancelable = JSValueToBoolean(ctx, arguments[2]);
  JSObjectRef view = nullptr;
  try {
    view = JSUtilities::ArgToObjectCheckType(ctx, argumentCount, arguments, 3);
  } catch (const std::exception&) {
    // A view that is no object ends the call after the first three fields.
    return JSValueMakeUndefined(ctx);
  }
  JSEvent::setTarget(ctx, thisObject, view);
  JSUtilities::SetPropertyAsJSValue(ctx, thisObject, "detail", arguments[4], false);
  data->x = static_cast<float>(JSUtilities::ValueToNumber(ctx, arguments[5], 0));
  data->y = static_cast<float>(JSUtilities::ValueToNumber(ctx, arguments[6], 0));
  return JSValueMakeUndefined(ctx);
}

}  // namespace

JSObjectRef JSEvent::makeObject(JSContextRef ctx) {
  EventData* data = new EventData();
  updateTimeStamp(*data);
  return JSAbstractObject::makeObject(ctx, data);
}

JSObjectRef JSEvent::makeEvent(JSContextRef ctx, JSObjectRef target, const std::string& type) {
  JSObjectRef event = JSClass()->makeObject(ctx);
  EventData* data = getEventData(ctx, event);
  if (data == nullptr) return event;
  data->type = type;
  setTarget(ctx, event, target);
  setCurrentTarget(ctx, event, target);
  return event;
}

JSObjectRef JSEvent::makePointerEvent(JSContextRef ctx, JSObjectRef target, uint32_t identifier,
                                      const std::string& type, bool scaled, float x, float y) {
  JSObjectRef event = JSClass()->makeObject(ctx);
  EventData* data = getEventData(ctx, event);
  if (data == nullptr) return event;
  data->x = x;
  data->y = y;
  data->type = type;
  data->identifier = identifier;
  data->scaled = scaled;
  setTarget(ctx, event, target);
  return event;
}

EventData* JSEvent::getEventData(JSContextRef ctx, JSValueRef event) { return privateOf<EventData>(ctx, event); }

void JSEvent::updateTimeStamp(EventData& data) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  data.timeStamp = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

void JSEvent::setTarget(JSContextRef ctx, JSObjectRef event, JSValueRef target) {
  JSHiddenSlots::Set(ctx, event, TARGET_SLOT, target);
}

JSObjectRef JSEvent::getTarget(JSContextRef ctx, JSObjectRef event) {
  return JSHiddenSlots::GetObject(ctx, event, TARGET_SLOT);
}

void JSEvent::setCurrentTarget(JSContextRef ctx, JSObjectRef event, JSValueRef target) {
  JSHiddenSlots::Set(ctx, event, CURRENT_TARGET_SLOT, target);
}

JSObjectRef JSEvent::getCurrentTarget(JSContextRef ctx, JSObjectRef event) {
  return JSHiddenSlots::GetObject(ctx, event, CURRENT_TARGET_SLOT);
}

void JSEvent::setTouchList(JSContextRef ctx, JSObjectRef event, TouchList list,
                           const std::vector<JSValueRef>& values) {
  JSHiddenSlots::Set(ctx, event, TOUCH_LIST_SLOTS[list], JSUtilities::CreateJSArrayFromVector(ctx, values));
}

void JSEvent::getTouchList(JSContextRef ctx, JSObjectRef event, TouchList list, std::vector<JSValueRef>& out) {
  out.clear();
  JSObjectRef array = JSHiddenSlots::GetObject(ctx, event, TOUCH_LIST_SLOTS[list]);
  if (array != nullptr) JSUtilities::JSArrayToVector(ctx, array, out);
}

// Plain memory only: safe on any thread.
void JSEvent::Finalize(JSObjectRef object) { delete static_cast<EventData*>(JSObjectGetPrivate(object)); }

namespace {

const JSStaticValue kStaticValues[] = {
    {"type", GetType, nullptr, kJSPropertyAttributeNone},
    {"identifier", GetIdentifier, nullptr, kJSPropertyAttributeNone},
    {"timeStamp", GetTimeStamp, nullptr, kJSPropertyAttributeNone},
    {"target", GetTarget, nullptr, kJSPropertyAttributeNone},
    {"srcElement", GetTarget, nullptr, kJSPropertyAttributeNone},
    {"currentTarget", GetCurrentTarget, nullptr, kJSPropertyAttributeNone},
    {"pageX", GetX, nullptr, kJSPropertyAttributeNone},
    {"clientX", GetX, nullptr, kJSPropertyAttributeNone},
    {"screenX", GetX, nullptr, kJSPropertyAttributeNone},
    {"pageY", GetY, nullptr, kJSPropertyAttributeNone},
    {"clientY", GetY, nullptr, kJSPropertyAttributeNone},
    {"screenY", GetY, nullptr, kJSPropertyAttributeNone},
    {"cancelable", GetCancelable, nullptr, kJSPropertyAttributeNone},
    {"bubbles", GetBubbles, nullptr, kJSPropertyAttributeNone},
    {"altKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"shiftKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"metaKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"targetTouches", GetTargetTouches, nullptr, kJSPropertyAttributeNone},
    {"changedTouches", GetChangedTouches, nullptr, kJSPropertyAttributeNone},
    {"touches", GetTouches, nullptr, kJSPropertyAttributeNone},
    {"mirethScaled", GetScaled, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"preventDefault", DoNothing, kJSPropertyAttributeNone},
    {"cancelBubble", DoNothing, kJSPropertyAttributeNone},
    {"stopPropagation", StopPropagation, kJSPropertyAttributeNone},
    {"initEvent", InitEvent, kJSPropertyAttributeNone},
    {"initMouseEvent", InitMouseEvent, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

void JSEvent::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Event";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

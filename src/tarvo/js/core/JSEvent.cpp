/*
 * Backs script event objects with two stores: an EventData record for plain values, and hidden
 * slots for the engine values an event refers to. Native code builds events through makeEvent or
 * makePointerEvent, which both go through makeObject, so the record and its time stamp exist
 * before any field is filled in. A script's read runs from the static value table through a
 * checked entry, which uses dataOf to find the record, to a small Get function. The setters for
 * targets and touch lists change only the slots, never the record.
 */
#include "tarvo/js/core/JSEvent.h"

#include <sys/time.h>

#include <exception>

#include "tarvo/js/utils/JSBinding.h"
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
// Indexed by JSEvent::TouchList, so the order must follow the enum: TARGET_TOUCHES is 0 and picks
// "targetTouches", TOUCHES is 2 and picks "touches".
const char* const TOUCH_LIST_SLOTS[] = {"targetTouches", "changedTouches", "touches"};

EventData* dataOf(JSContextRef ctx, JSValueRef object) { return JSEvent::getEventData(ctx, object); }

// In a JavaScriptCore getter a null pointer means that the property was not handled, so an empty
// slot is turned into the JavaScript value null.
JSValueRef valueOrNull(JSContextRef ctx, JSObjectRef value) {
  return value != nullptr ? static_cast<JSValueRef>(value) : JSValueMakeNull(ctx);
}

// --- Static values, all read-only.

JSValueRef GetType(JSContextRef ctx, EventData& data, JSObjectRef) {
  return JSUtilities::StringToJSValue(ctx, data.type);
}

JSValueRef GetIdentifier(JSContextRef ctx, EventData& data, JSObjectRef) {
  return JSValueMakeNumber(ctx, data.identifier);
}

JSValueRef GetTimeStamp(JSContextRef ctx, EventData& data, JSObjectRef) {
  // Milliseconds since 1970 stay far below 2^53, so the conversion to double is exact.
  return JSValueMakeNumber(ctx, static_cast<double>(data.timeStamp));
}

JSValueRef GetTarget(JSContextRef ctx, EventData&, JSObjectRef object) {
  return valueOrNull(ctx, JSEvent::getTarget(ctx, object));
}

JSValueRef GetCurrentTarget(JSContextRef ctx, EventData&, JSObjectRef object) {
  // An event whose current target was never set, or was cleared, reports its target here; script
  // gets null only when both slots are empty.
  JSObjectRef current = JSEvent::getCurrentTarget(ctx, object);
  return valueOrNull(ctx, current != nullptr ? current : JSEvent::getTarget(ctx, object));
}

JSValueRef GetX(JSContextRef ctx, EventData& data, JSObjectRef) { return JSValueMakeNumber(ctx, data.x); }

JSValueRef GetY(JSContextRef ctx, EventData& data, JSObjectRef) { return JSValueMakeNumber(ctx, data.y); }

JSValueRef GetCancelable(JSContextRef ctx, EventData& data, JSObjectRef) {
  return JSValueMakeBoolean(ctx, data.cancelable);
}

JSValueRef GetBubbles(JSContextRef ctx, EventData& data, JSObjectRef) { return JSValueMakeBoolean(ctx, data.bubbles); }

// Reads no record, so the table names it directly instead of going through a checked entry.
JSValueRef GetFalse(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) { return JSValueMakeBoolean(ctx, false); }

// Builds a new array for each read, so a script that changes the array it got does not change the
// event, and two reads of one property are not the same object. A list that was never set reads as
// an empty array.
JSValueRef touchListValue(JSContextRef ctx, JSObjectRef object, JSEvent::TouchList list) {
  std::vector<JSValueRef> values;
  JSEvent::getTouchList(ctx, object, list, values);
  return JSUtilities::CreateJSArrayFromVector(ctx, values);
}

JSValueRef GetTargetTouches(JSContextRef ctx, EventData&, JSObjectRef object) {
  return touchListValue(ctx, object, JSEvent::TARGET_TOUCHES);
}

JSValueRef GetChangedTouches(JSContextRef ctx, EventData&, JSObjectRef object) {
  return touchListValue(ctx, object, JSEvent::CHANGED_TOUCHES);
}

JSValueRef GetTouches(JSContextRef ctx, EventData&, JSObjectRef object) {
  return touchListValue(ctx, object, JSEvent::TOUCHES);
}

JSValueRef GetScaled(JSContextRef ctx, EventData& data, JSObjectRef) { return JSValueMakeBoolean(ctx, data.scaled); }

// Each getter is named for the name it is reached under first.
VREK_JS_GETTER(GetTypeEntry, Event, dataOf, type, GetType)
VREK_JS_GETTER(GetIdentifierEntry, Event, dataOf, identifier, GetIdentifier)
VREK_JS_GETTER(GetTimeStampEntry, Event, dataOf, timeStamp, GetTimeStamp)
VREK_JS_GETTER(GetTargetEntry, Event, dataOf, target, GetTarget)
VREK_JS_GETTER(GetCurrentTargetEntry, Event, dataOf, currentTarget, GetCurrentTarget)
VREK_JS_GETTER(GetXEntry, Event, dataOf, pageX, GetX)
VREK_JS_GETTER(GetYEntry, Event, dataOf, pageY, GetY)
VREK_JS_GETTER(GetCancelableEntry, Event, dataOf, cancelable, GetCancelable)
VREK_JS_GETTER(GetBubblesEntry, Event, dataOf, bubbles, GetBubbles)
VREK_JS_GETTER(GetTargetTouchesEntry, Event, dataOf, targetTouches, GetTargetTouches)
VREK_JS_GETTER(GetChangedTouchesEntry, Event, dataOf, changedTouches, GetChangedTouches)
VREK_JS_GETTER(GetTouchesEntry, Event, dataOf, touches, GetTouches)
VREK_JS_GETTER(GetScaledEntry, Event, dataOf, mirethScaled, GetScaled)

// --- Static functions.

JSValueRef DoNothing(JSContextRef, EventData&, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

// Only records the request: code that dispatches the event has to look at the flag between
// listeners. Nothing in this file sets it back, initEvent included, so an event used again stays
// stopped.
JSValueRef StopPropagation(JSContextRef, EventData& data, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  data.propagationStopped = true;
  return nullptr;
}

JSValueRef InitEvent(JSContextRef ctx, EventData& data, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                     JSValueRef*) {
  // The entry's minimum of 1 guarantees this argument. The other two are optional and keep their
  // earlier values when left out: initEvent("tap", false) on a new event clears bubbles and leaves
  // cancelable true.
  data.type = JSUtilities::ValueToString(ctx, arguments[0]);
  if (argumentCount >= 2) data.bubbles = JSValueToBoolean(ctx, arguments[1]);
  if (argumentCount >= 3) data.cancelable = JSValueToBoolean(ctx, arguments[2]);
  return nullptr;
}

// type, bubbles, cancelable, view, detail, screenX, screenY and the client
// coordinates, modifier keys, button and related target, which are unused.
JSValueRef InitMouseEvent(JSContextRef ctx, EventData& data, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  // The entry is registered with a minimum of 12 arguments, so indexes 0 to 6 can be read without
  // a check of the count.
  data.type = JSUtilities::ValueToString(ctx, arguments[0]);
  data.bubbles = JSValueToBoolean(ctx, arguments[1]);
  data.cancelable = JSValueToBoolean(ctx, arguments[2]);
  JSObjectRef view = nullptr;
  try {
    view = JSUtilities::ArgToObjectCheckType(ctx, argumentCount, arguments, 3);
  } catch (const std::exception&) {
    // A view that is no object ends the call after the first three fields.
    return nullptr;
  }
  // The view becomes the target, so target and srcElement return it, and so does currentTarget
  // while its own slot is empty.
  JSEvent::setTarget(ctx, thisObject, view);
  // EventData has no field for this one, so it is stored as an ordinary property of the event
  // object.
  JSUtilities::SetPropertyAsJSValue(ctx, thisObject, "detail", arguments[4], false);
  // Arguments 5 and 6 are screenX and screenY. One pair of fields serves the page, client and
  // screen names alike: with screenX 40 and clientX 10, all three x properties read 40.
  data.x = static_cast<float>(JSUtilities::ValueToNumber(ctx, arguments[5], 0));
  data.y = static_cast<float>(JSUtilities::ValueToNumber(ctx, arguments[6], 0));
  return nullptr;
}

// Fewer arguments than a function's minimum do nothing.
VREK_JS_FUNCTION(preventDefaultEntry, Event, dataOf, preventDefault, DoNothing, 0, SILENT)
VREK_JS_FUNCTION(stopPropagationEntry, Event, dataOf, stopPropagation, StopPropagation, 0, SILENT)
VREK_JS_FUNCTION(initEventEntry, Event, dataOf, initEvent, InitEvent, 1, SILENT)
VREK_JS_FUNCTION(initMouseEventEntry, Event, dataOf, initMouseEvent, InitMouseEvent, 12, SILENT)

}  // namespace

JSObjectRef JSEvent::makeObject(JSContextRef ctx) {
  // The record passes to the new object as its private data and is deleted by Finalize, so callers
  // may borrow it through getEventData but must not free it.
  EventData* data = new EventData();
  updateTimeStamp(*data);
  return JSAbstractObject::makeObject(ctx, data);
}

JSObjectRef JSEvent::makeEvent(JSContextRef ctx, JSObjectRef target, const std::string& type) {
  JSObjectRef event = JSClass()->makeObject(ctx);
  EventData* data = getEventData(ctx, event);
  // Without a record there is nothing to fill in, so the object is returned as it was made, with
  // no type and no targets.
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
  // Only the target slot is set. Dispatch can give the event a current target later with
  // setCurrentTarget; bubbles and cancelable keep their default of true.
  setTarget(ctx, event, target);
  return event;
}

EventData* JSEvent::getEventData(JSContextRef ctx, JSValueRef event) { return privateOf<EventData>(ctx, event); }

void JSEvent::updateTimeStamp(EventData& data) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Seconds are widened to 64 bits before the multiplication, so it cannot overflow where time_t
  // is 32 bits wide. The division drops the rest of a millisecond: 12 s and 345678 us give 12000 +
  // 345 = 12345.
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
  // The slot gets an array built from the values at this moment, so later changes to the caller's
  // vector do not reach the event. A second call replaces the whole list.
  JSHiddenSlots::Set(ctx, event, TOUCH_LIST_SLOTS[list], JSUtilities::CreateJSArrayFromVector(ctx, values));
}

void JSEvent::getTouchList(JSContextRef ctx, JSObjectRef event, TouchList list, std::vector<JSValueRef>& out) {
  // Cleared before the lookup, so a list that was never set gives an empty vector and not what the
  // caller had in it.
  out.clear();
  JSObjectRef array = JSHiddenSlots::GetObject(ctx, event, TOUCH_LIST_SLOTS[list]);
  if (array != nullptr) JSUtilities::JSArrayToVector(ctx, array, out);
}

// Plain memory only: safe on any thread.
void JSEvent::Finalize(JSObjectRef object) { delete static_cast<EventData*>(JSObjectGetPrivate(object)); }

namespace {

// Names that share a value share one entry, as srcElement does with target. The engine reads rows
// until it meets a null name, so the last row has to stay last.
const JSStaticValue kStaticValues[] = {
    {"type", GetTypeEntry, nullptr, kJSPropertyAttributeNone},
    {"identifier", GetIdentifierEntry, nullptr, kJSPropertyAttributeNone},
    {"timeStamp", GetTimeStampEntry, nullptr, kJSPropertyAttributeNone},
    {"target", GetTargetEntry, nullptr, kJSPropertyAttributeNone},
    {"srcElement", GetTargetEntry, nullptr, kJSPropertyAttributeNone},
    {"currentTarget", GetCurrentTargetEntry, nullptr, kJSPropertyAttributeNone},
    {"pageX", GetXEntry, nullptr, kJSPropertyAttributeNone},
    {"clientX", GetXEntry, nullptr, kJSPropertyAttributeNone},
    {"screenX", GetXEntry, nullptr, kJSPropertyAttributeNone},
    {"pageY", GetYEntry, nullptr, kJSPropertyAttributeNone},
    {"clientY", GetYEntry, nullptr, kJSPropertyAttributeNone},
    {"screenY", GetYEntry, nullptr, kJSPropertyAttributeNone},
    {"cancelable", GetCancelableEntry, nullptr, kJSPropertyAttributeNone},
    {"bubbles", GetBubblesEntry, nullptr, kJSPropertyAttributeNone},
    {"altKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"shiftKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"metaKey", GetFalse, nullptr, kJSPropertyAttributeNone},
    {"targetTouches", GetTargetTouchesEntry, nullptr, kJSPropertyAttributeNone},
    {"changedTouches", GetChangedTouchesEntry, nullptr, kJSPropertyAttributeNone},
    {"touches", GetTouchesEntry, nullptr, kJSPropertyAttributeNone},
    {"mirethScaled", GetScaledEntry, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

// Minimum argument counts are not part of these rows; each entry carries its own from its
// VREK_JS_FUNCTION line. The null row ends the table.
const JSStaticFunction kStaticFunctions[] = {
    {"preventDefault", preventDefaultEntry, kJSPropertyAttributeNone},
    {"cancelBubble", preventDefaultEntry, kJSPropertyAttributeNone},
    {"stopPropagation", stopPropagationEntry, kJSPropertyAttributeNone},
    {"initEvent", initEventEntry, kJSPropertyAttributeNone},
    {"initMouseEvent", initMouseEventEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// No parent class is passed to createClass: an event is not a Node, and its private data is an
// EventData and not a node holder. Finalize casts on that basis, so the private data must keep
// this type.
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

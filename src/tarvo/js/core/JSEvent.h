// The JavaScript class "Event": every event object the runtime hands to
// listeners (plain events, pointer events of touches and clicks, touch
// events with their touch lists) and those a page makes with the document's
// createEvent.
//
// Each object owns an EventData record as private data, freed by the
// finalizer. The engine values an event refers to (target, current target,
// the three touch lists) are hidden slots of the event object
// (utils::JSHiddenSlots), so they live exactly as long as the event does: a
// view given to initMouseEvent and dropped by the page cannot be collected
// under the event. No global constructor is published.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

struct EventData {
  // Set by stopPropagation; read by touch and click dispatch.
  bool propagationStopped = false;
  bool bubbles = true;
  bool cancelable = true;
  // Read by pageX, clientX, screenX and their y twins.
  float x = 0;
  float y = 0;
  std::string type;
  uint32_t identifier = 0;
  // Milliseconds since 1970 on the wall clock.
  uint64_t timeStamp = 0;
  // The target is laid out in a scale mode.
  bool scaled = false;
};

class JSEvent : public JSClassSingleton<JSEvent> {
 public:
  enum TouchList { TARGET_TOUCHES = 0, CHANGED_TOUCHES = 1, TOUCHES = 2 };

  void init() override;
  using JSAbstractObject::makeObject;
  // A new event with the defaults and the current time stamp.
  JSObjectRef makeObject(JSContextRef ctx) override;

  // A plain event: target and current target are target.
  static JSObjectRef makeEvent(JSContextRef ctx, JSObjectRef target, const std::string& type);
  // A pointer event of a touch or click; its current target stays empty and
  // so reads as the target.
  static JSObjectRef makePointerEvent(JSContextRef ctx, JSObjectRef target, uint32_t identifier,
                                      const std::string& type, bool scaled, float x, float y);
  // The record of an event object; null for any other value.
  static EventData* getEventData(JSContextRef ctx, JSValueRef event);
  static void updateTimeStamp(EventData& data);

  // The values an event keeps. Null clears; the getters answer null for an
  // empty or non-object slot.
  static void setTarget(JSContextRef ctx, JSObjectRef event, JSValueRef target);
  static JSObjectRef getTarget(JSContextRef ctx, JSObjectRef event);
  static void setCurrentTarget(JSContextRef ctx, JSObjectRef event, JSValueRef target);
  static JSObjectRef getCurrentTarget(JSContextRef ctx, JSObjectRef event);
  static void setTouchList(JSContextRef ctx, JSObjectRef event, TouchList list, const std::vector<JSValueRef>& values);
  static void getTouchList(JSContextRef ctx, JSObjectRef event, TouchList list, std::vector<JSValueRef>& out);

  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

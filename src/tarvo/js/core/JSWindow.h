// The JavaScript class "Window" of the global object.
//
// The engine class of the global object, and the members set when the
// global context is made: `window`, `screen`, `location` and `performance` (whose
// now() reads the page clock it is given, so it counts from that moment),
// `name` and `parent`. The class object is made on first use and kept for
// the whole process; it is not among the registered classes.
//
// The window's listeners, handlers and events live on the document
// context's window node (PageDocument::getWindowNode); the on-event
// properties reach it there whatever `this` is, and the class's functions
// when `this` is the global object (a call without a receiver has it as its
// `this`): with any other receiver they do nothing and answer undefined.
//
// Timers and animation frames (JSWindowTimers.cpp) go to the document
// context's virtual timeline: setTimeout and setInterval answer a Timer
// object, requestAnimationFrame a number; wrong arguments schedule nothing
// and answer undefined, and the cancels ignore what they do not know.
//
// Dialogs, text and messages (JSWindowFunctions.cpp): alert, confirm and
// prompt go through the platform's message box (util::MessageBox); alert
// never waits for it. atob and btoa work on Latin-1 text as browsers do.
// postMessage delivers its "message" event before it returns.
//
// Device and network events (JSWindowEvents.cpp): the gyroscope runs while
// the window has "deviceorientation" or "devicemotion" listeners (a handler
// counts as one), the accelerometer while it has "devicemotion" listeners;
// each gyroscope reading is a "deviceorientation" event, and a reading of
// both sensors a "devicemotion" event. The four event objects are made once
// per global context and reused. Reachability changes are "online" and
// "offline" events; one that arrives without a global context is dropped.
// Main thread only.
#pragma once

#include <memory>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {
namespace core {

class WindowEvents;

class JSWindow : public JSClassSingleton<JSWindow> {
 public:
  void init() override;
  // Sets window, screen, performance, location, name and parent on the
  // global object of ctx (performance reads pageClock), and makes the
  // window's event objects and network listener for this global context;
  // they end with the window node.
  void installMembers(JSContextRef ctx, const util::SPTimer& pageClock);

  // The window events of the current global context; null without one.
  const std::shared_ptr<WindowEvents>& getWindowEvents() const { return windowEvents; }

  // Static functions of the class table.
  static JSValueRef Alert(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Confirm(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Prompt(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef SetInterval(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef SetTimeout(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
  // clearInterval and clearTimeout.
  static JSValueRef ClearTimer(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                        size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef GetComputedStyle(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  // scrollTo and focus.
  static JSValueRef DoNothing(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                              const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef PostMessage(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Btoa(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                         const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Atob(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                         const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef DispatchEvent(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RequestAnimationFrame(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                          size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CancelAnimationFrame(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                         size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Open(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                         const JSValueRef arguments[], JSValueRef* exception);

 private:
  std::shared_ptr<WindowEvents> windowEvents;
};

// The two device event classes: names for instanceof that cannot be
// constructed.
class JSDeviceOrientationEvent : public JSClassSingleton<JSDeviceOrientationEvent> {
 public:
  JSDeviceOrientationEvent() : JSClassSingleton(true) { className = "DeviceOrientationEvent"; }
  void init() override;
};

class JSDeviceMotionEvent : public JSClassSingleton<JSDeviceMotionEvent> {
 public:
  JSDeviceMotionEvent() : JSClassSingleton(true) { className = "DeviceMotionEvent"; }
  void init() override;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

// The JavaScript class "Window" of the global object.
//
// The engine class of the global object, and the members set when the
// global context is made: `window`, `screen`, `location` and `performance` (whose
// now() reads the page clock it is given, so it counts from that moment). The
// class object is made on first use and kept for the whole process; it is
// not among the registered classes.
//
// Behind the global object stands the window node (tag "window", a touch
// target): the global object's private data is a heap-held SPWebKitNode made
// by the class's initializer when the global context is made, and freed by
// releaseWindowNode when the context ends. The window's event members
// (addEventListener, removeEventListener, dispatchEvent and the on-event
// properties) act on that node, so the document context can dispatch the
// page's "load" and "error" events there.
//
// Timers and animation frames (JSWindowTimers.cpp) go to the document
// context's virtual timeline: setTimeout and setInterval answer a Timer
// object, requestAnimationFrame a number; wrong arguments schedule nothing
// and answer undefined, and the cancels ignore what they do not know.
#pragma once

#include "tarvo/js/WebKitNode.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {
namespace core {

// The node behind the global object.
class WindowNode : public WebKitNode {
 public:
  WindowNode();
  // "error", "load", "resize", "orientationchange", "activate", "suspend",
  // "deviceorientation", "devicemotion" and the pointer and touch types.
  bool supportsEvent(const std::string& type) override;
};

class JSWindow : public JSClassSingleton<JSWindow> {
 public:
  void init() override;
  // The window node of the global object of ctx; empty when it has none.
  static SPWebKitNode getWindowNode(JSContextRef ctx);
  // Frees the global object's node holder; the document context calls it
  // when the global context ends.
  static void releaseWindowNode(JSContextRef ctx);

  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
  // Node's addEventListener and removeEventListener with the window node;
  // dispatchEvent answers true whatever happened.
  static JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                        size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef DispatchEvent(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  // Sets window, screen, performance and location on the global object of ctx;
  // performance reads pageClock.
  void installMembers(JSContextRef ctx, const util::SPTimer& pageClock);

  // Static functions of the class table.
  static JSValueRef SetInterval(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef SetTimeout(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
  // clearInterval and clearTimeout.
  static JSValueRef ClearTimer(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef RequestAnimationFrame(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                          size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CancelAnimationFrame(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                         size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

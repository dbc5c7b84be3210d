// The JavaScript class "Window" of the global object.
//
// The engine class of the global object, and the members set when the
// global context is made: `window`, `screen`, `location` and `performance` (whose
// now() reads the page clock it is given, so it counts from that moment). The
// class object is made on first use and kept for the whole process; it is
// not among the registered classes.
//
// Timers and animation frames (JSWindowTimers.cpp) go to the document
// context's virtual timeline: setTimeout and setInterval answer a Timer
// object, requestAnimationFrame a number; wrong arguments schedule nothing
// and answer undefined, and the cancels ignore what they do not know.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {
namespace core {

class JSWindow : public JSClassSingleton<JSWindow> {
 public:
  void init() override;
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

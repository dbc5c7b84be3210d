// The window's timers and animation frames over the document context's
// virtual timeline.
#include <cmath>
#include <cstdint>

#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

WebKitVirtualTimeline* timeline() {
  WebKitContext* context = WebKitContext::getExistingInstance();
  return context != nullptr ? context->getVirtualTimeline().get() : nullptr;
}

// A number truncated toward zero; NaN is 0 and the infinities and numbers
// beyond the 64-bit range stop at its ends.
int64_t truncated(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 9223372036854775807.0) return INT64_MAX;
  if (number <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(number);
}

JSValueRef setTimer(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[], bool repeat) {
  WebKitVirtualTimeline* target = timeline();
  // A string of code is not run.
  if (target == nullptr || argumentCount == 0 || !JSValueIsObject(ctx, arguments[0])) {
    return JSValueMakeUndefined(ctx);
  }
  const int64_t delay = truncated(JSUtilities::ArgToNumber(ctx, argumentCount, arguments, 1, 0));
  const int32_t id = target->setTimer(ctx, const_cast<JSObjectRef>(arguments[0]), delay, repeat);
  return JSTimer::JSClass()->makeObjectWithId(ctx, id);
}

}  // namespace

JSValueRef JSWindow::SetInterval(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                 const JSValueRef arguments[], JSValueRef*) {
  return setTimer(ctx, argumentCount, arguments, true);
}

JSValueRef JSWindow::SetTimeout(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef*) {
  return setTimer(ctx, argumentCount, arguments, false);
}

JSValueRef JSWindow::ClearTimer(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef*) {
  WebKitVirtualTimeline* target = timeline();
  if (target != nullptr && argumentCount > 0 && JSValueIsObject(ctx, arguments[0])) {
    // Another object holds no id: 0, which no timer has.
    int32_t id = 0;
    JSTimer::idOf(ctx, arguments[0], id);
    target->clearTimer(id);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSWindow::RequestAnimationFrame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                           const JSValueRef arguments[], JSValueRef*) {
  util::ScopeProfiler scope("requestAnimationFrame");
  WebKitVirtualTimeline* target = timeline();
  if (target == nullptr || argumentCount == 0) return JSValueMakeUndefined(ctx);
  JSObjectRef callback = JSUtilities::ValueToObject(ctx, arguments[0]);
  if (callback == nullptr) return JSValueMakeUndefined(ctx);
  return JSValueMakeNumber(ctx, static_cast<double>(target->requestAnimationFrame(ctx, callback)));
}

JSValueRef JSWindow::CancelAnimationFrame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                          const JSValueRef arguments[], JSValueRef*) {
  if (WebKitVirtualTimeline* target = timeline()) {
    target->cancelAnimationFrame(truncated(JSUtilities::ArgToNumber(ctx, argumentCount, arguments, 0, 0)));
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

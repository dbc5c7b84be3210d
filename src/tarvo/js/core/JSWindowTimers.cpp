// The window's timers and animation frames over the document context's
// virtual timeline.
#include <cstdint>

#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The current page's timeline when `this` is the global object (a call
// without a receiver reaches it as its `this`); null for another receiver
// and without a page.
WebKitVirtualTimeline* timelineOf(JSContextRef ctx, JSValueRef value) {
  if (utils::classObjectOf<JSWindow>(ctx, value) == nullptr) return nullptr;
  WebKitContext* context = WebKitContext::getExistingInstance();
  return context != nullptr ? context->getVirtualTimeline().get() : nullptr;
}

// A string of code is not run.
JSValueRef SetTimer(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[],
                    bool repeat) {
  if (!JSValueIsObject(ctx, argv[0])) return nullptr;
  const int64_t delay = utils::clampToInt64(JSUtilities::ArgToNumber(ctx, argc, argv, 1, 0));
  const int32_t id = timeline.setTimer(ctx, const_cast<JSObjectRef>(argv[0]), delay, repeat);
  return JSTimer::JSClass()->makeObjectWithId(ctx, id);
}

JSValueRef SetInterval(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[]) {
  return SetTimer(ctx, timeline, argc, argv, true);
}

JSValueRef SetTimeout(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[]) {
  return SetTimer(ctx, timeline, argc, argv, false);
}

// A number is ignored; another object holds no id: 0, which no timer has.
JSValueRef ClearTimer(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t, const JSValueRef argv[]) {
  if (!JSValueIsObject(ctx, argv[0])) return nullptr;
  int32_t id = 0;
  JSTimer::idOf(ctx, argv[0], id);
  timeline.clearTimer(id);
  return nullptr;
}

JSValueRef RequestAnimationFrame(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t, const JSValueRef argv[]) {
  JSObjectRef callback = JSUtilities::ValueToObject(ctx, argv[0]);
  if (callback == nullptr) return nullptr;
  return JSValueMakeNumber(ctx, static_cast<double>(timeline.requestAnimationFrame(ctx, callback)));
}

JSValueRef CancelAnimationFrame(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc,
                                const JSValueRef argv[]) {
  timeline.cancelAnimationFrame(utils::clampToInt64(JSUtilities::ArgToNumber(ctx, argc, argv, 0, 0)));
  return nullptr;
}

}  // namespace

// The entries of the class table: the page's name, the native function and
// the fewest arguments it acts for (fewer do nothing and answer undefined).
#define VREK_WINDOW_TIMER_FUNCTIONS(X)                                                                                 \
  X(setInterval, SetInterval, 1)                                                                                       \
  X(setTimeout, SetTimeout, 1)                                                                                         \
  X(clearTimeout, ClearTimer, 1)                                                                                       \
  X(requestAnimationFrame, RequestAnimationFrame, 1)                                                                   \
  X(cancelAnimationFrame, CancelAnimationFrame, 0)

#define VREK_WINDOW_TIMER_ENTRY(name, Function, minimum)                                                               \
  JSValueRef JSWindow::Function(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                    \
                                const JSValueRef argv[], JSValueRef* exception) {                                      \
    return utils::invoke<WebKitVirtualTimeline>(                                                                       \
        "Window." #name, minimum, utils::Arity::SILENT, timelineOf, ctx, thisObject, argc, exception,                  \
        [&](WebKitVirtualTimeline& timeline) { return core::Function(ctx, timeline, argc, argv); });                   \
  }
VREK_WINDOW_TIMER_FUNCTIONS(VREK_WINDOW_TIMER_ENTRY)
#undef VREK_WINDOW_TIMER_ENTRY

}  // namespace core
}  // namespace js
}  // namespace tarvo

// The window's timers and animation frames over the document context's
// virtual timeline.
#include <cstdint>

#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The timeline of the page of ctx when `this` is the global object (a call
// without a receiver reaches it as its `this`); null for another receiver
// and without a page.
WebKitVirtualTimeline* timelineOf(JSContextRef ctx, JSValueRef value) {
  if (utils::classObjectOf<JSWindow>(ctx, value) == nullptr) return nullptr;
  PageRuntime* context = PageRuntime::of(ctx);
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

JSValueRef SetInterval(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[],
                       JSValueRef*) {
  return SetTimer(ctx, timeline, argc, argv, true);
}

JSValueRef SetTimeout(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[],
                      JSValueRef*) {
  return SetTimer(ctx, timeline, argc, argv, false);
}

// A number is ignored; another object holds no id: 0, which no timer has.
JSValueRef ClearTimer(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t, const JSValueRef argv[], JSValueRef*) {
  if (!JSValueIsObject(ctx, argv[0])) return nullptr;
  int32_t id = 0;
  JSTimer::idOf(ctx, argv[0], id);
  timeline.clearTimer(id);
  return nullptr;
}

JSValueRef RequestAnimationFrame(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t, const JSValueRef argv[],
                                 JSValueRef*) {
  JSObjectRef callback = JSUtilities::ValueToObject(ctx, argv[0]);
  if (callback == nullptr) return nullptr;
  return JSValueMakeNumber(ctx, static_cast<double>(timeline.requestAnimationFrame(ctx, callback)));
}

JSValueRef CancelAnimationFrame(JSContextRef ctx, WebKitVirtualTimeline& timeline, size_t argc, const JSValueRef argv[],
                                JSValueRef*) {
  timeline.cancelAnimationFrame(utils::clampToInt64(JSUtilities::ArgToNumber(ctx, argc, argv, 0, 0)));
  return nullptr;
}

}  // namespace

// The entries of the class table; fewer arguments than a function's
// minimum do nothing and answer undefined.
VREK_JS_FUNCTION(JSWindow::SetInterval, Window, timelineOf, setInterval, core::SetInterval, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::SetTimeout, Window, timelineOf, setTimeout, core::SetTimeout, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::ClearTimer, Window, timelineOf, clearTimeout, core::ClearTimer, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::RequestAnimationFrame, Window, timelineOf, requestAnimationFrame,
                 core::RequestAnimationFrame, 1, SILENT)
VREK_JS_FUNCTION(JSWindow::CancelAnimationFrame, Window, timelineOf, cancelAnimationFrame, core::CancelAnimationFrame,
                 0, SILENT)

}  // namespace core
}  // namespace js
}  // namespace tarvo

#include "tarvo/js/dom/WebKitVirtualTimeline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

namespace {

const int64_t NANOSECONDS_PER_MILLISECOND = 1000000;

}  // namespace

WebKitVirtualTimeline::WebKitVirtualTimeline(JSContextRef context, const util::Timer::Clock& clock,
                                             const util::SPTimer& pageClock)
    : context(context),
      timer(std::make_shared<util::Timer>(clock)),
      pageClock(pageClock ? pageClock : std::make_shared<util::Timer>(clock)) {}

void WebKitVirtualTimeline::setClock(const util::Timer::Clock& source) {
  *timer = util::Timer(source);
  *pageClock = util::Timer(source);
  frameInterval = 0;
  carriedNanoseconds = 0;
}

void WebKitVirtualTimeline::tick() {
  if (paused) return;
  if (!hasPage) {
    runTick();
    return;
  }
  const CurrentPageScope scope(page);
  if (scope) runTick();
}

void WebKitVirtualTimeline::runTick() {
  measureFrameInterval();
  runDeferredCall();
  runAnimationFrames();
  runTimers();
}

void WebKitVirtualTimeline::measureFrameInterval() {
  timer->update();
  if (frameInterval == 0) {
    frameInterval = FIRST_FRAME_INTERVAL;
    return;
  }
  const int64_t measured = timer->getElapsedTime().getNanoseconds() + carriedNanoseconds;
  const int64_t milliseconds = measured / NANOSECONDS_PER_MILLISECOND;
  if (milliseconds > MAX_FRAME_INTERVAL || milliseconds < MIN_FRAME_INTERVAL) {
    // A clamped interval is not the measured one: nothing is carried.
    frameInterval = milliseconds > MAX_FRAME_INTERVAL ? MAX_FRAME_INTERVAL : MIN_FRAME_INTERVAL;
    carriedNanoseconds = 0;
  } else {
    frameInterval = static_cast<int32_t>(milliseconds);
    carriedNanoseconds = measured % NANOSECONDS_PER_MILLISECOND;
  }
}

void WebKitVirtualTimeline::runDeferredCall() {
  if (deferredCalls.empty()) return;
  util::ScopeProfiler scope("JS Timer callback");
  // Removed first: a call that throws does not come back every frame.
  DeferredCall call = std::move(deferredCalls.front());
  deferredCalls.pop_front();
  if (call) call();
}

void WebKitVirtualTimeline::runAnimationFrames() {
  if (animationFrames.empty()) return;
  // Frames requested by these callbacks land in the emptied map and run on
  // the next tick; one cancelled by an earlier callback of this pass leaves
  // the pass too.
  std::map<int64_t, SPJSProtectedObject> due;
  due.swap(animationFrames);
  runningFrames = &due;
  JSObjectRef global = JSContextGetGlobalObject(context);
  while (!due.empty()) {
    const SPJSProtectedObject callback = due.begin()->second;
    due.erase(due.begin());
    util::ScopeProfiler scope("requestAnimationFrame");
    JSObjectRef function = callback->getObject();
    if (function == nullptr) continue;
    JSValueRef stamp = JSValueMakeNumber(context, getPageTime());
    JSUtilities::CallJSFunction(context, function, global, 1, &stamp, "requestAnimationFrame");
  }
  runningFrames = nullptr;
}

void WebKitVirtualTimeline::runTimers() {
  virtualTime += frameInterval;
  if (queue.empty()) return;
  // The timers due now leave the queue before any runs: timers set by these
  // callbacks wait for the next tick even with no delay. They fire in the
  // order they were set.
  std::vector<SPVirtualTimelineCallback> pass;
  const int64_t horizon = virtualTime + FIRE_WITHIN;
  while (!queue.empty() && queue.begin()->first <= horizon) {
    pass.push_back(timers.at(queue.begin()->second));
    queue.erase(queue.begin());
  }
  std::sort(pass.begin(), pass.end(),
            [](const SPVirtualTimelineCallback& a, const SPVirtualTimelineCallback& b) { return a->id < b->id; });
  JSObjectRef global = JSContextGetGlobalObject(context);
  for (const SPVirtualTimelineCallback& each : pass) {
    // Cleared by an earlier callback of this pass.
    if (each->cleared) continue;
    if (!each->repeat) {
      each->cleared = true;
      timers.erase(each->id);
    }
    if (JSObjectRef function = each->function->getObject()) {
      util::ScopeProfiler scope("JS Timer callback");
      JSUtilities::CallJSFunction(context, function, global, 0, nullptr, "timer");
    }
    // An interval that its own callback did not clear counts again from now.
    if (each->repeat && !each->cleared) {
      each->due = virtualTime + each->delay;
      queue.emplace(each->due, each->id);
    }
  }
}

int32_t WebKitVirtualTimeline::setTimer(JSContextRef ctx, JSObjectRef function, int64_t delay, bool repeat) {
  auto callback = std::make_shared<VirtualTimelineCallback>();
  callback->id = ++lastTimerId;
  callback->function = std::make_shared<JSProtectedObject>(ctx, function);
  // A negative delay fires on the next tick exactly as 0 does; a huge one
  // cannot overflow the due time.
  callback->delay = std::min<int64_t>(std::max<int64_t>(0, delay), INT64_MAX / 4);
  callback->due = virtualTime + callback->delay;
  callback->repeat = repeat;
  timers.emplace(callback->id, callback);
  queue.emplace(callback->due, callback->id);
  return callback->id;
}

void WebKitVirtualTimeline::clearTimer(int32_t id) {
  auto found = timers.find(id);
  if (found == timers.end()) return;
  const SPVirtualTimelineCallback callback = found->second;
  callback->cleared = true;
  queue.erase(std::make_pair(callback->due, id));
  timers.erase(found);
}

int64_t WebKitVirtualTimeline::requestAnimationFrame(JSContextRef ctx, JSObjectRef function) {
  const int64_t id = ++lastAnimationFrameId;
  animationFrames[id] = std::make_shared<JSProtectedObject>(ctx, function);
  return id;
}

void WebKitVirtualTimeline::cancelAnimationFrame(int64_t id) {
  animationFrames.erase(id);
  if (runningFrames != nullptr) runningFrames->erase(id);
}

void WebKitVirtualTimeline::addDeferredCall(const DeferredCall& call) { deferredCalls.push_back(call); }

void WebKitVirtualTimeline::clear() {
  for (const auto& each : timers) each.second->cleared = true;
  timers.clear();
  queue.clear();
  animationFrames.clear();
  if (runningFrames != nullptr) runningFrames->clear();
  deferredCalls.clear();
}

double WebKitVirtualTimeline::getPageTime() const {
  pageClock->update();
  return static_cast<double>(pageClock->getAccumulatedTime().getNanoseconds()) /
         static_cast<double>(NANOSECONDS_PER_MILLISECOND);
}

}  // namespace js
}  // namespace tarvo

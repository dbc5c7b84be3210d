// The virtual timeline: the page's JavaScript that falls due in a frame.
//
// Once per frame the scene renderer calls tick, which runs at most one
// deferred native call, then every animation-frame callback requested before
// the tick, then the timers that fall due. Timers advance by the measured
// frame interval clamped to 16..100 ms, not by wall-clock time, so a slow or
// paused application never sees a burst of overdue timers; the sub-
// millisecond rest of an unclamped interval is carried to the next frame, so
// timers keep time at display rates that are not whole milliseconds.
//
// A timer fires in the first tick after which at most 8 ms of it would
// remain; an interval fires at most once per tick; the timers due in one
// tick fire in the order they were set (their ids); timers and frames
// requested during a tick wait for the next one; a timer cleared during a
// tick does not fire in it, and an animation frame cancelled during a tick
// does not run in it. Timer ids and animation-frame ids are counted
// apart from 1 and never reused within one timeline; each global context
// gets a timeline of its own.
//
// Animation-frame callbacks receive the page clock's milliseconds, the clock
// of the window's performance.now(), so a game's first `t - last` is small.
// Both clocks read an injectable source (tests step frames without waiting).
//
// Callbacks run with the global object as `this` through
// JSUtilities::CallJSFunction, so one that throws is reported and the others
// still run. A deferred call is removed before it runs; an exception from it
// leaves tick (the JavaScript service logs it). While paused, tick does
// nothing and everything pending stays; the first tick after a resume
// measures the whole pause, clamped to 100 ms.
//
// Timers wait in a queue ordered by the virtual time they fall due (the sum
// of the ticks' intervals), then by id, with an index by id: setting,
// clearing and firing one costs O(log n) whatever the number pending, and a
// tick touches only the timers that fire in it.
//
// Main thread only; nothing locks.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {

// One timer of the timeline.
struct VirtualTimelineCallback {
  int32_t id = 0;
  SPJSProtectedObject function;
  // The timeline's virtual time, in milliseconds, at which it falls due.
  int64_t due = 0;
  // Milliseconds between firings of a repeating timer.
  int64_t delay = 0;
  bool repeat = false;
  // Set when the timer leaves the timeline, so a tick in progress skips it.
  bool cleared = false;
};

typedef std::shared_ptr<VirtualTimelineCallback> SPVirtualTimelineCallback;

class WebKitVirtualTimeline;
typedef std::shared_ptr<WebKitVirtualTimeline> SPWebKitVirtualTimeline;

class WebKitVirtualTimeline {
 public:
  typedef std::function<void()> DeferredCall;

  // The frame interval of the first tick, and the clamp of the others.
  static constexpr int32_t FIRST_FRAME_INTERVAL = 17;
  static constexpr int32_t MIN_FRAME_INTERVAL = 16;
  static constexpr int32_t MAX_FRAME_INTERVAL = 100;
  // A timer fires once at most this many milliseconds of it remain.
  static constexpr int64_t FIRE_WITHIN = 8;

  // A timeline for context whose frame interval is measured on clock (the
  // monotonic clock when empty). pageClock gives the animation frames' time
  // stamps (its accumulated time); without one the timeline starts its own
  // on clock.
  explicit WebKitVirtualTimeline(JSContextRef context, const util::Timer::Clock& clock = util::Timer::Clock(),
                                 const util::SPTimer& pageClock = util::SPTimer());

  WebKitVirtualTimeline(const WebKitVirtualTimeline&) = delete;
  WebKitVirtualTimeline& operator=(const WebKitVirtualTimeline&) = delete;

  // Runs what falls due; with a page set, inside a CurrentPageScope of it
  // (nothing once that page has ended).
  void tick();
  // The page whose global context the timeline serves: its callbacks run
  // with that page current, whichever page the host drove before.
  void setPage(const PageHandle& handle) {
    page = handle;
    hasPage = true;
  }

  // Registers function (protected until the timer ends) to run after delay
  // milliseconds, once or repeating; a negative delay counts as 0. Answers
  // the new timer id.
  int32_t setTimer(JSContextRef ctx, JSObjectRef function, int64_t delay, bool repeat);
  // Removes the timer with this id; an unknown id does nothing.
  void clearTimer(int32_t id);
  // Registers function for the next tick; answers its id.
  int64_t requestAnimationFrame(JSContextRef ctx, JSObjectRef function);
  // Removes a pending animation frame; an id that already ran or never
  // existed does nothing.
  void cancelAnimationFrame(int64_t id);
  void addDeferredCall(const DeferredCall& call);

  // The timeline and the page clock read source from now on and start
  // again on it as a new timeline's would: the next tick is a first frame
  // and the page clock counts from 0. Pending timers keep their due times.
  void setClock(const util::Timer::Clock& source);

  void pause() { paused = true; }
  void resume() { paused = false; }
  bool isPaused() const { return paused; }
  // Drops every timer, animation frame and deferred call (the end of the
  // global context).
  void clear();

  // The interval of the last tick in milliseconds (0 before the first).
  int32_t getFrameInterval() const { return frameInterval; }
  size_t getTimerCount() const { return timers.size(); }
  size_t getAnimationFrameCount() const { return animationFrames.size(); }
  size_t getDeferredCallCount() const { return deferredCalls.size(); }
  // Milliseconds of the page clock, as performance.now() reads it.
  double getPageTime() const;

 private:
  void measureFrameInterval();
  void runDeferredCall();
  void runAnimationFrames();
  void runTimers();

  void runTick();

  PageHandle page;
  bool hasPage = false;
  int32_t frameInterval = 0;
  // Nanoseconds of measured time not yet given to frameInterval.
  int64_t carriedNanoseconds = 0;
  int32_t lastTimerId = 0;
  bool paused = false;
  JSContextRef context;
  std::map<int64_t, SPJSProtectedObject> animationFrames;
  // The frames of the pass in progress, while a tick runs them.
  std::map<int64_t, SPJSProtectedObject>* runningFrames = nullptr;
  int64_t lastAnimationFrameId = 0;
  util::SPTimer timer;
  util::SPTimer pageClock;
  // The sum of the intervals of the ticks whose timers ran.
  int64_t virtualTime = 0;
  // Pending timers by id, and their (due time, id) in firing order.
  std::unordered_map<int32_t, SPVirtualTimelineCallback> timers;
  std::set<std::pair<int64_t, int32_t>> queue;
  std::deque<DeferredCall> deferredCalls;
};

}  // namespace js
}  // namespace tarvo

// The virtual timeline and the window's timers and animation frames, stepped
// frame by frame over an injected clock.
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::WebKitVirtualTimeline;
using js::utils::JSUtilities;

// Steps a page's timeline by hand and compares what its callbacks logged. A test evaluates script
// that sets timers or requests animation frames, then moves the clock and ticks; the callbacks
// push entries, usually ending in the tick's number, onto a global `log` that is joined and
// compared. One tick runs a deferred call, then the animation frames, then the timers due. Timers
// count down by a whole-millisecond frame interval that is clamped, while the page's performance
// clock follows the injected time exactly. The clock counts nanoseconds, hence this factor.
const int64_t MILLISECOND = 1000000;

class WebKitVirtualTimelineTest : public JSContextTest {
 protected:
  void SetUp() override {
    JSContextTest::SetUp();
    context->setClock([this]() { return now; });
    // The base class has already made a context, but before the clock was injected. Making it
    // again gives the tests a timeline that has read `now` from its start.
    rebuild();
  }

  // A new global context whose timeline and page clock read `now`.
  void rebuild() {
    context->reload();
    // The reload ends the old context, so the pointer is fetched again before anything is
    // evaluated. The assert helper and the log belong to the global object and have to be made
    // again too.
    ctx = context->getGlobalContext();
    installAssert();
    frames = 0;
    eval("var log = [];");
  }

  // Looked up on each call because rebuild() replaces the timeline.
  WebKitVirtualTimeline& timeline() { return *context->getVirtualTimeline(); }

  // Advances the clock by step, then ticks with the global `frame` set to
  // the tick's number (1 for the first).
  void tickAfter(int64_t step) {
    now += step;
    // Set before the tick, so that callbacks running in it read their own tick's number.
    JSUtilities::SetPropertyAsJSValue(ctx, JSContextGetGlobalObject(ctx), "frame",
                                      JSValueMakeNumber(ctx, static_cast<double>(++frames)), false);
    timeline().tick();
  }
  // A tick of an exact 60 Hz display: the clock stays on multiples of 1/60 s.
  void tickAt60Hz() { tickAfter((frames + 1) * 1000000000LL / 60 - frames * 1000000000LL / 60); }
  // Steps come from differences of rounded-down multiples of 1/60 s, so rounding does not pile up:
  // the first three are 16666666, 16666667 and 16666667 ns, together exactly 50 ms.
  void ticks(int count) {
    for (int i = 0; i < count; ++i) tickAt60Hz();
  }
  std::string log() { return evalText("log.join(',')"); }

  // Starts away from zero, so a time measured from the clock's zero cannot pass for one measured
  // from the window's start. rebuild() does not reset it.
  int64_t now = 5000 * MILLISECOND;
  int frames = 0;
};

TEST_F(WebKitVirtualTimelineTest, TimersFireInTheFirstTickThatLeavesAtMost8Milliseconds) {
  struct Row {
    const char* label;
    const char* script;
    int ticks;
    const char* expected;
  };
  // The first tick counts 17 ms. A 26 ms timer then has 9 left, which is more than 8, so it waits;
  // a 30 ms one has 13 left and fires in the second tick, after the interval that was set before
  // it.
  const Row rows[] = {
      {"0 ms fires on the next tick", "setTimeout(function() { log.push('a' + frame); }, 0);", 3, "a1"},
      {"8 ms fires on the next tick too (8 - 17 <= 8)", "setTimeout(function() { log.push('a' + frame); }, 8);", 3,
       "a1"},
      {"no delay counts as 0", "setTimeout(function() { log.push('a' + frame); });", 1, "a1"},
      {"26 ms leaves 9 after the first tick and waits for the second",
       "setTimeout(function() { log.push('a' + frame); }, 26);", 3, "a2"},
      {"a 16 ms interval fires every tick", "setInterval(function() { log.push('i' + frame); }, 16);", 3,
       "i1,i2,i3"},
      {"timers due together run in the order they were set",
       "setTimeout(function() { log.push('b' + frame); }, 5); setTimeout(function() { log.push('a' + frame); }, 0);",
       1, "b1,a1"},
      {"a timer set by a timer waits for the next tick",
       "setTimeout(function() { log.push('a' + frame); setTimeout(function() { log.push('b' + frame); }, 0); }, 0);",
       3, "a1,b2"},
      {"a timer cleared by an earlier callback of the same tick does not fire",
       "var later; setTimeout(function() { log.push('a' + frame); clearTimeout(later); }, 0);"
       "later = setTimeout(function() { log.push('b' + frame); }, 0);",
       3, "a1"},
      {"an interval that clears itself fires once",
       "var i = setInterval(function() { log.push('i' + frame); clearInterval(i); }, 0);", 3, "i1"},
      {"clearInterval clears a timeout",
       "clearInterval(setTimeout(function() { log.push('a' + frame); }, 0));", 2, ""},
      {"clearTimeout with a number clears nothing",
       "setTimeout(function() { log.push('a' + frame); }, 0); clearTimeout(1); clearTimeout({});", 1, "a1"},
      {"a string of code schedules nothing and answers undefined",
       "log.push(String(setTimeout(\"log.push('code')\", 0)));", 2, "undefined"},
      {"a negative, NaN or infinite delay does not break the countdown",
       "setTimeout(function() { log.push('a' + frame); }, -50);"
       "setTimeout(function() { log.push('b' + frame); }, NaN);"
       "setTimeout(function() { log.push('c' + frame); }, Infinity);",
       3, "a1,b1"},
      {"an interval keeps its place among timers set after it",
       "setInterval(function() { log.push('i' + frame); }, 16);"
       "setTimeout(function() { log.push('a' + frame); }, 17);"
       "setTimeout(function() { log.push('b' + frame); }, 0);",
       2, "i1,a1,b1,i2"},
      {"an interval cleared by a timer of an earlier tick stops",
       "var i = setInterval(function() { log.push('i' + frame); }, 16);"
       "setTimeout(function() { log.push('c' + frame); clearInterval(i); }, 30);",
       4, "i1,i2,c2"},
      {"a timer cleared inside its own callback and set again fires once more",
       "var t = setTimeout(function() { log.push('a' + frame); clearTimeout(t);"
       "  t = setTimeout(function() { log.push('b' + frame); }, 0); }, 0);",
       3, "a1,b2"},
      {"a timer that throws does not stop the others",
       "setTimeout(function() { throw new Error('boom'); }, 0);"
       "setInterval(function() { log.push('b' + frame); }, 0);",
       2, "b1,b2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new context for each row drops the timers still pending from the last one and sets the
    // tick number back to 0.
    rebuild();
    // Catches the error logged by the row whose callback throws.
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    eval(row.script);
    ticks(row.ticks);
    EXPECT_EQ(log(), row.expected);
  }
}

// Many timers with mixed delays, half of them cleared: each fires once, in
// the first tick its delay allows, and those of one tick in the order set.
TEST_F(WebKitVirtualTimelineTest, ManyTimersFireByDueTimeThenInTheOrderSet) {
  // The step 7919 shares no factor with 700, so the delays cover 0 to 699 and repeat every 700
  // timers. Timers 1 and 701 both get 219 ms, for example, and must fire in the same tick with 1
  // first. The inner function fixes k for each callback.
  eval("var fired = [], ids = [], delays = [];"
       "for (var k = 0; k < 5000; ++k) {"
       "  var delay = (k * 7919) % 700;"
       "  delays.push(delay);"
       "  ids.push(setTimeout((function(k) { return function() { fired.push([frame, k]); }; })(k), delay));"
       "}"
       "for (var k = 0; k < 5000; k += 2) clearTimeout(ids[k]);");
  // Cleared timers leave the count at once, without waiting for a tick.
  EXPECT_EQ(timeline().getTimerCount(), 2500u);
  // Sixty ticks cover about 1000 ms, well past the longest delay of 699.
  ticks(60);
  EXPECT_EQ(timeline().getTimerCount(), 0u);
  // The pairs of tick and k must rise strictly, which also rules out a timer that fired twice. The
  // sort by delay then checks that a longer delay did not fire in an earlier tick.
  check("assert(fired.length === 2500, 'each uncleared timer fired once: ' + fired.length);"
        "for (var i = 0; i < fired.length; ++i) assert(fired[i][1] % 2 === 1, 'a cleared timer fired');"
        "for (var i = 1; i < fired.length; ++i) {"
        "  var a = fired[i - 1], b = fired[i];"
        "  assert(a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]), 'order at ' + i);"
        "}"
        "var byDelay = fired.slice().sort(function(x, y) { return delays[x[1]] - delays[y[1]]; });"
        "for (var i = 1; i < byDelay.length; ++i)"
        "  assert(byDelay[i - 1][0] <= byDelay[i][0], 'a shorter delay fired in a later tick');");
}

TEST_F(WebKitVirtualTimelineTest, AThrowingTimerIsReportedWithTheTimerTag) {
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  eval("setTimeout(function() { throw new Error('boom'); }, 0);");
  ticks(1);
  EXPECT_TRUE(errors.mentions("boom"));
  // A timeout that throws is still removed, so it does not fire again in the next tick.
  EXPECT_EQ(timeline().getTimerCount(), 0u);
}

TEST_F(WebKitVirtualTimelineTest, AThousandMillisecondIntervalFiresEvery59Or60FramesAt60Hz) {
  eval("setInterval(function() { log.push(frame); }, 1000);");
  // 250 frames last about 4167 ms, which holds the firings near 1000, 2000, 3000 and 4000 ms but
  // not a fifth.
  ticks(250);
  std::vector<int> fired;
  std::stringstream text(log());
  for (std::string item; std::getline(text, item, ',');) fired.push_back(std::stoi(item));
  ASSERT_EQ(fired.size(), 4u) << log();
  // Zero stands for the moment the interval was set, so the first wait is held to the same limits
  // as the later ones.
  int previous = 0;
  for (int frame : fired) {
    EXPECT_GE(frame - previous, 59) << log();
    EXPECT_LE(frame - previous, 60) << log();
    previous = frame;
  }
}

TEST_F(WebKitVirtualTimelineTest, TheFrameIntervalIsClampedTo16To100Milliseconds) {
  struct Row {
    const char* label;
    int64_t step;
    int32_t expected;
  };
  // The rows run in order on one timeline with no rebuild between them. The last depends on the
  // one before: 33.6 ms counts 33 and carries 0.6, and 33.6 + 0.6 = 34.2 counts 34.
  const Row rows[] = {
      {"the first tick counts 17 whatever passed", 3000 * MILLISECOND, 17},
      {"a two-second stall counts 100", 2000 * MILLISECOND, 100},
      {"a 5 ms frame counts 16", 5 * MILLISECOND, 16},
      {"a 33 ms frame counts as measured", 33 * MILLISECOND, 33},
      {"the rest of 33.6 ms is carried: 33, then 34", 33600000, 33},
      {"", 33600000, 34},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    tickAfter(row.step);
    EXPECT_EQ(timeline().getFrameInterval(), row.expected);
  }
}

TEST_F(WebKitVirtualTimelineTest, AStallAdvancesTimersBy100MillisecondsOnly) {
  // 200 - 17 leaves the 183 noted below.
  eval("setTimeout(function() { log.push(frame); }, 200);");
  tickAfter(16 * MILLISECOND);  // 183 left
  tickAfter(2000 * MILLISECOND);  // 83 left, not a burst
  // Had the stall counted in full, the 183 ms left would have run out in this tick.
  EXPECT_EQ(log(), "");
  for (int i = 0; i < 5; ++i) tickAfter(16 * MILLISECOND);  // 67, 51, 35, 19, 3
  // The sixth tick leaves 19, which is above 8, so the timer waits for the seventh, where 3 are
  // left.
  EXPECT_EQ(log(), "7");
}

TEST_F(WebKitVirtualTimelineTest, APausedTimelineDoesNothingAndResumesWithAClampedInterval) {
  eval("setTimeout(function() { log.push('t' + frame); }, 50);"
       "requestAnimationFrame(function() { log.push('f' + frame); });");
  tickAt60Hz();  // the frame runs; 33 left on the timer
  context->pause();
  // A request made during the pause is kept and runs in the first tick after the resume.
  eval("requestAnimationFrame(function() { log.push('g' + frame); });");
  tickAfter(1000 * MILLISECOND);
  tickAfter(1000 * MILLISECOND);
  EXPECT_EQ(log(), "f1");
  // The interval of the first tick is still there, so the paused ticks did not measure anything.
  EXPECT_EQ(timeline().getFrameInterval(), 17);
  // Pausing twice does not nest: the single resume below is enough.
  context->pause();
  context->resume();
  // This is tick 4, as the test's counter went on through the pause. 2016 ms have passed since the
  // last live tick and count as 100, which uses up the timer's remaining 33.
  tickAfter(16 * MILLISECOND);
  EXPECT_EQ(timeline().getFrameInterval(), 100);
  EXPECT_EQ(log(), "f1,g4,t4");
}

TEST_F(WebKitVirtualTimelineTest, AnimationFramesRunOnceInIdOrderWithThePerformanceClock) {
  check(R"(
    var ids = [];
    ids.push(requestAnimationFrame(function(t) { log.push('a' + frame + (t === performance.now())); }));
    ids.push(webkitRequestAnimationFrame(function(t) {
      log.push('b' + frame + (t === performance.now()));
      requestAnimationFrame(function() { log.push('again' + frame); });
    }));
    ids.push(requestAnimationFrame(function(t) { log.push('c' + frame); stamp = t; }));
    assert(ids.join() === '1,2,3', 'ids count from 1: ' + ids.join());
    assert(requestAnimationFrame() === undefined, 'no callback, no frame');
  )");
  // Passes before the first tick, so the frame's timestamp has to include time in which no tick
  // ran.
  now += 250 * MILLISECOND;
  ticks(3);
  // The callback requested from inside a frame runs in the next tick, not in the one that is under
  // way. The timestamp equals performance.now() exactly because the injected clock stands still
  // during a tick.
  EXPECT_EQ(log(), "a1true,b1true,c1,again2");
  // The page clock started with the window: 250 ms and the first tick's step.
  const double stamp = JSValueToNumber(ctx, eval("stamp"), nullptr);
  // The timestamp uses the real step of 16.667 ms and not the 17 that timers count for the first
  // tick.
  EXPECT_NEAR(stamp, 250.0 + 1000.0 / 60.0, 0.001);
}

TEST_F(WebKitVirtualTimelineTest, CancellingTakesOnlyFramesThatHaveNotRun) {
  check(R"(
    var ran = requestAnimationFrame(function() { log.push('ran' + frame); });
  )");
  // Lets the first request run, so that its id is already spent when it is cancelled below.
  ticks(1);
  check(R"(
    var kept = requestAnimationFrame(function() { log.push('kept' + frame); });
    cancelAnimationFrame(ran);
    var dropped = requestAnimationFrame(function() { log.push('dropped' + frame); });
    webkitCancelAnimationFrame(dropped);
    var first = requestAnimationFrame(function() { log.push('first' + frame); cancelAnimationFrame(second); });
    var second = requestAnimationFrame(function() { log.push('second' + frame); });
    cancelAnimationFrame('not an id');
    cancelAnimationFrame(NaN);
  )");
  ticks(2);
  // `first` cancels `second` from within the same tick, so the timeline must look at cancellations
  // while it is running the frames, not just before.
  EXPECT_EQ(log(), "ran1,kept2,first2");
  EXPECT_EQ(timeline().getAnimationFrameCount(), 0u);
}

TEST_F(WebKitVirtualTimelineTest, IdsStartAgainAt1AfterTheContextIsMadeAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first context" : "context made again");
    EXPECT_EQ(evalText("requestAnimationFrame(function() {}) + ',' + requestAnimationFrame(function() {})"), "1,2");
    int32_t id = 0;
    // Timers have their own count: the id is 1 although two animation frames have already taken 1
    // and 2.
    EXPECT_TRUE(js::core::JSTimer::idOf(ctx, eval("setTimeout(function() { log.push('old'); }, 0)"), id));
    EXPECT_EQ(id, 1);
    // The copied pointer keeps the ended context's timeline alive, so that its counts can still be
    // read after the rebuild.
    const js::SPWebKitVirtualTimeline old = context->getVirtualTimeline();
    rebuild();
    EXPECT_NE(context->getVirtualTimeline(), old);
    // The ended context's timeline let go of everything.
    EXPECT_EQ(old->getTimerCount() + old->getAnimationFrameCount(), 0u);
    ticks(1);
    EXPECT_EQ(log(), "");
  }
}

TEST_F(WebKitVirtualTimelineTest, ATimerWhoseHandleWasCollectedStillFires) {
  // The handle returned by setInterval is discarded, so the callback must be kept alive by the
  // timeline and not by the handle.
  eval("(function() { setInterval(function() { log.push(frame); }, 0); })();");
  JSGarbageCollect(ctx);
  ticks(2);
  EXPECT_EQ(log(), "1,2");
}

TEST_F(WebKitVirtualTimelineTest, OneDeferredCallRunsPerTickFirstInFirstOut) {
  std::vector<std::string> calls;
  timeline().addDeferredCall([&]() { calls.push_back("first"); });
  timeline().addDeferredCall([&]() { throw std::runtime_error("broken"); });
  timeline().addDeferredCall([&]() { calls.push_back("third"); });
  // The interval shows which ticks got as far as the timers.
  eval("setInterval(function() { log.push(frame); }, 0);");
  tickAt60Hz();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  // The exception ends the frame; the call is gone and does not come back.
  EXPECT_THROW(tickAt60Hz(), std::runtime_error);
  tickAt60Hz();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(timeline().getDeferredCallCount(), 0u);
  // Tick 2 is absent because deferred calls run before the timers and the exception left the tick
  // first.
  EXPECT_EQ(log(), "1,3");
}

TEST_F(WebKitVirtualTimelineTest, ClearDropsEverythingPending) {
  timeline().addDeferredCall([]() { ADD_FAILURE() << "a dropped deferred call ran"; });
  eval("setInterval(function() { log.push('t'); }, 0); requestAnimationFrame(function() { log.push('f'); });");
  // Called before any tick, so all three kinds of pending work are still queued when they are
  // dropped.
  timeline().clear();
  ticks(2);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

// The Event class: defaults, initEvent and initMouseEvent, and the values
// read from events made by the node's dispatch.
#include <gtest/gtest.h>

#include <sys/time.h>

#include "NodeFixture.h"

namespace tarvo {
namespace testing {
namespace {

// Scripts build events with makeEvent and read the members back, as text through evalText or by
// assertions inside check. One test covers a fresh event, one the init functions with differing
// argument counts, one the calls and the assignment that must not throw. Variables declared by one
// evaluated script stay global, which the init rows use to share a view object.
class JSEventTest : public NodeFixture {};

TEST_F(JSEventTest, ANewEventHasTheDefaults) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // The division by 1000 is done on integers, so the time is cut to whole milliseconds: 1 s and
  // 2999 us give 1002.
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_usec / 1000;
  check(R"(
    var e = makeEvent();
    assert(e.type === '' && e.bubbles === true && e.cancelable === true, 'type and flags');
    assert(e.pageX === 0 && e.clientY === 0 && e.identifier === 0 && e.mirethScaled === false, 'numbers');
    assert(e.touches.length === 0 && e.changedTouches.length === 0 && e.targetTouches.length === 0, 'touch lists');
    assert(e.altKey === false && e.shiftKey === false && e.metaKey === false, 'keys');
    assert(e.target === null && e.currentTarget === null, 'no target');
    assert(typeof e.cancelBubble === 'function', 'cancelBubble is a function');
    assert(Object.prototype.toString.call(e) === '[object Event]', 'class');
    assert(typeof Event === 'undefined', 'no constructor');
  )");
  const double stamp = std::stod(evalText("makeEvent().timeStamp"));
  EXPECT_NEAR(stamp, nowMs, 5000.0);
}

TEST_F(JSEventTest, InitFunctionsFollowTheirArgumentCounts) {
  struct Row {
    const char* label;
    const char* call;
    const char* expected;  // type, bubbles, cancelable, target marker, detail, pageX, screenY
  };
  // initMouseEvent takes effect from 12 arguments on. With a null view it still sets the type and
  // flags but leaves target, detail and coordinates alone. The sixth argument reads back as pageX
  // and the seventh as screenY; there the string '12' gives 0 while true gives 1.
  const Row rows[] = {
      {"initEvent with a type only", "e.initEvent('a')", "a,true,true,,,0,0"},
      {"initEvent with all three", "e.initEvent('b', 0, '')", "b,false,false,,,0,0"},
      {"initEvent without arguments", "e.initEvent()", ",true,true,,,0,0"},
      {"initMouseEvent with 11 arguments", "e.initMouseEvent('m', false, false, view, 1, 2, 3, 0, 0, false, false)",
       ",true,true,,,0,0"},
      {"initMouseEvent with a null view", "e.initMouseEvent('m', false, 0, null, 1, 2, 3, 0, 0, false, false, false)",
       "m,false,false,,,0,0"},
      {"initMouseEvent with the global object", "e.initMouseEvent('m', 1, 1, window, 'd', 5, 6, 0, 0, 0, 0, 0)",
       "m,true,true,global,d,5,6"},
      {"initMouseEvent with a numeric string", "e.initMouseEvent('m', 1, 1, view, 1, '12', true, 0, 0, 0, 0, 0)",
       "m,true,true,view,1,0,1"},
  };
  eval("var view = { marker: 'view' }; window.marker = 'global';");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // join writes null and undefined as empty fields, hence the bare commas in the expected texts.
    EXPECT_EQ(evalText(std::string("var e = makeEvent(); ") + row.call +
                       "; [e.type, e.bubbles, e.cancelable, e.target && e.target.marker, e.detail, e.pageX,"
                       " e.screenY].join()"),
              row.expected);
  }
}

TEST_F(JSEventTest, StopPropagationAndCancelBubble) {
  check(R"(
    var e = makeEvent();
    e.cancelBubble = 5;
    e.preventDefault();
    assert(e.stopPropagation() === undefined, 'stopPropagation returns undefined');
    var lists = [e.touches, e.touches];
    assert(lists[0] !== lists[1], 'each read is a new array');
  )");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

// console, screen and performance as a page sees them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "linux/TestApplication.h"
#include "linux/framework/LinuxSystemInfo.h"
#include "tarvo/js/core/JSConsole.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSUtilities;

// Runs short page scripts and compares what they print or return with what the native side was
// given. Console output is caught by a LogCaptureScope, which has to be open before the script
// runs. Screen sizes come from a system info object installed through the process-wide application
// instance, which the test clears again at its end. Times come partly from the page's own
// performance object and partly from objects built on timers whose clocks the test moves by hand.
class JSConsoleScreenPerformanceTest : public JSContextTest {};

// Every row makes a single console call and expects a single message, with the arguments joined by
// one space.
TEST_F(JSConsoleScreenPerformanceTest, ConsoleJoinsItsArgumentsAtEachLevel) {
  struct Row {
    const char* label;
    const char* call;
    int level;
    std::string expected;
  };
  // In the NUL row the script receives the escape \0 and builds a real NUL, which would end a C
  // string early; the expected text has byte 1 in its place. In the last row forEach passes the
  // element, its index and the array, so warn prints three values: the top-level string is bare,
  // while the one inside the array is quoted.
  const Row rows[] = {
      {"log joins with spaces", "console.log('score', 42, true)", VREK_LOG_LEVEL_INFO, "score 42 true"},
      {"info is log", "console.info({})", VREK_LOG_LEVEL_INFO, "{}"},
      {"no arguments", "console.log()", VREK_LOG_LEVEL_INFO, ""},
      {"NUL becomes byte 1", "console.warn('a\\0b', 'c')", VREK_LOG_LEVEL_WARNING, std::string("a\1b c")},
      {"debug", "console.debug(undefined, null)", VREK_LOG_LEVEL_DEBUG, "undefined null"},
      {"error", "console.error('bad')", VREK_LOG_LEVEL_ERROR, "bad"},
      // Pages hand the functions round unbound.
      {"without a receiver", "var log = console.log; log('free')", VREK_LOG_LEVEL_INFO, "free"},
      {"with another receiver", "['passed'].forEach(console.warn, {})", VREK_LOG_LEVEL_WARNING,
       "passed 0 [ \"passed\" ]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Opened anew for each row, so the count below covers that row's call alone.
    LogCaptureScope capture(row.level);
    EXPECT_EQ(evalText(row.call), "undefined");
    // Stops the test when nothing was captured, since the next line reads the first message.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], row.expected);
  }
}

// Objects print as readable text, bounded in depth and size, never as
// "[object Object]" or a conversion error.
TEST_F(JSConsoleScreenPerformanceTest, ConsolePrintsValuesAsReadableText) {
  struct Row {
    const char* label;
    const char* call;
    std::string expected;
  };
  // Nesting is printed for three levels. In the depth row the outer object, a and b are opened,
  // and the value of c on the fourth level becomes [Object]; likewise e is opened and its element
  // becomes [Array]. A getter that throws is reported in place of its value, and the rest of the
  // call still prints.
  const Row rows[] = {
      {"object and array", "console.log('level', {name: 'first', tiles: [1, 'two', null], 'a key': undefined})",
       "level { name: \"first\", tiles: [ 1, \"two\", null ], \"a key\": undefined }"},
      {"empty ones", "console.log({}, [])", "{} []"},
      {"cycle", "var o = {n: 1}; o.self = o; o.list = [o]; console.log(o)",
       "{ n: 1, self: [Circular], list: [ [Circular] ] }"},
      {"depth", "console.log({a: {b: {c: {d: 1}}, e: [[[[]]]]}})", "{ a: { b: { c: [Object] }, e: [ [Array] ] } }"},
      {"functions", "function named() {} console.log(named, [function() {}], class Ship {})",
       "[Function named] [ [Function (anonymous)] ] [Function Ship]"},
      {"symbols", "console.log(Symbol('id'), {s: Symbol()})", "Symbol(id) { s: Symbol() }"},
      {"class instance", "class Vec { constructor() { this.x = 1; } } console.log(new Vec())", "Vec { x: 1 }"},
      {"nested error", "console.log({e: new RangeError('far')})", "{ e: [RangeError: far] }"},
      {"throwing getter", "console.log({get g() { throw new Error('no'); }})", "{ g: [Thrown: Error: no] }"},
      {"quoted strings", "console.log(['a\"b\\n'])", "[ \"a\\\"b\\n\" ]"},
      {"long array", "console.log(new Array(150).fill(0))",
       "[ " + [] {
         // Builds the hundred zeros that are printed: 150 elements less 100 shown leaves the "50
         // more" at the end. The first zero takes no comma.
         std::string zeros;
         for (int i = 0; i < 100; ++i) zeros += i == 0 ? "0" : ", 0";
         return zeros;
       }() + ", ... 50 more ]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope capture(VREK_LOG_LEVEL_INFO);
    EXPECT_EQ(evalText(row.call), "undefined");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], row.expected);
  }
  // An error at the top level prints its text and the engine's stack, a
  // frame a line (the script here has no file to name).
  LogCaptureScope capture(VREK_LOG_LEVEL_ERROR);
  // The error is made inside a function so that its stack has two frames, fail and the global code
  // that called it.
  evalText("function fail() { return new Error('boom'); }\nconsole.error(fail())");
  ASSERT_EQ(capture.messages().size(), 1u);
  const std::string text = capture.messages()[0];
  // rfind with position 0 can match only at the start, so this is a prefix test. The text after
  // the @ is left open, as it depends on how the engine describes the location.
  EXPECT_EQ(text.rfind("Error: boom\n    fail@", 0), 0u) << text;
  EXPECT_NE(text.find("\n    global code@"), std::string::npos) << text;
}

// A node prints in a short form, as browsers' consoles show it: never its
// tree, its document or its listeners.
TEST_F(JSConsoleScreenPerformanceTest, ConsolePrintsNodesInShortForm) {
  struct Row {
    const char* label;
    const char* call;
    std::string expected;
  };
  // The rows share one document and their order matters: the first appends the canvas that the
  // last finds by tag name. The div and the img are never attached, and they print in the same
  // form.
  const Row rows[] = {
      {"element with id and classes",
       "var c = document.createElement('canvas'); c.id = 'screen'; c.className = 'game big';"
       "document.body.appendChild(c); console.log(c)",
       "<canvas id=\"screen\" class=\"game big\">"},
      {"bare element", "console.log(document.createElement('div'))", "<div>"},
      {"the body and the document", "console.log(document.body, document)", "<body> #document"},
      {"inside an object", "console.log({hero: document.createElement('img')})", "{ hero: <img> }"},
      {"a text", "console.log(document.createTextNode('hi'))", "#text \"hi\""},
      {"a list of them", "console.log(document.getElementsByTagName('canvas'))",
       "[ <canvas id=\"screen\" class=\"game big\"> ]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope capture(VREK_LOG_LEVEL_INFO);
    EXPECT_EQ(evalText(row.call), "undefined");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], row.expected);
  }
  // Objects that only share the node's events print their properties.
  LogCaptureScope capture(VREK_LOG_LEVEL_INFO);
  // A request is no node, so it is printed property by property, but the document it refers to
  // still takes the short form.
  evalText("console.log(new XMLHttpRequest())");
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].rfind("{ readyState: 0,", 0), 0u) << capture.messages()[0];
  EXPECT_NE(capture.messages()[0].find("ownerDocument: #document"), std::string::npos) << capture.messages()[0];
}

TEST_F(JSConsoleScreenPerformanceTest, ScreenIsInCSSPixels) {
  auto application = std::make_shared<TestApplication>();
  auto system = std::make_shared<framework::LinuxSystemInfo>();
  // 750 by 1334 device pixels at a ratio of 2 give the page 375 by 667.
  system->setScreenSize(750, 1334, 2);
  application->setSystemInfo(system);
  framework::Application::setInstance(application);
  check(R"(
    assert(screen.width === 375 && screen.availWidth === 375, 'width ' + screen.width);
    assert(screen.height === 667 && screen.availHeight === 667, 'height ' + screen.height);
  )");
  // The installed application shares this object, so the new size reaches the page without another
  // setInstance. 1001 / 2 is reported as 500.5, which shows that the width is not rounded to a
  // whole pixel.
  system->setScreenSize(1001, 100, 2);
  EXPECT_EQ(evalText("screen.width"), "500.5");
  // The instance outlives the fixture, so it is cleared to keep this screen size out of later
  // tests.
  framework::Application::setInstance(framework::SPApplication());
}

// The upper bound of 60000 ms, one minute, rules out a time counted from the epoch. Successive
// readings may be equal, because two calls can fall on the same clock value.
TEST_F(JSConsoleScreenPerformanceTest, NowNeverDecreasesAndStartsSmall) {
  check(R"(
    var first = performance.now();
    assert(first > 0 && first < 60000, 'a small positive number of milliseconds: ' + first);
    var previous = first;
    for (var i = 0; i < 1000; ++i) {
      var next = performance.now();
      assert(next >= previous, 'never decreases');
      previous = next;
    }
  )");
}

TEST_F(JSConsoleScreenPerformanceTest, NowKeepsSubMillisecondsAfterHoursOfPlay) {
  // A 32-bit float holds times after 2^43 ns (about 2.44 h) only in steps
  // of about a millisecond; the page must still see microseconds.
  auto clock = std::make_shared<int64_t>(0);
  // The timer's function and the test share the clock value, so writing to *clock moves the page's
  // time. It stands at 0 while the timer is made, so later readings equal the clock.
  auto timer = std::make_shared<util::Timer>([clock]() { return *clock; });
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "late",
                                     js::core::JSPerformance::JSClass()->makeObjectWithTimer(ctx, timer), false);
  // Three hours are 10,800,000,000,000 ns, beyond both 2^43 and a 32-bit integer, hence the LL
  // operands.
  const int64_t hours = 3LL * 3600 * 1000000000LL;
  *clock = hours + 1000;
  // 1000 ns past three hours is 0.001 ms, so the page must read 10800000.001. The second reading
  // comes 250 microseconds later, a gap that a 32-bit float would lose.
  const std::string first = evalText("late.now()");
  *clock = hours + 251000;
  const std::string second = evalText("late.now()");
  EXPECT_EQ(first, "10800000.001");
  EXPECT_EQ(second, "10800000.251");
  // Two objects count from their own creation.
  auto other = std::make_shared<util::Timer>([clock]() { return *clock; });
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "fresh",
                                     js::core::JSPerformance::JSClass()->makeObjectWithTimer(ctx, other), false);
  *clock += 2000000;
  // This timer was made when the clock already stood past three hours. Only the 2,000,000 ns added
  // since then count, which is 2 ms.
  EXPECT_EQ(evalText("fresh.now()"), "2");
}

// A clock that fails under now() reaches the page as its exception, naming
// the function; the object reads time again once the clock does.
TEST_F(JSConsoleScreenPerformanceTest, AFailingClockBecomesThePagesException) {
  // The flag stays false until the object exists, because the starting time is read from the same
  // clock and a failure there would be thrown into the test instead of the page.
  auto failing = std::make_shared<bool>(false);
  auto timer = std::make_shared<util::Timer>([failing]() -> int64_t {
    if (*failing) throw std::runtime_error("the clock is gone");
    return 0;
  });
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "broken",
                                     js::core::JSPerformance::JSClass()->makeObjectWithTimer(ctx, timer), false);
  *failing = true;
  // The caught value is the function's name, a space and the C++ exception's text. The string
  // 'nothing thrown' becomes the result if now() returns normally, which makes such a failure easy
  // to read.
  EXPECT_EQ(evalText("try { broken.now(); 'nothing thrown' } catch (e) { e }"), "Performance.now the clock is gone");
  *failing = false;
  EXPECT_EQ(evalText("typeof broken.now()"), "number");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

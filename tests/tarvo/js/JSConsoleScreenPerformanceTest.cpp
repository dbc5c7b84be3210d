// console, screen and performance as a page sees them.
#include <gtest/gtest.h>

#include <memory>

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

class JSConsoleScreenPerformanceTest : public JSContextTest {};

TEST_F(JSConsoleScreenPerformanceTest, ConsoleJoinsItsArgumentsAtEachLevel) {
  struct Row {
    const char* label;
    const char* call;
    int level;
    std::string expected;
  };
  const Row rows[] = {
      {"log joins with spaces", "console.log('score', 42, true)", VREK_LOG_LEVEL_INFO, "score 42 true"},
      {"info is log", "console.info({})", VREK_LOG_LEVEL_INFO, "[object Object]"},
      {"no arguments", "console.log()", VREK_LOG_LEVEL_INFO, ""},
      {"NUL becomes byte 1", "console.warn('a\\0b', 'c')", VREK_LOG_LEVEL_WARNING, std::string("a\1b c")},
      {"debug", "console.debug(undefined, null)", VREK_LOG_LEVEL_DEBUG, "undefined null"},
      {"error", "console.error('bad')", VREK_LOG_LEVEL_ERROR, "bad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope capture(row.level);
    EXPECT_EQ(evalText(row.call), "undefined");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], row.expected);
  }
}

TEST_F(JSConsoleScreenPerformanceTest, ScreenIsInCSSPixels) {
  auto application = std::make_shared<TestApplication>();
  auto system = std::make_shared<framework::LinuxSystemInfo>();
  system->setScreenSize(750, 1334, 2);
  application->setSystemInfo(system);
  framework::Application::setInstance(application);
  check(R"(
    assert(screen.width === 375 && screen.availWidth === 375, 'width ' + screen.width);
    assert(screen.height === 667 && screen.availHeight === 667, 'height ' + screen.height);
  )");
  system->setScreenSize(1001, 100, 2);
  EXPECT_EQ(evalText("screen.width"), "500.5");
  framework::Application::setInstance(framework::SPApplication());
}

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
  auto timer = std::make_shared<util::Timer>([clock]() { return *clock; });
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "late",
                                     js::core::JSPerformance::JSClass()->makeObjectWithTimer(ctx, timer), false);
  const int64_t hours = 3LL * 3600 * 1000000000LL;
  *clock = hours + 1000;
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
  EXPECT_EQ(evalText("fresh.now()"), "2");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

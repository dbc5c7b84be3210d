// Page code that re-enters itself through native code (a listener that
// dispatches its own event), and exceptions whose text cannot be read: the
// runtime throws or reports a RangeError and the page goes on; nothing
// overflows the native stack.
#include <gtest/gtest.h>

#include <string>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSUtilities;

class NativeReentryTest : public JSContextTest {};

TEST_F(NativeReentryTest, RecursionThroughNativeCodeEndsInARangeErrorAndThePageGoesOn) {
  struct Row {
    const char* label;
    // Sets `outcome`.
    const char* script;
    const char* expected;
    // Whether the overflow is reported as an uncaught exception.
    bool reported;
  };
  const Row rows[] = {
      {"a listener dispatching a new event of its type, catching",
       "var el = document.createElement('div'), depth = 0, caught = '';"
       "el.addEventListener('x', function() {"
       "  ++depth;"
       "  try { el.dispatchEvent({type: 'x'}); } catch (e) { if (!caught) caught = String(e); }"
       "});"
       "el.dispatchEvent({type: 'x'});"
       "outcome = caught.indexOf('RangeError: Maximum call stack size exceeded') === 0 && depth > 10;",
       "true", false},
      {"a listener dispatching the same event object again",
       "var el = document.createElement('span'), depth = 0;"
       "el.addEventListener('y', function(e) { ++depth; el.dispatchEvent(e); });"
       "el.dispatchEvent({type: 'y'});"
       "outcome = depth > 10;",
       "true", true},
      {"a window listener dispatching on the window",
       "var depth = 0;"
       "window.addEventListener('z', function() { ++depth; window.dispatchEvent({type: 'z'}); });"
       "window.dispatchEvent({type: 'z'});"
       "outcome = depth > 10;",
       "true", true},
      {"notifyEventListeners from its own listener",
       "var el = document.createElement('div'), depth = 0;"
       "el.addEventListener('n', function() { ++depth; el.notifyEventListeners('n'); });"
       "el.notifyEventListeners('n');"
       "outcome = depth > 10;",
       "true", true},
      {"plain recursion that exhausts the script stack inside a listener",
       "var el = document.createElement('div');"
       "function deeper(n) { return deeper(n + 1) + 1; }"
       "el.addEventListener('r', function() { deeper(0); });"
       "el.dispatchEvent({type: 'r'});"
       "outcome = 'went on';",
       "went on", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope log;
    EXPECT_EQ(evalText(std::string("var outcome = 'unset';") + row.script + "; String(outcome)"), row.expected);
    EXPECT_EQ(log.mentions("Maximum call stack size exceeded"), row.reported);
  }
  // The bound leaves room for the ordinary nesting of pages.
  const int bound = JSUtilities::MAX_NATIVE_REENTRY;
  EXPECT_GE(bound, 64);
}

TEST_F(NativeReentryTest, ExceptionsWhoseTextCannotBeReadAreReportedWithoutLooping) {
  struct Row {
    const char* label;
    // The body of a function that answers what the listener throws.
    const char* thrown;
    // Text the report holds.
    const char* reported;
  };
  const Row rows[] = {
      {"toString throws the exception itself", "var bad = { toString: function() { throw bad; } }; return bad",
       "Error"},
      {"toString and the line getter throw it",
       "var evil = { toString: function() { throw evil; } };"
       "Object.defineProperty(evil, 'line', { get: function() { throw evil; } }); return evil",
       "Error"},
      {"an error whose toString throws keeps its name and message",
       "var e = new TypeError('kept message'); e.toString = function() { throw e; }; return e",
       "TypeError: kept message"},
      {"a thrown string", "return 'plain text'", "plain text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope log;
    EXPECT_EQ(evalText(std::string("var el = document.createElement('div');"
                                   "el.addEventListener('t', function() { throw (function() { ") +
                       row.thrown + "; })(); });"
                                    "el.dispatchEvent({type: 't'}); 'went on'"),
              "went on");
    EXPECT_TRUE(log.mentions(row.reported));
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

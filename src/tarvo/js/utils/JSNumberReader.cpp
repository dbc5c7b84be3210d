#include "tarvo/js/utils/JSNumberReader.h"

#include <cmath>
#include <limits>
#include <string>

#include "tarvo/Log.h"

namespace tarvo {
namespace js {
namespace utils {

// Process-wide and fixed after the first check: what the engine's build is.
bool JSNumberReader::enabled = false;

namespace {

// Process-wide and fixed after the first check. 0: not checked yet; 1:
// passed; 2: failed.
int checkState = 0;

bool sameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

JSValueRef evaluate(JSContextRef ctx, const char* script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script);
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
  JSStringRelease(source);
  return exception != nullptr ? nullptr : value;
}

}  // namespace

void JSNumberReader::setEnabled(bool on) { enabled = on && checkState == 1; }

bool JSNumberReader::selfCheck(JSContextRef ctx) {
  if (checkState != 0) return checkState == 1;
  bool passed = sizeof(JSValueRef) == sizeof(uint64_t);
  enabled = passed;
  const double inf = std::numeric_limits<double>::infinity();
  const double table[] = {0.0,         -0.0,        1.0,          -1.0,         42.0,
                          2147483647., -2147483648., 2147483648., -2147483649., 0.5,
                          -0.5,        1e300,       -1e300,       5e-324,       9007199254740992.0,
                          1.7976931348623157e308,   std::nan(""), inf,          -inf};
  for (double expected : table) {
    if (!passed) break;
    JSValueRef value = JSValueMakeNumber(ctx, expected);
    double decoded = 0;
    passed = tryDecode(value, decoded) && sameNumber(decoded, JSValueToNumber(ctx, value, nullptr)) &&
             sameNumber(decoded, expected);
  }
  // Numbers made by scripts (integers stay in their integer form there).
  const char* const scripts[] = {"7", "-7", "0x7fffffff", "-0", "0.1 + 0.2", "1/0", "0/0", "2**53 + 2", "(1<<30)*4"};
  for (const char* script : scripts) {
    if (!passed) break;
    JSValueRef value = evaluate(ctx, script);
    double decoded = 0;
    passed = value != nullptr && tryDecode(value, decoded) && sameNumber(decoded, JSValueToNumber(ctx, value, nullptr));
  }
  // Values that are not numbers must not decode as numbers.
  const char* const others[] = {"undefined", "null", "true", "false", "({})", "'5'", "[1]", "(function(){})"};
  for (const char* script : others) {
    if (!passed) break;
    JSValueRef value = evaluate(ctx, script);
    double decoded = 0;
    passed = value != nullptr && !JSValueIsNumber(ctx, value) && !tryDecode(value, decoded);
  }
  // undefined, made by the API and by scripts, is the one immediate.
  for (JSValueRef value : {JSValueMakeUndefined(ctx), evaluate(ctx, "undefined"), evaluate(ctx, "void 0")}) {
    if (!passed) break;
    passed = value != nullptr && reinterpret_cast<uintptr_t>(value) == UNDEFINED_BITS &&
             JSValueIsUndefined(ctx, value);
  }
  // false and true, made by the API and by scripts, are the two immediates.
  for (bool truth : {false, true}) {
    const uintptr_t bits = truth ? TRUE_BITS : FALSE_BITS;
    for (JSValueRef value : {JSValueMakeBoolean(ctx, truth), evaluate(ctx, truth ? "true" : "false"),
                             evaluate(ctx, truth ? "!0" : "!1")}) {
      if (!passed) break;
      passed = value != nullptr && reinterpret_cast<uintptr_t>(value) == bits && JSValueIsBoolean(ctx, value) &&
               JSValueToBoolean(ctx, value) == truth;
    }
  }
  enabled = passed;
  checkState = passed ? 1 : 2;
  if (!passed) {
    VREK_LOG_WARNING_TAG("JS", "Numbers of this engine are read through the engine's conversion: its encoding is "
                               "not the one the direct reader knows");
  }
  return passed;
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

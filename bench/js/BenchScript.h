// Running a script in a benchmark's page: its value, or null when it threw
// (benchmarks run known scripts; a throw shows as a wrong result).
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tarvo {
namespace bench {

inline JSValueRef evaluate(JSContextRef ctx, const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, nullptr);
  JSStringRelease(source);
  return value;
}

}  // namespace bench
}  // namespace tarvo

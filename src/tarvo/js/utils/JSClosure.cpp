/*
 * Compiles a script body into a function and calls it once, passing on whichever error came first,
 * from the compiling or from the call.
 */
#include "tarvo/js/utils/JSClosure.h"

#include <vector>

namespace tarvo {
namespace js {
namespace utils {

// With names {"a"}, values {2} and body "return a + 1;", the answer is the number 3. An answer of
// undefined is still a non-null value, so null means failure alone.
JSValueRef callNewFunction(JSContextRef ctx, const char* const names[], const JSValueRef values[], size_t count,
                           const std::string& body, JSValueRef* exception) {
  std::vector<JSStringRef> parameterNames(count);
  for (size_t i = 0; i < count; ++i) parameterNames[i] = JSStringCreateWithUTF8CString(names[i]);
  JSStringRef bodyText = JSStringCreateWithUTF8CString(body.c_str());
  JSValueRef thrown = nullptr;
  JSObjectRef function = JSObjectMakeFunction(ctx, nullptr, static_cast<unsigned>(count),
                                              count > 0 ? parameterNames.data() : nullptr, bodyText, nullptr, 0,
                                              &thrown);
  JSStringRelease(bodyText);
  // The names and the body text are released on both the success and the failure path, before the
  // call, which needs only the function.
  for (JSStringRef name : parameterNames) JSStringRelease(name);
  JSValueRef result = nullptr;
  // A body that does not parse sets thrown, and the call is skipped.
  if (function != nullptr && thrown == nullptr) {
    result = JSObjectCallAsFunction(ctx, function, nullptr, count, values, &thrown);
  }
  if (thrown != nullptr || result == nullptr) {
    if (exception != nullptr) *exception = thrown;
    return nullptr;
  }
  return result;
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

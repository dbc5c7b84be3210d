#include "tarvo/js/utils/JSBinding.h"

#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace utils {

void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* text) {
  if (exception == nullptr) return;
  JSStringRef string = JSStringCreateWithUTF8CString(text);
  *exception = JSValueMakeString(ctx, string);
  JSStringRelease(string);
}

void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* name, const std::exception& error) {
  if (exception == nullptr) return;
  *exception = JSUtilities::StringToJSValue(ctx, std::string(name) + " " + error.what());
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

/*
 * Carries errors from native code to the page's exception slot. A plain failure becomes a string
 * value, while a page value travels inside a ScriptException, which protects it from the collector
 * until the entry that catches it copies the value out.
 */
#include "tarvo/js/utils/JSBinding.h"

#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace utils {

void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* text) {
  if (exception == nullptr) return;
  JSStringRef string = JSStringCreateWithUTF8CString(text);
  *exception = JSValueMakeString(ctx, string);
  // The value has its own hold on the text, so the reference from JSStringCreateWithUTF8CString
  // must be given back here.
  JSStringRelease(string);
}

ScriptException::ScriptException(JSContextRef ctx, JSValueRef value) : ctx(ctx), thrown(value) {
  if (thrown != nullptr) JSValueProtect(ctx, thrown);
}

// Protection is counted: a copy adds its own count and its destructor takes one away, so the value
// stays protected until the last copy is gone.
ScriptException::ScriptException(const ScriptException& other) : ctx(other.ctx), thrown(other.thrown) {
  if (thrown != nullptr) JSValueProtect(ctx, thrown);
}

ScriptException::~ScriptException() {
  if (thrown != nullptr) JSValueUnprotect(ctx, thrown);
}

void raiseScriptException(JSValueRef* exception, const ScriptException& thrown) {
  if (exception != nullptr) *exception = thrown.value();
}

void throwTypeError(JSContextRef ctx, const std::string& message) {
  JSValueRef argument = JSUtilities::StringToJSValue(ctx, message);
  JSObjectRef constructor =
      JSUtilities::GetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "TypeError");
  JSValueRef error = nullptr;
  if (constructor != nullptr && JSObjectIsConstructor(ctx, constructor)) {
    // The constructor is looked up on the global object at each call, so a script may have
    // replaced it. If it throws, the null exception argument drops that error and the result is
    // null, which leads to the string below.
    error = JSObjectCallAsConstructor(ctx, constructor, 1, &argument, nullptr);
  }
  if (error == nullptr) error = JSUtilities::StringToJSValue(ctx, "TypeError: " + message);
  throw ScriptException(ctx, error);
}

void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* name, const std::exception& error) {
  if (exception == nullptr) return;
  *exception = JSUtilities::StringToJSValue(ctx, std::string(name) + " " + error.what());
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

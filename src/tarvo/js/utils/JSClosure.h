// Private closures of the bindings: a function made of parameter names and
// a script body, called once with native values (native functions, arrays
// of the engine's) for its parameters. What the body makes closes over
// those values and over what it read when it ran; a binding runs it before
// any script of the page, so nothing the page replaces later reaches it.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <string>

namespace tarvo {
namespace js {
namespace utils {

// Makes a function of the count parameter names and the body (a
// strict-mode directive, if any, at the body's start) and calls it once
// with values, one for each name, and no `this`: what it answers, or null
// with *exception (when the caller takes one) set to what the making or the
// call threw.
JSValueRef callNewFunction(JSContextRef ctx, const char* const names[], const JSValueRef values[], size_t count,
                           const std::string& body, JSValueRef* exception);

}  // namespace utils
}  // namespace js
}  // namespace tarvo

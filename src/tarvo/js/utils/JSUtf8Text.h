// JavaScript strings from UTF-8 text of a known length, for text that comes
// from the network: a NUL character is kept rather than ending the string,
// and a byte sequence that is not UTF-8 becomes U+FFFD.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tarvo {
namespace js {
namespace utils {

JSValueRef Utf8TextToJSValue(JSContextRef ctx, const std::string& text);

}  // namespace utils
}  // namespace js
}  // namespace tarvo

// Text between the page's strings (UTF-16 code units) and native strings.
//
// Native text made from page strings is WTF-8: UTF-8 in which a code unit
// that is half of no surrogate pair (a lone surrogate) is written as the
// three bytes UTF-8 gives its code point (ED A0 80 to ED BF BF). A string
// without lone surrogates gives plain UTF-8, and converting the bytes back
// gives exactly the code units the page had, NUL included.
//
// Text from the network is UTF-8 of a known length: a NUL character is kept
// rather than ending the string, and a byte sequence that is not UTF-8
// (surrogate code points included) becomes U+FFFD.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <string>

namespace tarvo {
namespace js {
namespace utils {

JSValueRef Utf8TextToJSValue(JSContextRef ctx, const std::string& text);

// Replaces out with the WTF-8 text of string (empty for null); out's
// capacity is reused.
void JSStringToWtf8(JSStringRef string, std::string& out);
// A new engine string (the caller releases it) of WTF-8 text; bytes that
// are neither UTF-8 nor a surrogate's three bytes become U+FFFD.
JSStringRef Wtf8ToJSString(const char* bytes, size_t size);
JSValueRef Wtf8TextToJSValue(JSContextRef ctx, const std::string& text);

}  // namespace utils
}  // namespace js
}  // namespace tarvo

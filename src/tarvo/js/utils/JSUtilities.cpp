/*
 * Moves values between page JavaScript and native code: property access, text, numbers, colours,
 * CSS pieces, whole object trees, calls into page functions and the reporting of what those throw.
 * Text conversions come in three kinds: one raises the page's exception as ScriptException, one
 * prints it, and one stays silent for use while an error is being reported. Calls go through
 * CallJSFunction, which limits nesting and time and hands uncaught exceptions to PrintException.
 * The nesting counters and the dispatch flag are shared by the whole process, while the colour and
 * font caches belong to the page's realm.
 */
#include "tarvo/js/utils/JSUtilities.h"


#include <boost/regex.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>

#include "tarvo/Array.h"
#include "tarvo/ColorCache.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSFunctionWrapper.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/JSTypedArrayWrapper.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/ScriptTimeLimit.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtf8Text.h"
#include "tarvo/js/utils/JSValueWrapper.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/util/CacheMap.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace utils {

namespace {

// An engine string of text, released when it goes.
class ScopedJSString {
 public:
  explicit ScopedJSString(const std::string& text) : string(JSStringCreateWithUTF8CString(text.c_str())) {}
  ~ScopedJSString() { JSStringRelease(string); }
  ScopedJSString(const ScopedJSString&) = delete;
  ScopedJSString& operator=(const ScopedJSString&) = delete;
  JSStringRef get() const { return string; }

 private:
  JSStringRef string;
};

// Only reinterprets the pointer, without asking the engine, so the value must already be known to
// be an object; its callers test with JSValueIsObject or IsArray first.
JSObjectRef asObject(JSValueRef value) { return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value)); }

// Process-wide by nature, the next three: they follow the main thread's
// call stack, whichever page runs on it.
// True while the window's "error" event is being dispatched.
bool dispatchingErrorEvent = false;

// Native calls into page JavaScript in progress (main thread only).
int nativeReentryDepth = 0;
// PrintException calls in progress: reading an exception may run page code
// that throws again.
int printDepth = 0;

// The fixed message describeError gives when reports are nested too deep to read another value.
const char* const STACK_EXHAUSTED = "RangeError: Maximum call stack size exceeded.";

// The text of value without reporting anything: a conversion that throws
// (a toString that throws, an exhausted stack) answers fallback.
bool readQuietly(JSContextRef ctx, JSValueRef value, std::string& out) {
  // On every false answer out keeps what it held. quietText puts its fallback there, and
  // describeError goes on to read name and message instead.
  if (value == nullptr) return false;
  JSValueRef thrown = nullptr;
  JSStringRef string = JSValueToStringCopy(ctx, value, &thrown);
  if (thrown != nullptr || string == nullptr) {
    if (string != nullptr) JSStringRelease(string);
    return false;
  }
  out = JSUtilities::JSStringToString(string);
  JSStringRelease(string);
  return true;
}

// The text of value as an engine string the caller releases, or null when
// value is missing. A conversion that throws (a toString that throws) raises
// the page's exception itself as a ScriptException, which the binding's
// entry hands back to the page: the call throws it, as in a browser, and
// goes no further.
JSStringRef copyText(JSContextRef ctx, JSValueRef value) {
  // A missing value is told apart from an empty text: null here, an empty engine string there.
  // ValueToString makes "" of both, while ValueToColor takes null as no colour.
  if (value == nullptr) return nullptr;
  JSValueRef exception = nullptr;
  JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
  if (exception == nullptr) return string;
  if (string != nullptr) JSStringRelease(string);
  throw ScriptException(ctx, exception);
}

// The text of value for a reader that cannot throw (a property the runtime
// reads for itself): a conversion that throws is printed and gives "".
std::string printedText(JSContextRef ctx, JSValueRef value) {
  JSValueRef exception = nullptr;
  JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
  if (exception != nullptr) {
    if (string != nullptr) JSStringRelease(string);
    // The last argument, raise, is false: the failure is logged, but the window gets no "error"
    // event for a property that the runtime read for its own use.
    JSUtilities::PrintException(ctx, exception, "Convert value to string", std::string(), false);
    return std::string();
  }
  if (string == nullptr) return std::string();
  std::string text = JSUtilities::JSStringToString(string);
  JSStringRelease(string);
  return text;
}

std::string quietText(JSContextRef ctx, JSValueRef value, const std::string& fallback) {
  std::string text;
  return readQuietly(ctx, value, text) ? text : fallback;
}

}  // namespace

std::string JSUtilities::ValueToStringQuietly(JSContextRef ctx, JSValueRef value, const std::string& fallback) {
  return quietText(ctx, value, fallback);
}

namespace {

// A property's text without reporting anything; fallback when it is
// missing, undefined or cannot be read.
std::string quietProperty(JSContextRef ctx, JSObjectRef object, const char* name, const std::string& fallback) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef thrown = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, key, &thrown);
  JSStringRelease(key);
  // Only undefined counts as missing. A property that holds null goes on to the conversion and
  // gives the text "null".
  if (thrown != nullptr || value == nullptr || JSValueIsUndefined(ctx, value)) return fallback;
  return quietText(ctx, value, fallback);
}

// Counts one native call into page JavaScript while it lasts.
class NativeReentry {
 public:
  // Tied to a scope, so the count also drops when the call is left by a native exception; a count
  // that stayed up would bring later calls to the limit too early.
  NativeReentry() { ++nativeReentryDepth; }
  ~NativeReentry() { --nativeReentryDepth; }
  NativeReentry(const NativeReentry&) = delete;
  NativeReentry& operator=(const NativeReentry&) = delete;
};

}  // namespace

JSValueRef JSUtilities::StringToJSValue(JSContextRef ctx, const std::string& text) {
  // Plain ASCII goes the engine's own way (it keeps such strings in one
  // byte a character); other text, NUL included, is decoded as WTF-8.
  bool plain = true;
  // NUL must leave the plain road because the engine string there is made from a C string, which
  // ends at the first NUL. The two tests together find bytes from 0x80 up whether char is signed
  // or not.
  for (const char c : text) {
    if (c <= 0 || static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    ScopedJSString string(text);
    return JSValueMakeString(ctx, string.get());
  }
  return Wtf8TextToJSValue(ctx, text);
}

std::string JSUtilities::JSStringToString(JSStringRef string) {
  std::string text;
  JSStringToWtf8(string, text);
  return text;
}

// Nothing is coerced: the string "12" or an object gives defaultValue, so no valueOf or toString
// of the page runs here. The null exception pointer is enough because a primitive number converts
// without throwing.
double JSUtilities::ValueToNumberSlow(JSContextRef ctx, JSValueRef value, double defaultValue) {
  if (value == nullptr) return defaultValue;
  if (JSValueIsNumber(ctx, value)) return JSValueToNumber(ctx, value, nullptr);
  if (JSValueIsBoolean(ctx, value) && JSValueToBoolean(ctx, value)) return 1;
  return defaultValue;
}

// A missing value gives "". A toString that throws leaves this method as a ScriptException, so
// callers that hold engine objects at that moment must release them on that way out too.
std::string JSUtilities::ValueToString(JSContextRef ctx, JSValueRef value) {
  JSStringRef string = copyText(ctx, value);
  if (string == nullptr) return std::string();
  std::string text = JSStringToString(string);
  JSStringRelease(string);
  return text;
}

bool JSUtilities::ValueToStringInto(JSContextRef ctx, JSValueRef value, std::string& out) {
  // Cleared before the conversion, so that out is empty, not stale, both for a missing value and
  // when copyText throws.
  out.clear();
  JSStringRef string = copyText(ctx, value);
  if (string == nullptr) return true;
  // Within the capacity out has kept, resize makes no allocation.
  JSStringToWtf8(string, out);
  JSStringRelease(string);
  return true;
}

// Primitives are wrapped, so a string gives a String object. The engine refuses null and undefined
// with an exception, which is printed here and answered with null.
JSObjectRef JSUtilities::ValueToObject(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr) return nullptr;
  JSValueRef exception = nullptr;
  JSObjectRef object = JSValueToObject(ctx, value, &exception);
  if (exception != nullptr) {
    PrintException(ctx, exception, "Convert value to object", std::string(), false);
    return nullptr;
  }
  return object;
}

bool JSUtilities::HasProperty(JSContextRef ctx, JSObjectRef object, const std::string& name) {
  ScopedJSString string(name);
  return JSObjectHasProperty(ctx, object, string.get());
}

// Null means that the read threw and was printed. A property that does not exist is no failure and
// gives the engine's undefined, so callers have to test for both.
JSValueRef JSUtilities::GetPropertyAsJSValue(JSContextRef ctx, JSObjectRef object, const std::string& name) {
  ScopedJSString string(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, string.get(), &exception);
  if (exception != nullptr) {
    PrintException(ctx, exception, "Get " + name + " property as JSValue from object", std::string(), false);
    return nullptr;
  }
  return value;
}

namespace {

// The property's value, or null after an exception printed under tag.
JSValueRef readProperty(JSContextRef ctx, JSObjectRef object, const std::string& name, const std::string& tag) {
  ScopedJSString string(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, string.get(), &exception);
  if (exception != nullptr) {
    JSUtilities::PrintException(ctx, exception, tag, std::string(), false);
    return nullptr;
  }
  // The typed getters lean on this answer: a null has already been reported, so they return their
  // own fallback without another message.
  return value;
}

// Reads array[index] into element; false, with the exception printed, when
// the read throws.
bool readElement(JSContextRef ctx, JSObjectRef array, int32_t index, JSValueRef& element) {
  JSValueRef exception = nullptr;
  // element is assigned even when the read throws, so its content counts only after a true answer.
  // convertValue sets it back to null for that reason, and JSArrayToVector leaves it unused.
  element = JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(index), &exception);
  if (exception != nullptr) {
    JSUtilities::PrintException(ctx, exception, "Get " + std::to_string(index) + " index from JSArray", std::string(),
                                false);
    return false;
  }
  return true;
}

bool writeProperty(JSContextRef ctx, JSObjectRef object, const std::string& name, JSValueRef value, bool readOnly,
                   const std::string& tag) {
  // The value arrives already converted, so an exception caught here comes from the write itself,
  // for example from a setter that throws.
  ScopedJSString string(name);
  JSValueRef exception = nullptr;
  JSObjectSetProperty(ctx, object, string.get(), value,
                      readOnly ? kJSPropertyAttributeReadOnly : kJSPropertyAttributeNone, &exception);
  if (exception != nullptr) {
    JSUtilities::PrintException(ctx, exception, tag, std::string(), false);
    return false;
  }
  return true;
}

}  // namespace

std::string JSUtilities::GetPropertyAsString(JSContextRef ctx, JSObjectRef object, const std::string& name) {
  JSValueRef value = readProperty(ctx, object, name, "Get " + name + " property as string from object");
  // A missing property reads as undefined, and its text is "undefined". The empty string comes
  // from a read or a conversion that threw. GetPropertyAsStringWithDefault is the variant that
  // replaces undefined.
  return value != nullptr ? printedText(ctx, value) : std::string();
}

std::string JSUtilities::GetPropertyAsStringWithDefault(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                                        const std::string& defaultValue) {
  JSValueRef value = readProperty(ctx, object, name, "Get " + name + " property as string from object");
  // The default stands for undefined alone. A read that throws gives "" after the report, and a
  // property holding null gives the text "null".
  if (value == nullptr) return std::string();
  if (JSValueIsUndefined(ctx, value)) return defaultValue;
  return printedText(ctx, value);
}

bool JSUtilities::GetPropertyAsBool(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                    bool defaultValue) {
  JSValueRef value = readProperty(ctx, object, name, "Get " + name + " property as bool from object");
  // The property must be a real boolean: 1, "true" or an object gives the default, not its truth
  // value.
  if (value == nullptr || !JSValueIsBoolean(ctx, value)) return defaultValue;
  return JSValueToBoolean(ctx, value);
}

int32_t JSUtilities::GetPropertyAsInt32(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                        int32_t defaultValue) {
  JSValueRef value = readProperty(ctx, object, name, "Get " + name + " property as int32_t from object");
  // Tested by type before converting, so the string "5" gives the default instead of 5.
  if (value == nullptr || !JSValueIsNumber(ctx, value)) return defaultValue;
  const double number = ValueToNumber(ctx, value, defaultValue);
  // Truncated toward zero; out of range and NaN cannot be held by 32 bits
  // and give the default.
  if (!(number > -2147483649.0 && number < 2147483648.0)) return defaultValue;
  // The open bounds let in fractions that truncate into range: 2147483647.9 gives 2147483647 and
  // -2147483648.9 gives -2147483648. A number outside them must not reach this cast, whose result
  // would be undefined.
  return static_cast<int32_t>(number);
}

double JSUtilities::GetPropertyAsDouble(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                        double defaultValue) {
  JSValueRef value = readProperty(ctx, object, name, "Get " + name + " property as double from object");
  // Checks the type only. There is no range test as in the int32 getter, so a caller that needs a
  // finite number has to test for it.
  if (value == nullptr || !JSValueIsNumber(ctx, value)) return defaultValue;
  return ValueToNumber(ctx, value, defaultValue);
}

JSObjectRef JSUtilities::GetPropertyAsJSObject(JSContextRef ctx, JSObjectRef object, const std::string& name) {
  const std::string tag = "Get " + name + " property as JSObject from object";
  JSValueRef value = readProperty(ctx, object, name, tag);
  // Undefined and null are ordinary answers for an optional property and stay unreported. Without
  // this test JSValueToObject would throw on them and each absent property would be logged as an
  // exception.
  if (value == nullptr || JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value)) return nullptr;
  JSValueRef exception = nullptr;
  JSObjectRef result = JSValueToObject(ctx, value, &exception);
  if (exception != nullptr) {
    PrintException(ctx, exception, tag, std::string(), false);
    return nullptr;
  }
  return result;
}

bool JSUtilities::SetPropertyAsString(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                      const std::string& value, bool readOnly) {
  return writeProperty(ctx, object, name, StringToJSValue(ctx, value), readOnly,
                       "Set " + name + " property as string from object");
}

bool JSUtilities::SetPropertyAsBool(JSContextRef ctx, JSObjectRef object, const std::string& name, bool value,
                                    bool readOnly) {
  return writeProperty(ctx, object, name, JSValueMakeBoolean(ctx, value), readOnly,
                       "Set " + name + " property as bool from object");
}

bool JSUtilities::SetPropertyAsJSObject(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                        JSObjectRef value, bool readOnly) {
  return writeProperty(ctx, object, name, value, readOnly, "Set " + name + " property as JSObject from object");
}

bool JSUtilities::SetPropertyAsJSValue(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                       JSValueRef value, bool readOnly) {
  return writeProperty(ctx, object, name, value, readOnly, "Set " + name + " property as JSValue from object");
}

void JSUtilities::JSArrayToVector(JSContextRef ctx, JSObjectRef array, std::vector<JSValueRef>& out) {
  // A length that is missing, no number, or above 2147483647 reads as 0, and nothing is copied.
  // Elements are appended to out, which is not cleared first.
  const int32_t length = GetPropertyAsInt32(ctx, array, "length", 0);
  // A sparse array may claim billions of elements it does not hold: the
  // copy stops at the array-copy limit.
  const uint64_t most = net::LoadLimits::maxArrayCopyBytes() / sizeof(JSValueRef);
  for (int32_t i = 0; i < length && static_cast<uint64_t>(i) < most; ++i) {
    // An element whose read throws is left out.
    JSValueRef element = nullptr;
    // Later elements move up when one is left out: if index 1 of three throws, out receives the
    // elements 0 and 2 next to each other. A caller that needs the page's indices cannot rely on
    // positions in out.
    if (readElement(ctx, array, i, element)) out.push_back(element);
  }
}

JSObjectRef JSUtilities::CreateJSArrayFromVector(JSContextRef ctx, const std::vector<JSValueRef>& values) {
  JSValueRef exception = nullptr;
  // With no values the count is 0 and the pointer null, which the engine takes as an empty array.
  JSObjectRef array = JSObjectMakeArray(ctx, values.size(), values.empty() ? nullptr : values.data(), &exception);
  if (exception != nullptr) {
    PrintException(ctx, exception, "Create JS Array From Vector", std::string(), false);
    return nullptr;
  }
  return array;
}

JSObjectRef JSUtilities::CreateJSArrayFromStrings(JSContextRef ctx, const std::vector<std::string>& values) {
  std::vector<JSValueRef> converted;
  converted.reserve(values.size());
  for (const std::string& value : values) converted.push_back(StringToJSValue(ctx, value));
  return CreateJSArrayFromVector(ctx, converted);
}

// Judges by the source text of the value's constructor rather than by identity, so an array made
// in another global context is recognised too. Reading the constructor and its text can run page
// code; whatever that throws is dropped and the answer is false.
bool JSUtilities::IsArray(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObject(ctx, value)) return false;
  ScopedJSString name("constructor");
  JSValueRef exception = nullptr;
  JSValueRef constructor = JSObjectGetProperty(ctx, asObject(value), name.get(), &exception);
  if (exception != nullptr || constructor == nullptr) return false;
  JSStringRef text = JSValueToStringCopy(ctx, constructor, &exception);
  if (exception != nullptr || text == nullptr) {
    if (text != nullptr) JSStringRelease(text);
    return false;
  }
  // The built-in constructor reads "function Array() { [native code] }", and the part before the
  // brace holds "Array". The search is for a substring, so Float32Array passes as well. A brace
  // that does not fall within the first 63 bytes gives false, which keeps long constructor sources
  // out of the search.
  const std::string source = JSStringToString(text).substr(0, 63);
  JSStringRelease(text);
  const size_t brace = source.find('{');
  if (brace == std::string::npos) return false;
  return source.substr(0, brace).find("Array") != std::string::npos;
}

size_t JSUtilities::StringToAsciiInto(JSStringRef string, char* buffer, size_t size) {
  // The count the engine returns includes the closing NUL: "red" gives 4, hence a length of 3.
  // SIZE_MAX is the answer for text that is not ASCII or did not fit.
  const size_t written = JSStringGetUTF8CString(string, buffer, size);
  const size_t length = written > 0 ? written - 1 : 0;
  // Each code unit makes at least one byte; the engine stops early at a
  // lone surrogate, so fewer bytes than units means the text is not whole.
  if (length != JSStringGetLength(string)) return SIZE_MAX;
  // Equal counts do not prove ASCII. "éé" read into a buffer of three bytes stores one é, two
  // bytes for two code units, and only this loop turns it away.
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(buffer[i]) >= 0x80) return SIZE_MAX;
  }
  return length;
}

namespace {

// The longest colour text read without a buffer on the heap.
constexpr size_t MAX_INLINE_COLOR_TEXT = 96;

}  // namespace

bool JSUtilities::ValueToColor(JSContextRef ctx, JSValueRef value, Color4<unsigned char>& color) {
  ColorCache& cache = PageRealm::of(ctx).state<ColorCache>();
  uint32_t packed = 0;
  // A colour whose text cannot be made is no colour (the style setters
  // keep the one in force).
  JSStringRef string = nullptr;
  // Unlike ValueToString, this method keeps the page's exception to itself. The catch is for
  // ScriptException alone; other native exceptions pass through.
  try {
    string = copyText(ctx, value);
  } catch (const ScriptException&) {
    return false;
  }
  if (string == nullptr) return false;
  // An ASCII text of a colour's length is read into a buffer on the stack:
  // reading its code units instead would make the engine copy them into a
  // new buffer on every call, and styles are set many times a frame. Other
  // texts take the general road.
  const size_t length = JSStringGetLength(string);
  // A UTF-16 code unit makes at most three bytes of UTF-8, and one more byte holds the closing
  // NUL, so a text within the limit always fits.
  char buffer[MAX_INLINE_COLOR_TEXT * 3 + 1];
  bool parses;
  // StringToAsciiInto answers the length itself or SIZE_MAX, so this comparison is the ASCII test.
  // The string is released on both branches, and only after its text has been copied out.
  if (length <= MAX_INLINE_COLOR_TEXT && StringToAsciiInto(string, buffer, sizeof buffer) == length) {
    JSStringRelease(string);
    parses = cache.parse(std::string_view(buffer, length), packed);
  } else {
    // A scratch for the text of one call on the main thread: its contents
    // never outlive the call, so it carries nothing from one page to another.
    static std::string text;
    JSStringToWtf8(string, text);
    JSStringRelease(string);
    parses = cache.parse(text, packed);
  }
  // color is written only after a successful parse, so on false the caller still has its former
  // value. TextToColor keeps the same rule.
  if (!parses) return false;
  color.setRGBA(packed);
  return true;
}

bool JSUtilities::TextToColor(JSContextRef ctx, std::string_view text, Color4<unsigned char>& color) {
  uint32_t packed = 0;
  // Uses the same page cache as ValueToColor, for text that is already native and needs no engine
  // string.
  if (!PageRealm::of(ctx).state<ColorCache>().parse(text, packed)) return false;
  color.setRGBA(packed);
  return true;
}

// Maps property names to values: "color: red ; width:10px" gives color as "red" and width as
// "10px". When a property is declared twice the later one replaces the earlier. Text that matches
// no declaration is skipped by the search.
std::map<std::string, std::string> JSUtilities::ParseCSSDeclarations(const std::string& text) {
  static const boost::regex declaration("([\\w\\-]+)\\s*:\\s*([^;]+)\\s*;?");
  std::map<std::string, std::string> result;
  try {
    for (boost::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
      std::string value = (*it)[2].str();
      // The pattern's value part runs up to the semicolon and takes the blanks before it along:
      // "red " is cut to "red" here.
      const size_t last = value.find_last_not_of(" \t");
      if (last != std::string::npos) value.erase(last + 1);
      result[(*it)[1].str()] = value;
    }
  } catch (const std::runtime_error& e) {
    // The expression engine gives up on text it would take too long over.
    VREK_LOG_WARNING_TAG("JS", "CSS declarations not parsed to the end: %s", e.what());
  }
  // What was stored before the expression engine gave up is still returned, so a long text may
  // give only its first declarations.
  return result;
}

namespace {

// The length of the decimal number at the start of text (sign, digits,
// fraction, exponent); 0 when there is none. Only this grammar is read, so
// "inf", "nan" and hexadecimal forms are no numbers.
size_t numberLength(const char* text) {
  // The text must end in NUL, which stops each scan below. "1.5e3px" gives 5, "+.5" gives 3, and
  // "." or "px" gives 0.
  size_t at = 0;
  if (text[at] == '+' || text[at] == '-') ++at;
  size_t digits = 0;
  while (text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (text[at] == '.') {
    size_t fraction = at + 1;
    size_t fractionDigits = 0;
    while (text[fraction] >= '0' && text[fraction] <= '9') ++fraction, ++fractionDigits;
    // A point followed by digits is taken with them, even when no digit stands before it. A point
    // with digits only before it is taken as well, so "5." has length 2; a point alone is left,
    // and the digit count stays 0.
    if (fractionDigits > 0) {
      at = fraction;
      digits += fractionDigits;
    } else if (digits > 0) {
      at = fraction;
    }
  }
  if (digits == 0) return 0;
  if (text[at] == 'e' || text[at] == 'E') {
    size_t exponent = at + 1;
    if (text[exponent] == '+' || text[exponent] == '-') ++exponent;
    size_t exponentDigits = 0;
    while (text[exponent] >= '0' && text[exponent] <= '9') ++exponent, ++exponentDigits;
    // The exponent counts only when it has digits. In "2em" the e is followed by m, so the length
    // stays 1 and the number is 2.
    if (exponentDigits > 0) at = exponent;
  }
  return at;
}

// The leading number of text as a finite float; 0 without one.
float leadingNumber(const std::string& text) {
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r' || *start == '\f' || *start == '\v') {
    ++start;
  }
  const size_t length = numberLength(start);
  if (length == 0) return 0;
  // Only the measured piece goes to strtod, which by itself would also read "0x10" as 16 or accept
  // "inf". Here "0x10" is measured as "0" and gives 0.
  const float number = static_cast<float>(std::strtod(std::string(start, length).c_str(), nullptr));
  // A number too large for a float, such as 1e39, becomes 0, so that no infinity gets into lengths
  // and matrices.
  return std::isfinite(number) ? number : 0;
}

// The pointer leads into the map's own entry, so it is valid only while style lives and the entry
// is kept. Null means absent, which callers tell apart from an empty value.
const std::string* styleValue(const std::map<std::string, std::string>& style, const char* name) {
  auto entry = style.find(name);
  return entry != style.end() ? &entry->second : nullptr;
}

// One origin token against the box's length: left and top 0, right and
// bottom the whole length, a percentage of it, else its number.
float originOffset(const std::string& token, float length) {
  if (token == "left" || token == "top") return 0;
  if (token == "right" || token == "bottom") return length;
  // With a box length of 200, "25%" gives 25 / 100 * 200 = 50.
  if (!token.empty() && token.back() == '%') return leadingNumber(token) / 100.0f * length;
  return leadingNumber(token);
}

}  // namespace

float JSUtilities::ParseCSSLength(const std::string& text, float reference) {
  const float number = leadingNumber(text);
  // Without a percent sign the unit is ignored: "12px" gives 12 whatever the reference. "50%" of a
  // reference of 200 gives 100. The result is tested again because the product can overflow
  // although both factors are finite.
  if (text.find('%') == std::string::npos) return number;
  const float share = number * reference / 100.0f;
  return std::isfinite(share) ? share : 0;
}

SPTransformationMatrix JSUtilities::ParseCSSTransform(const std::map<std::string, std::string>& style,
                                                      const Dimension2D& size) {
  // The four expressions cut the text in stages: whole calls, then the name and argument list of
  // each, then single arguments, then the tokens of the origin. Being static, they are compiled
  // once, on first use.
  static const boost::regex call("([\\w\\-]+\\([\\s\\w\\-,.]*\\))\\s*;?");
  static const boost::regex nameAndArguments("\\s*([\\w\\-]+)\\(([^\\(]*)\\)");
  static const boost::regex argument("\\s*([\\w\\-.]+)\\s*,?");
  static const boost::regex originToken("\\s*([\\w%]+)");

  const std::string* transform = styleValue(style, "transform");
  if (transform == nullptr) transform = styleValue(style, "-webkit-transform");
  // A null result means that there is nothing to apply, and callers have to test for it. The
  // prefixed property is consulted only when the plain one is absent; a plain one that is empty
  // does not fall back to it.
  if (transform == nullptr || transform->empty()) return SPTransformationMatrix();
  const std::string* origin = styleValue(style, "transform-origin");
  if (origin == nullptr) origin = styleValue(style, "-webkit-transform-origin");

  struct Call {
    std::string name;
    std::vector<float> arguments;
  };
  std::vector<Call> calls;
  // The origin defaults to the middle of the box: (100, 50) for a box of 200 by 100.
  Point2D pivot(size.width * 0.5f, size.height * 0.5f);
  try {
    for (boost::sregex_iterator it(transform->begin(), transform->end(), call), end; it != end; ++it) {
      const std::string text = (*it)[1].str();
      boost::smatch parts;
      if (!boost::regex_search(text, parts, nameAndArguments)) continue;
      Call found;
      found.name = parts[1].str();
      const std::string list = parts[2].str();
      // The end iterator of the outer loop serves here too, since a default-made iterator marks
      // the end for any sequence.
      for (boost::sregex_iterator arg(list.begin(), list.end(), argument); arg != end; ++arg) {
        found.arguments.push_back(leadingNumber((*arg)[1].str()));
      }
      calls.push_back(found);
    }
    if (origin != nullptr) {
      std::vector<std::string> tokens;
      for (boost::sregex_iterator it(origin->begin(), origin->end(), originToken), end;
           it != end && tokens.size() < 2; ++it) {
        tokens.push_back((*it)[1].str());
      }
      // Each token replaces its own axis only, so with a single token y stays at the middle of the
      // box.
      if (tokens.size() > 0) pivot.x = originOffset(tokens[0], size.width);
      if (tokens.size() > 1) pivot.y = originOffset(tokens[1], size.height);
    }
  } catch (const std::runtime_error& e) {
    VREK_LOG_WARNING_TAG("JS", "CSS transform not parsed: %s", e.what());
    // The calls collected so far are dropped: part of a transform would put the element in a place
    // that no style asked for, whereas part of a declaration list is still usable.
    return SPTransformationMatrix();
  }
  if (calls.empty()) return SPTransformationMatrix();

  SPTransformationMatrix matrix = std::make_shared<TransformationMatrix>();
  // The pivot's translation opens the sequence and its inverse closes it, with the calls between
  // them in the order written. For scale(2) on a box of 200 by 100 the steps are translate(100,
  // 50), scale(2, 2), translate(-100, -50).
  matrix->translate(pivot.x, pivot.y);
  for (const Call& c : calls) {
    const std::vector<float>& a = c.arguments;
    // The argument count is tested before the arguments are read. A call with another name or with
    // too few arguments adds nothing to the matrix.
    if (c.name == "scale" && !a.empty()) {
      matrix->scale(a[0], a.size() > 1 ? a[1] : a[0]);
    } else if (c.name == "translate" && a.size() >= 2) {
      matrix->translate(a[0], a[1]);
    } else if (c.name == "translateX" && !a.empty()) {
      matrix->translate(a[0], 0);
    } else if (c.name == "translateY" && !a.empty()) {
      matrix->translate(0, a[0]);
    }
  }
  matrix->translate(-pivot.x, -pivot.y);
  return matrix;
}

namespace {

// The page's parsed CSS fonts, the latest 50.
struct FontCache {
  util::CacheMap<std::string, SPFont> fonts{50};
};

}  // namespace

SPFont JSUtilities::GetCachedFont(JSContextRef ctx, const std::string& css) {
  util::CacheMap<std::string, SPFont>& cache = PageRealm::of(ctx).state<FontCache>().fonts;
  SPFont font;
  if (cache.find(css, font)) return font;
  font = Font::parseFont(css, SPFont());
  // Only fonts that parsed are kept. A text that gives no font is parsed again on each call and
  // takes no place from a good entry.
  if (font) cache.add(css, font);
  return font;
}

namespace {

// The parts of a thrown or rejected value a report shows: its string
// conversion, an Error's stack, and the place the engine gave it.
PageErrors::UncaughtError describeError(JSContextRef ctx, JSValueRef value, const std::string& tag,
                                           const std::string& file, std::string* sourceFileOut,
                                           std::string* lineOut) {
  PageErrors::UncaughtError error;
  std::string line;
  std::string sourceFile = file;
  // Reading the value runs no reporting of its own: a toString or a getter
  // that throws, or a stack too exhausted to run either, gives a fixed text
  // instead of another report (which would read its value in turn, without
  // end).
  ++printDepth;
  // Depth grows when reading a value runs page code that leads to another report before the first
  // is done. The first two levels still read their value; the third uses the fixed text and so
  // ends the chain.
  if (printDepth > 2) {
    error.message = STACK_EXHAUSTED;
  } else if (JSValueIsSymbol(ctx, value)) {
    // Symbols need their own branch because the engine's string conversion throws on them.
    error.message = JSUtilities::SymbolToString(ctx, value);
  } else if (!JSValueIsObject(ctx, value)) {
    error.message = quietText(ctx, value, "(a value that cannot be made a string)");
  } else {
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    line = quietProperty(ctx, object, "line", std::string());
    // Errors of this engine name their script in "sourceURL".
    sourceFile = quietProperty(ctx, object, "sourceURL", file);
    error.stack = quietProperty(ctx, object, "stack", std::string());
    if (!readQuietly(ctx, object, error.message)) {
      // Its toString threw or could not run: its own name and message,
      // read as plain properties.
      const std::string name = quietProperty(ctx, object, "name", "Error");
      const std::string text = quietProperty(ctx, object, "message", std::string());
      // A name of "TypeError" with the message "bad input" gives "TypeError: bad input"; without a
      // message the name stands alone.
      error.message = text.empty() ? name : name + ": " + text;
    }
  }
  --printDepth;
  std::string location;
  if (!line.empty()) location += "Line: " + line;
  if (!sourceFile.empty()) location += " File: '" + sourceFile + "'";
  if (!tag.empty()) location += " Tag: '" + tag + "'";
  if (!location.empty()) location = " (" + location + ")";
  error.location = location;
  if (sourceFileOut != nullptr) *sourceFileOut = sourceFile;
  if (lineOut != nullptr) *lineOut = line;
  return error;
}

}  // namespace

// Reports a thrown value in steps: describe it, fill errorOut, log it, and with raise also tell
// the page's window. Callers that handle a failure themselves pass raise as false, which ends the
// work after the log line.
void JSUtilities::PrintException(JSContextRef ctx, JSValueRef exception, const std::string& tag,
                                 const std::string& file, bool raise, SPError* errorOut) {
  if (exception == nullptr) return;
  std::string sourceFile;
  std::string line;
  PageErrors::UncaughtError error = describeError(ctx, exception, tag, file, &sourceFile, &line);
  const std::string& message = error.message;
  const std::string& location = error.location;
  if (errorOut != nullptr) *errorOut = Error::New(message + location);
  // A null context stands for two cases, raise being false and a context without a page runtime.
  // Both skip the page's error record as well as the window event.
  PageRuntime* context = raise ? PageRuntime::of(ctx) : nullptr;
  // Raised exceptions are the ones no script caught, an error listener's
  // own included. A host that reports them itself leaves the log's line to
  // its listeners and to debugging.
  if (context != nullptr && context->getErrors().noteUncaughtException(error)) {
    VREK_LOG_DEBUG_TAG("JS", "JavaScript Exception%s: %s", location.c_str(), message.c_str());
  } else {
    VREK_LOG_ERROR_TAG("JS", "JavaScript Exception%s: %s", location.c_str(), message.c_str());
  }
  if (context == nullptr) return;
  // An exception thrown by an "error" listener is logged and recorded like others but not
  // dispatched again; otherwise a listener that always throws would call itself without end.
  if (dispatchingErrorEvent) return;
  dispatchingErrorEvent = true;
  try {
    context->getErrors().dispatchWindowError(ctx, exception, sourceFile, line);
  } catch (...) {
    // The flag is reset on this way out too. If it stayed true, no later exception of any page
    // would reach its window.
    dispatchingErrorEvent = false;
    throw;
  }
  dispatchingErrorEvent = false;
}

// True once the number of calls in progress has reached the limit, so the call about to be made is
// the one refused.
bool JSUtilities::NativeReentryExhausted() { return nativeReentryDepth >= MAX_NATIVE_REENTRY; }

// Tries three forms in turn, so that a value to throw exists even when the page has damaged its
// globals: a RangeError from the page's own constructor, a plain Error, and last the message
// string itself.
JSValueRef JSUtilities::MakeStackOverflowError(JSContextRef ctx) {
  const char* const text = "Maximum call stack size exceeded.";
  JSValueRef message = StringToJSValue(ctx, text);
  JSValueRef thrown = nullptr;
  JSStringRef name = JSStringCreateWithUTF8CString("RangeError");
  JSValueRef constructor = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name, &thrown);
  JSStringRelease(name);
  if (thrown == nullptr && constructor != nullptr && JSValueIsObject(ctx, constructor)) {
    JSObjectRef error = JSObjectCallAsConstructor(ctx, asObject(constructor), 1, &message, &thrown);
    if (thrown == nullptr && error != nullptr) return error;
  }
  // The failed attempt may have left its exception here; it is dropped, since the error being
  // built matters more.
  thrown = nullptr;
  JSObjectRef error = JSObjectMakeError(ctx, 1, &message, &thrown);
  return error != nullptr ? static_cast<JSValueRef>(error) : message;
}

std::string JSUtilities::SymbolToString(JSContextRef ctx, JSValueRef symbol) {
  // Symbols refuse the string conversion; their own toString answers
  // "Symbol(description)".
  JSObjectRef wrapper = JSValueToObject(ctx, symbol, nullptr);
  // Each step that fails gives the same fixed text instead of an exception, because describeError
  // calls this in the middle of a report.
  if (wrapper == nullptr) return "Symbol()";
  JSStringRef name = JSStringCreateWithUTF8CString("toString");
  JSValueRef method = JSObjectGetProperty(ctx, wrapper, name, nullptr);
  JSStringRelease(name);
  if (method == nullptr || !JSValueIsObject(ctx, method)) return "Symbol()";
  JSObjectRef function = JSValueToObject(ctx, method, nullptr);
  if (function == nullptr || !JSObjectIsFunction(ctx, function)) return "Symbol()";
  JSValueRef exception = nullptr;
  // Called directly and not through CallJSFunction, which would report an exception and so start a
  // new report within the one being made.
  JSValueRef text = JSObjectCallAsFunction(ctx, function, wrapper, 0, nullptr, &exception);
  if (exception != nullptr || text == nullptr || !JSValueIsString(ctx, text)) return "Symbol()";
  // The result was just found to be a string, so this conversion runs no page code and has nothing
  // to throw for the page.
  return ValueToString(ctx, text);
}

void JSUtilities::ReportUnhandledRejection(JSContextRef ctx, JSValueRef reason) {
  PageErrors::UncaughtError error = describeError(ctx, reason, std::string(), std::string(), nullptr, nullptr);
  // Set before the error is handed on, so that whoever receives it can tell a rejection from a
  // thrown exception.
  error.kind = PageErrors::UncaughtError::REJECTION;
  PageRuntime* context = PageRuntime::of(ctx);
  // Logs by the same rule as PrintException, debug level when the host takes the report and error
  // level otherwise, but dispatches no window "error" event.
  if (context != nullptr && context->getErrors().noteUncaughtException(error)) {
    VREK_LOG_DEBUG_TAG("JS", "Unhandled promise rejection%s: %s", error.location.c_str(), error.message.c_str());
  } else {
    VREK_LOG_ERROR_TAG("JS", "Unhandled promise rejection%s: %s", error.location.c_str(), error.message.c_str());
  }
}

// Null means that the call did not finish: refused, thrown or ended for its time. A function that
// returns nothing gives the engine's undefined, which is not null. Exceptions have been reported
// by then, so callers need not do it again.
JSValueRef JSUtilities::CallJSFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                       size_t argumentCount, const JSValueRef arguments[], const std::string& tag) {
  try {
    if (NativeReentryExhausted()) {
      // The refusal is reported like an exception of the page, with raise set, but the function
      // itself is never entered.
      PrintException(ctx, MakeStackOverflowError(ctx), tag, std::string(), true);
      return nullptr;
    }
    // Lives until the try block is left, so page code run by the report below, such as an "error"
    // listener, is counted as nested in this call.
    const NativeReentry reentry;
    PageRuntime* page = PageRuntime::of(ctx);
    ScriptTimeLimit* limit = page != nullptr ? &page->getScriptTimeLimit() : nullptr;
    // Must be made before the call and still exist when endedCurrentEntry is asked below, because
    // that question concerns this entry. limit is null when the context has no page runtime.
    const ScriptTimeLimit::Entry entry(limit, tag);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(ctx, function, thisObject, argumentCount, arguments, &exception);
    // A script ended for its time was reported as such.
    if (exception != nullptr && limit != nullptr && limit->endedCurrentEntry()) return nullptr;
    if (exception != nullptr) {
      PrintException(ctx, exception, tag, std::string(), true);
      return nullptr;
    }
    return result;
  } catch (const std::exception& e) {
    // Native exceptions end here, including one rethrown by PrintException after a failed event
    // dispatch. Callers get null and no exception.
    VREK_LOG_ERROR_TAG("JS", "Native Exception calling JSFunction. Cause: %s Tag: %s", e.what(), tag.c_str());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception calling JSFunction. Cause: Unknown Tag: %s", tag.c_str());
  }
  return nullptr;
}

namespace {

const char* const DEAD_FUNCTION = "Ignored call to a dead JS Function Object";

SPObject callProtectedFunction(const SPJSProtectedObject& function, const std::vector<SPObject>& arguments) {
  // The function's own page's global context.
  JSGlobalContextRef ctx = function->getContext();
  // Tested before any engine call: once the function's page is gone, neither its context nor the
  // function object may be used.
  if (!function->isAlive() || ctx == nullptr) {
    VREK_LOG_ERROR_TAG("JS", "%s", DEAD_FUNCTION);
    return SPObject();
  }
  std::vector<JSValueRef> values;
  values.reserve(arguments.size());
  for (const SPObject& argument : arguments) values.push_back(JSUtilities::SPObjectToJSValue(ctx, argument));
  // The null this object makes the engine use the global object as this.
  JSValueRef result = JSUtilities::CallJSFunction(ctx, function->getObject(), nullptr, values.size(),
                                                  values.empty() ? nullptr : values.data(), "SPFunction");
  // A call that failed gave null, which converts to an empty SPObject. Native callers therefore
  // cannot tell a failed call from a function that returned null or undefined.
  return JSUtilities::JSValueToSPObject(ctx, result);
}

SPFunction functionOfJSFunction(JSContextRef ctx, JSObjectRef jsFunction) {
  SPJSProtectedObject protectedFunction = std::make_shared<JSProtectedObject>(ctx, jsFunction);
  protectedFunction->registerContextDestroy();
  // Both wrappers capture the same protected object, so it lives as long as either of them, even
  // after functionOfJSFunction has returned.
  SyncFunctionWrapper sync = [protectedFunction](const std::vector<SPObject>& arguments) {
    return callProtectedFunction(protectedFunction, arguments);
  };
  AsyncFunctionWrapper async = [protectedFunction](const std::vector<SPObject>& arguments,
                                                   const FunctionCallback& callback) {
    if (!protectedFunction->isAlive()) {
      // Without a callback nobody waits for an answer, so a dead function is passed over without a
      // log line.
      if (!callback) return;
      VREK_LOG_ERROR_TAG("JS", "%s", DEAD_FUNCTION);
      callback(SPObject(), Error::New("JS function object is dead: the context was destroyed"));
      return;
    }
    // The page function runs right here, before the wrapper returns; only the delivery of its
    // result is put off. A call that threw still gives the callback an empty result with an empty
    // error.
    SPObject result = callProtectedFunction(protectedFunction, arguments);
    if (!callback) return;
    framework::SPApplication application = framework::Application::getInstance();
    util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
    if (!scheduler) {
      // With no application or scheduler there is nothing to defer to, so the callback runs at
      // once, inside this call.
      callback(result, SPError());
      return;
    }
    scheduler->scheduleFunctionCallAfterDelay([callback, result]() { callback(result, SPError()); }, 0);
  };
  return std::make_shared<Function>(sync, async);
}

}  // namespace

JSValueRef JSUtilities::SPObjectToJSValue(JSContextRef ctx, const SPObject& object) {
  if (!object) return JSValueMakeNull(ctx);
  Object* raw = object.get();
  // The tests run in order and the first match wins, so a type that derives from another tested
  // type has to stand before it.
  if (auto* boolean = dynamic_cast<Boolean*>(raw)) return JSValueMakeBoolean(ctx, boolean->boolValue());
  if (auto* number = dynamic_cast<Number*>(raw)) return JSValueMakeNumber(ctx, number->doubleValue());
  if (auto* string = dynamic_cast<String*>(raw)) return StringToJSValue(ctx, string->toString());
  if (auto* array = dynamic_cast<Array*>(raw)) {
    std::vector<JSValueRef> values;
    values.reserve(array->size());
    for (const SPObject& element : *array) values.push_back(SPObjectToJSValue(ctx, element));
    return CreateJSArrayFromVector(ctx, values);
  }
  if (auto* dictionary = dynamic_cast<Dictionary*>(raw)) {
    JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
    for (const auto& entry : *dictionary) {
      // A member that cannot be set is printed and left out; the rest of the dictionary is still
      // copied.
      SetPropertyAsJSValue(ctx, result, entry.first, SPObjectToJSValue(ctx, entry.second), false);
    }
    return result;
  }
  if (auto* typedArray = dynamic_cast<JSTypedArrayWrapper<float>*>(raw)) {
    JSValueRef value = typedArray->getJSValue();
    if (value == nullptr) VREK_THROW(IllegalStateException, "Illegal typed array in SyncJSFloat32VectorWrapper");
    return value;
  }
  if (auto* wrapper = dynamic_cast<JSValueWrapper*>(raw)) return wrapper->getValue();
  // A shared pointer is cast here instead of the raw one, because makeObject is given the function
  // itself and not a copy of a value.
  if (auto function = std::dynamic_pointer_cast<Function>(object)) {
    return core::JSFunctionWrapper::JSClass()->makeObject(ctx, function);
  }
  if (auto* error = dynamic_cast<Error*>(raw)) {
    // A native Error becomes a plain object with message and code, so instanceof Error is false
    // for it in the page.
    JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
    SetPropertyAsString(ctx, result, "message", error->getMessage(), false);
    SetPropertyAsJSValue(ctx, result, "code", JSValueMakeNumber(ctx, error->getCode()), false);
    return result;
  }
  // A native type that is not listed gives undefined, whereas an empty pointer gives null.
  return JSValueMakeUndefined(ctx);
}

namespace {

// What one conversion of a page value has seen: the objects on the way down
// to the current one, and how many values it has made.
struct ValueConversion {
  // Holds ancestors only, not everything visited. In [a, a] the object a is converted twice and
  // accepted; an object that is a member of itself is found here and refused.
  std::vector<JSObjectRef> enclosing;
  // Never goes down, so an object reached by several paths counts each time. This bounds
  // structures that are small in the page but grow large when every shared part is copied.
  uint64_t values = 0;
};

SPObject convertValue(JSContextRef ctx, JSValueRef value, ValueConversion& conversion);

// Enters object for its members; IllegalArgumentException when it encloses
// itself or lies too deep.
class EnclosingObject {
 public:
  EnclosingObject(ValueConversion& conversion, JSObjectRef object) : conversion(conversion) {
    for (JSObjectRef enclosing : conversion.enclosing) {
      if (enclosing == object) throw IllegalArgumentException("The value holds itself.");
    }
    // Both checks come before the push. When the constructor throws, the destructor does not run,
    // and the list is still as it was.
    if (conversion.enclosing.size() >= JSUtilities::MAX_VALUE_DEPTH) {
      throw IllegalArgumentException("The value is nested deeper than " +
                                     std::to_string(JSUtilities::MAX_VALUE_DEPTH) + " levels.");
    }
    conversion.enclosing.push_back(object);
  }
  ~EnclosingObject() { conversion.enclosing.pop_back(); }
  EnclosingObject(const EnclosingObject&) = delete;
  EnclosingObject& operator=(const EnclosingObject&) = delete;

 private:
  ValueConversion& conversion;
};

SPObject convertValue(JSContextRef ctx, JSValueRef value, ValueConversion& conversion) {
  // Counted before the value is looked at, so nulls and the holes of a sparse array use up the
  // allowance too.
  if (++conversion.values > JSUtilities::MAX_VALUE_COUNT) {
    throw IllegalArgumentException("The value is made of more than " + std::to_string(JSUtilities::MAX_VALUE_COUNT) +
                                   " values.");
  }
  if (value == nullptr || JSValueIsNull(ctx, value) || JSValueIsUndefined(ctx, value)) return SPObject();
  if (JSValueIsString(ctx, value)) return String::New(JSUtilities::ValueToString(ctx, value));
  if (JSValueIsBoolean(ctx, value)) return Number::NewBoolean(JSValueToBoolean(ctx, value));
  if (JSValueIsNumber(ctx, value)) return Number::NewFloat64(JSUtilities::ValueToNumber(ctx, value, 0));
  // Arrays are objects as well, so this test has to come before the general one, or they would
  // become dictionaries keyed by index.
  if (JSUtilities::IsArray(ctx, value)) {
    JSObjectRef array = asObject(value);
    EnclosingObject entered(conversion, array);
    SPArray result = Array::New();
    const int32_t length = JSUtilities::GetPropertyAsInt32(ctx, array, "length", 0);
    const uint64_t most = net::LoadLimits::maxArrayCopyBytes() / sizeof(JSValueRef);
    for (int32_t i = 0; i < length && static_cast<uint64_t>(i) < most; ++i) {
      // An element whose read throws becomes null, so the indices stay.
      JSValueRef element = nullptr;
      if (!readElement(ctx, array, i, element)) element = nullptr;
      result->add(convertValue(ctx, element, conversion));
    }
    return result;
  }
  if (JSValueIsObject(ctx, value)) {
    JSObjectRef object = asObject(value);
    // Functions become callable wrappers and their members are not read, so they need no
    // EnclosingObject.
    if (JSObjectIsFunction(ctx, object)) return functionOfJSFunction(ctx, object);
    EnclosingObject entered(conversion, object);
    SPDictionary result = Dictionary::New();
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
    // Converting a member can throw, for the depth, the count, a cycle or a page exception, and
    // the name list has to be released on that way out as well.
    try {
      const size_t count = JSPropertyNameArrayGetCount(names);
      for (size_t i = 0; i < count; ++i) {
        const std::string name = JSUtilities::JSStringToString(JSPropertyNameArrayGetNameAtIndex(names, i));
        // A getter that throws is printed and gives null, so the key stays in the dictionary with
        // an empty value.
        result->setValue(name, convertValue(ctx, JSUtilities::GetPropertyAsJSValue(ctx, object, name), conversion));
      }
    } catch (...) {
      JSPropertyNameArrayRelease(names);
      throw;
    }
    JSPropertyNameArrayRelease(names);
    return result;
  }
  // Reached by values of none of the kinds above, such as a symbol; they become empty like null.
  return SPObject();
}

}  // namespace

SPObject JSUtilities::JSValueToSPObject(JSContextRef ctx, JSValueRef value) {
  // Made anew for each call, so the limits on depth and count hold for one conversion and nothing
  // is carried over to the next.
  ValueConversion conversion;
  return convertValue(ctx, value, conversion);
}

std::string JSUtilities::ArgToString(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                     size_t index, const std::string& defaultValue) {
  // The default covers only an argument that was not passed. An undefined passed explicitly is
  // converted and gives "undefined".
  return index < argumentCount ? ValueToString(ctx, arguments[index]) : defaultValue;
}

namespace {

void requireArgument(size_t argumentCount, size_t index) {
  // Index 1 with one argument throws. The checking readers call this first, so arguments[index] is
  // never read past the end.
  if (index >= argumentCount) throw IllegalArgumentException("TypeError: Not enough arguments");
}

}  // namespace

bool JSUtilities::ArgToBoolCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                     size_t index) {
  requireArgument(argumentCount, index);
  // No truth conversion is made: 0, "" and undefined are refused just as an object is.
  if (!JSValueIsBoolean(ctx, arguments[index])) {
    throw IllegalArgumentException("Illegal argument: The argument is not a boolean");
  }
  return JSValueToBoolean(ctx, arguments[index]);
}

JSObjectRef JSUtilities::ArgToObjectCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                              size_t index) {
  requireArgument(argumentCount, index);
  // Null is no object for the engine either; it is tested first only to get a message of its own.
  if (JSValueIsNull(ctx, arguments[index])) {
    throw IllegalArgumentException("Illegal argument: The argument is a null object");
  }
  if (!JSValueIsObject(ctx, arguments[index])) {
    throw IllegalArgumentException("Illegal argument: The argument is not an Object");
  }
  return JSValueToObject(ctx, arguments[index], nullptr);
}

std::string JSUtilities::ArgToStringCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                              size_t index) {
  requireArgument(argumentCount, index);
  // Numbers and String objects are refused, not converted, so the conversion below never runs a
  // toString of the page.
  if (!JSValueIsString(ctx, arguments[index])) {
    throw IllegalArgumentException("Illegal argument: The argument is not a string");
  }
  return ValueToString(ctx, arguments[index]);
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

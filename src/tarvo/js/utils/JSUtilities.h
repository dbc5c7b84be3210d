// Value utilities over the engine's public API, shared by every binding.
//
// Strings in and out of the engine, typed property reads and writes, arrays,
// calls into page functions that trap native exceptions, exception reports
// (which also raise the window's "error" event), conversions between engine
// values and framework objects, and the argument helpers of the bindings:
// the loose ones (ArgToNumber and friends: numbers as they are, true 1, any
// other value the default) and the strict ones (ArgTo...CheckType, which
// raise IllegalArgumentException with the texts a binding may hand to the
// page unchanged).
//
// Every engine exception inside an operation is printed and turned into the
// operation's fallback value; none propagates, except that of a string
// conversion (ValueToString and the argument reads built on it), which
// raises it to the binding's entry so that the page's call throws it. Main thread only: the scratch
// buffer of string conversions and the font cache are unguarded.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Error.h"
#include "tarvo/Font.h"
#include "tarvo/Geometry.h"
#include "tarvo/Object.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/js/utils/JSNumberReader.h"

namespace tarvo {
namespace js {
namespace utils {

class JSUtilities {
 public:
  // Strings. Page strings become WTF-8 (JSUtf8Text.h): a lone surrogate
  // is kept, never cut, and converting back gives the page's code units.
  static JSValueRef StringToJSValue(JSContextRef ctx, const std::string& text);
  static std::string JSStringToString(JSStringRef string);

  // A number value as it is, true 1, anything else defaultValue; never asks
  // the engine to convert and never raises. Numbers are read without the
  // engine's lock where JSNumberReader allows it.
  static double ValueToNumber(JSContextRef ctx, JSValueRef value, double defaultValue) {
    double number;
    if (JSNumberReader::tryDecode(value, number)) return number;
    return ValueToNumberSlow(ctx, value, defaultValue);
  }
  // The value's text, as the engine converts it ("" for a missing value). A
  // conversion that throws (a page's toString that throws) raises the
  // page's exception as a ScriptException (JSBinding.h), which the
  // bindings' checked entries hand back to the page: the call throws it and
  // does nothing more. Callers outside an entry, and text for logs, use
  // ValueToStringQuietly.
  static std::string ValueToString(JSContextRef ctx, JSValueRef value);
  // As ValueToString, into out: a caller that keeps out makes no allocation
  // once it has grown. Raises as ValueToString does; answers true.
  static bool ValueToStringInto(JSContextRef ctx, JSValueRef value, std::string& out);
  // The value's text, or fallback when its conversion throws (nothing is
  // reported): for logs and for readers that must not throw.
  static std::string ValueToStringQuietly(JSContextRef ctx, JSValueRef value, const std::string& fallback);
  static JSObjectRef ValueToObject(JSContextRef ctx, JSValueRef value);

  // Properties.
  static bool HasProperty(JSContextRef ctx, JSObjectRef object, const std::string& name);
  static std::string GetPropertyAsString(JSContextRef ctx, JSObjectRef object, const std::string& name);
  static std::string GetPropertyAsStringWithDefault(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                                    const std::string& defaultValue);
  static bool GetPropertyAsBool(JSContextRef ctx, JSObjectRef object, const std::string& name, bool defaultValue);
  static int32_t GetPropertyAsInt32(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                    int32_t defaultValue);
  static double GetPropertyAsDouble(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                    double defaultValue);
  static JSObjectRef GetPropertyAsJSObject(JSContextRef ctx, JSObjectRef object, const std::string& name);
  static JSValueRef GetPropertyAsJSValue(JSContextRef ctx, JSObjectRef object, const std::string& name);
  static bool SetPropertyAsString(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                  const std::string& value, bool readOnly);
  static bool SetPropertyAsBool(JSContextRef ctx, JSObjectRef object, const std::string& name, bool value,
                                bool readOnly);
  static bool SetPropertyAsJSObject(JSContextRef ctx, JSObjectRef object, const std::string& name,
                                    JSObjectRef value, bool readOnly);
  static bool SetPropertyAsJSValue(JSContextRef ctx, JSObjectRef object, const std::string& name, JSValueRef value,
                                   bool readOnly);

  // Arrays.
  static void JSArrayToVector(JSContextRef ctx, JSObjectRef array, std::vector<JSValueRef>& out);
  static JSObjectRef CreateJSArrayFromVector(JSContextRef ctx, const std::vector<JSValueRef>& values);
  static JSObjectRef CreateJSArrayFromStrings(JSContextRef ctx, const std::vector<std::string>& values);
  // True for an object whose constructor's text, before its first "{",
  // names "Array": arrays and every typed array.
  static bool IsArray(JSContextRef ctx, JSValueRef value);

  // CSS.
  // The colour of value's text; false, color unchanged, for text that is no
  // colour. The last texts (up to 64 of at most 47 bytes) keep their parse,
  // so a page that sets the same few colours every frame parses each once;
  // nothing is allocated.
  static bool ValueToColor(JSContextRef ctx, JSValueRef value, Color4<unsigned char>& color);
  // The colour of an ASCII text, through the same cache (that of the page
  // of ctx); false, color unchanged, for text that is no colour.
  static bool TextToColor(JSContextRef ctx, std::string_view text, Color4<unsigned char>& color);
  // The text of string into buffer (size bytes, at least three a code unit
  // and one more), without allocating: its length when every character is
  // ASCII, else SIZE_MAX (buffer's contents then unspecified).
  static size_t StringToAsciiInto(JSStringRef string, char* buffer, size_t size);
  // Pairs of a name, a colon and a value, separated by ";"; trailing blanks
  // and tabs of a value cut, a later name replacing an earlier one, text
  // that is no declaration skipped. Text too complex for the expression
  // engine ends the parse with what was found before it.
  static std::map<std::string, std::string> ParseCSSDeclarations(const std::string& text);
  // The number at the start of a CSS length (leading blanks skipped;
  // optional sign, digits, fraction, exponent): 10px is 10, "auto" 0. With
  // a "%" anywhere in the text the number is a percentage of reference.
  // Numbers that are not finite as floats count as 0.
  static float ParseCSSLength(const std::string& text, float reference);
  // The matrix of the style's "transform" (else "-webkit-transform") about
  // its "transform-origin" (else "-webkit-transform-origin"; half of size
  // when absent) for a box of size: scale, translate, translateX and
  // translateY, in order. Null for an absent or empty transform and for one
  // without any function call.
  static SPTransformationMatrix ParseCSSTransform(const std::map<std::string, std::string>& style,
                                                  const Dimension2D& size);
  // The font of a CSS font text, parsed once while it stays among the
  // last 50 texts of the page of ctx; may be null.
  static SPFont GetCachedFont(JSContextRef ctx, const std::string& css);

  // Reports a JavaScript exception: logs "JavaScript Exception<location>:
  // <message>" with the tag "JS" and fills errorOut when given. When raise
  // is set, hands it to the document context's uncaught-error handler (the
  // log's line is then at debug level: the host reports it) and raises the
  // window's "error" event with (exception, file, line),
  // unless an "error" event is being dispatched already: an exception of an
  // "error" listener is logged, never dispatched again.
  static void PrintException(JSContextRef ctx, JSValueRef exception, const std::string& tag,
                             const std::string& file, bool raise, SPError* errorOut = nullptr);
  // The deepest nesting of native calls into page JavaScript (page code that
  // calls native code that calls page code again, as a listener that
  // dispatches its own event): deeper calls are refused with a RangeError,
  // so native frames between script frames never exhaust the C++ stack.
  static const int MAX_NATIVE_REENTRY = 256;
  // Whether a further native call into page JavaScript would pass
  // MAX_NATIVE_REENTRY. Native functions that run page code synchronously
  // check it first and throw MakeStackOverflowError to their caller.
  static bool NativeReentryExhausted();
  // A RangeError "Maximum call stack size exceeded" (an Error when the
  // engine cannot make one).
  static JSValueRef MakeStackOverflowError(JSContextRef ctx);
  // Reports a promise rejected with reason that no handler took: to the
  // document context's uncaught-error handler, and to the log (at error
  // level when no handler took it).
  static void ReportUnhandledRejection(JSContextRef ctx, JSValueRef reason);
  // "Symbol(description)" for a symbol value, which the string conversion
  // refuses.
  static std::string SymbolToString(JSContextRef ctx, JSValueRef symbol);
  // Calls function with thisObject (null: the global object); a JavaScript
  // exception is printed and raised to the window, a native one logged; the
  // result is then null. Nothing escapes. Past MAX_NATIVE_REENTRY the
  // function is not called and a RangeError is reported in its place.
  static JSValueRef CallJSFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                   size_t argumentCount, const JSValueRef arguments[], const std::string& tag);

  // Framework objects and engine values.
  static JSValueRef SPObjectToJSValue(JSContextRef ctx, const SPObject& object);
  // A page value as framework objects: arrays and plain objects become
  // Arrays and Dictionaries, element by element. IllegalArgumentException
  // for a value that holds itself, that nests arrays and objects deeper than
  // MAX_VALUE_DEPTH or that is made of more than MAX_VALUE_COUNT values (an
  // object reached twice is converted twice, so sharing could otherwise
  // multiply a small value without end).
  static SPObject JSValueToSPObject(JSContextRef ctx, JSValueRef value);
  static constexpr size_t MAX_VALUE_DEPTH = 256;
  static constexpr uint64_t MAX_VALUE_COUNT = 1048576;

  // Loose argument reads: a missing argument gives the default.
  static double ArgToNumber(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[], size_t index,
                            double defaultValue = 0) {
    return index < argumentCount ? ValueToNumber(ctx, arguments[index], defaultValue) : defaultValue;
  }
  static std::string ArgToString(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                 size_t index, const std::string& defaultValue = std::string());

  // Strict argument reads (IllegalArgumentException with the bare texts
  // "TypeError: Not enough arguments" and "Illegal argument: ...").
  static bool ArgToBoolCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                 size_t index);
  static JSObjectRef ArgToObjectCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                          size_t index);
  static std::string ArgToStringCheckType(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                                          size_t index);

 private:
  static double ValueToNumberSlow(JSContextRef ctx, JSValueRef value, double defaultValue);
};

}  // namespace utils
}  // namespace js
}  // namespace tarvo

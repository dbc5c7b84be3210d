// The calling convention of the native classes: one checked entry for every
// function and accessor a class gives the page.
//
// A function's entry finds the native record of `this` through the class's
// own lookup (null for any object of another class, a plain object, or an
// object of the class whose record is gone) and does nothing for a foreign
// `this`: no argument is converted. Then it checks the argument count
// against the function's minimum (Arity says whether too few raise
// "TypeError: Not enough arguments" or make the call do nothing), runs the
// body, and turns a C++ exception that escapes the body (a BindingError the
// binding raised itself, an exception of the engine, std::bad_alloc) into
// the page's exception: the function's name, a space and the message; a
// ScriptException becomes its own value (the page's exception from a
// conversion, a TypeError). No C++ exception ever crosses the engine's
// frames.
//
// The entries are templates over the body, so a call makes no allocation of
// its own: the exception's text is built only when there is one.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {
namespace utils {

// An error that a binding finds itself and hands to the page as an
// exception.
class BindingError : public std::runtime_error {
 public:
  explicit BindingError(const std::string& message) : std::runtime_error(message) {}
};

// A page value to be thrown as it is: an exception the page's own code
// raised inside a call (a toString that throws), or an error object the
// binding made (a TypeError). It keeps the value from the collector while
// it travels to the entry, which hands that very value to the page. Lives
// only within one call of the engine, on the main thread. It is not a
// std::exception, so that no body's handler of native failures takes it
// for one: it always reaches the entry (or catchScriptException).
class ScriptException {
 public:
  ScriptException(JSContextRef ctx, JSValueRef value);
  ScriptException(const ScriptException& other);
  ScriptException& operator=(const ScriptException&) = delete;
  ~ScriptException();
  JSValueRef value() const { return thrown; }

 private:
  JSContextRef ctx;
  JSValueRef thrown;
};

// Throws ScriptException with a new TypeError of message.
[[noreturn]] void throwTypeError(JSContextRef ctx, const std::string& message);

// The argument-count rule of a function.
enum class Arity {
  // Fewer arguments raise "TypeError: Not enough arguments".
  NOT_ENOUGH,
  // Fewer arguments make the call do nothing.
  SILENT,
};

// Sets *exception (when the caller takes one) to the string text.
void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* text);
// Sets *exception to "<name> <what>" of an exception that left a body.
void raiseBindingException(JSContextRef ctx, JSValueRef* exception, const char* name, const std::exception& error);
// Sets *exception to the page value a ScriptException carries.
void raiseScriptException(JSValueRef* exception, const ScriptException& thrown);

// For an engine callback that is no checked entry: runs body and answers
// what it answers, or, when a ScriptException leaves it, hands its value to
// the page and answers fallback(ctx).
template <class Body, class Fallback>
auto catchScriptException(JSContextRef ctx, JSValueRef* exception, Fallback fallback, Body&& body)
    -> decltype(body()) {
  try {
    return body();
  } catch (const ScriptException& thrown) {
    raiseScriptException(exception, thrown);
  }
  return fallback(ctx);
}

// What every entry runs its body through: answers what body answers, or,
// when a C++ exception leaves it, hands the page its exception (a
// ScriptException's own value; for any other "<name> <what>") and answers
// fallback(ctx). One place, so that no entry lets an exception cross the
// engine's frames by leaving one kind out.
template <class Body, class Fallback>
auto guardEntry(const char* name, JSContextRef ctx, JSValueRef* exception, Fallback fallback, Body&& body)
    -> decltype(body()) {
  try {
    return body();
  } catch (const ScriptException& thrown) {
    raiseScriptException(exception, thrown);
  } catch (const std::exception& error) {
    raiseBindingException(ctx, exception, name, error);
  }
  return fallback(ctx);
}

// The record of `this`, or null for a value the class does not own.
template <class Record>
using RecordLookup = Record* (*)(JSContextRef ctx, JSValueRef value);

// The lookup of a class whose objects carry no native record: the class
// object of X (which has existingInstance() and getClass()) when value is an
// object of X's engine class or of a class built on it; null for anything
// else, and before the class exists.
template <class X>
X* classObjectOf(JSContextRef ctx, JSValueRef value) {
  X* clazz = X::existingInstance();
  if (clazz == nullptr || value == nullptr || clazz->getClass() == nullptr) return nullptr;
  return JSValueIsObjectOfClass(ctx, value, clazz->getClass()) ? clazz : nullptr;
}

// What a function answers when it does nothing: JSValueMakeUndefined, or
// JSValueMakeNull for a function that makes objects.
typedef JSValueRef (*Nothing)(JSContextRef ctx);

// A function: body(Record&) answers the result (null for nothing).
template <class Record, class Body>
JSValueRef invoke(const char* name, size_t minimum, Arity arity, Nothing nothing, RecordLookup<Record> recordOf,
                  JSContextRef ctx, JSObjectRef thisObject, size_t argc, JSValueRef* exception, Body&& body) {
  Record* record = recordOf(ctx, thisObject);
  if (record == nullptr) return nothing(ctx);
  util::ScopeProfiler scope(name);
  if (argc < minimum) {
    if (arity == Arity::NOT_ENOUGH) raiseBindingException(ctx, exception, "TypeError: Not enough arguments");
    return nothing(ctx);
  }
  return guardEntry(name, ctx, exception, nothing, [&]() -> JSValueRef {
    JSValueRef result = body(*record);
    return result != nullptr ? result : nothing(ctx);
  });
}

// A function that answers undefined when it does nothing.
template <class Record, class Body>
JSValueRef invoke(const char* name, size_t minimum, Arity arity, RecordLookup<Record> recordOf, JSContextRef ctx,
                  JSObjectRef thisObject, size_t argc, JSValueRef* exception, Body&& body) {
  return invoke<Record>(name, minimum, arity, JSValueMakeUndefined, recordOf, ctx, thisObject, argc, exception,
                        std::forward<Body>(body));
}

// A getter: undefined for a foreign `this`; otherwise what body(Record&)
// answers (null lets the engine look further, as for a property the object
// does not have).
template <class Record, class Body>
JSValueRef invokeGetter(const char* name, RecordLookup<Record> recordOf, JSContextRef ctx, JSObjectRef object,
                        JSValueRef* exception, Body&& body) {
  Record* record = recordOf(ctx, object);
  if (record == nullptr) return JSValueMakeUndefined(ctx);
  util::ScopeProfiler scope(name);
  return guardEntry(name, ctx, exception, JSValueMakeUndefined, [&]() -> JSValueRef { return body(*record); });
}

// A setter: body(Record&) applies the value. The assignment is taken
// whatever happens (a foreign `this` and a refused value included), so the
// value is never stored as a plain property beside the class's own.
template <class Record, class Body>
bool invokeSetter(const char* name, RecordLookup<Record> recordOf, JSContextRef ctx, JSObjectRef object,
                  JSValueRef* exception, Body&& body) {
  Record* record = recordOf(ctx, object);
  if (record == nullptr) return true;
  util::ScopeProfiler scope(name);
  return guardEntry(name, ctx, exception, [](JSContextRef) { return true; }, [&] {
    body(*record);
    return true;
  });
}

// A constructor (the engine's callAsConstructor): body() answers the new
// object, or null with *exception set. A C++ exception that leaves the body
// becomes the page's exception as in a function's entry, and the `new`
// expression throws it.
template <class Body>
JSObjectRef invokeConstructor(const char* name, JSContextRef ctx, JSValueRef* exception, Body&& body) {
  return guardEntry(name, ctx, exception, [](JSContextRef) -> JSObjectRef { return nullptr; },
                    [&]() -> JSObjectRef { return body(); });
}

// --- The entries of a class's property and function tables.
//
// A class writes each member as a native function over its record and
// defines the engine's entry for it with one of the macros below; the entry
// finds the record through the class's lookup and runs the native through
// invokeGetter, invokeSetter or invoke, so every class checks `this`, counts
// arguments and turns exceptions into script errors the same way. The
// native takes what it needs of the call:
//   getter:   JSValueRef (ctx, record) or (ctx, record, object)
//   setter:   void (ctx, record, value) or (ctx, record, object, value)
//   function: JSValueRef (ctx, record, argc, argv, exception)
//             or (ctx, record, thisObject, argc, argv, exception)
// where record is the lookup's record type (by reference, or by value for a
// copy that the call holds while the native runs).

// Runs a native getter with what it takes.
template <class Native, class Record>
JSValueRef callGetter(Native&& native, JSContextRef ctx, Record& record, JSObjectRef object) {
  if constexpr (std::is_invocable_v<Native, JSContextRef, Record&, JSObjectRef>) {
    return native(ctx, record, object);
  } else {
    static_assert(std::is_invocable_v<Native, JSContextRef, Record&>,
                  "a getter takes (ctx, record) or (ctx, record, object)");
    return native(ctx, record);
  }
}

// Runs a native setter with what it takes.
template <class Native, class Record>
void callSetter(Native&& native, JSContextRef ctx, Record& record, JSObjectRef object, JSValueRef value) {
  if constexpr (std::is_invocable_v<Native, JSContextRef, Record&, JSObjectRef, JSValueRef>) {
    native(ctx, record, object, value);
  } else {
    static_assert(std::is_invocable_v<Native, JSContextRef, Record&, JSValueRef>,
                  "a setter takes (ctx, record, value) or (ctx, record, object, value)");
    native(ctx, record, value);
  }
}

// Runs a native function with what it takes.
template <class Native, class Record>
JSValueRef callFunction(Native&& native, JSContextRef ctx, Record& record, JSObjectRef thisObject, size_t argc,
                        const JSValueRef argv[], JSValueRef* exception) {
  if constexpr (std::is_invocable_v<Native, JSContextRef, Record&, JSObjectRef, size_t, const JSValueRef*,
                                    JSValueRef*>) {
    return native(ctx, record, thisObject, argc, argv, exception);
  } else {
    static_assert(std::is_invocable_v<Native, JSContextRef, Record&, size_t, const JSValueRef*, JSValueRef*>,
                  "a function takes (ctx, record, argc, argv, exception) or "
                  "(ctx, record, thisObject, argc, argv, exception)");
    return native(ctx, record, argc, argv, exception);
  }
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo

// Defines Entry, the engine's getter of property `name` of the page's class
// Class: lookup finds the record of the object, native reads it. The
// profiler and error messages call it "Class.name".
#define VREK_JS_GETTER(Entry, Class, lookup, name, native)                                                        \
  JSValueRef Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {                    \
    return ::tarvo::js::utils::invokeGetter(#Class "." #name, lookup, ctx, object, exception, [&](auto& record) { \
      return ::tarvo::js::utils::callGetter(native, ctx, record, object);                                         \
    });                                                                                                           \
  }

// Defines Entry, the engine's setter of property `name` of Class; native
// applies the value to the record.
#define VREK_JS_SETTER(Entry, Class, lookup, name, native)                                                        \
  bool Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {        \
    return ::tarvo::js::utils::invokeSetter(#Class "." #name, lookup, ctx, object, exception, [&](auto& record) { \
      ::tarvo::js::utils::callSetter(native, ctx, record, object, value);                                         \
    });                                                                                                           \
  }

// Defines Entry, the engine's function `name` of Class: fewer arguments
// than minimum raise or do nothing as arity (SILENT or NOT_ENOUGH) says;
// the call answers what native answers, or `nothing(ctx)` when it does
// nothing (JSValueMakeUndefined, or JSValueMakeNull for a function that
// finds objects or values).
#define VREK_JS_FUNCTION_ANSWERING(Entry, Class, lookup, name, native, minimum, arity, nothing)                        \
  JSValueRef Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],        \
                   JSValueRef* exception) {                                                                            \
    return ::tarvo::js::utils::invoke(#Class "." #name, minimum, ::tarvo::js::utils::Arity::arity, nothing, lookup,    \
                                      ctx, thisObject, argc, exception, [&](auto& record) {                            \
                                        return ::tarvo::js::utils::callFunction(native, ctx, record, thisObject, argc, \
                                                                                argv, exception);                      \
                                      });                                                                              \
  }

// As VREK_JS_FUNCTION_ANSWERING, answering undefined when it does nothing.
#define VREK_JS_FUNCTION(Entry, Class, lookup, name, native, minimum, arity) \
  VREK_JS_FUNCTION_ANSWERING(Entry, Class, lookup, name, native, minimum, arity, JSValueMakeUndefined)

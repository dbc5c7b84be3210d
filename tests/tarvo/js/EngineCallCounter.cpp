/*
 * Defines functions with the names and signatures of the engine's own C functions, so that calls
 * the linker or loader binds to these definitions can be counted. Each one finds the library's
 * function on its first call, adds one to a shared total while counting is switched on, and passes
 * arguments and result through unchanged. Counting starts switched off and the total is not reset
 * here, so whoever measures a stretch of code sets the flag around it and clears the total or
 * takes a difference.
 */
#include "EngineCallCounter.h"

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tarvo {
namespace testing {

// Both are atomic because engine calls may come from several threads at once. The flag only
// decides whether calls are added; they are forwarded either way.
std::atomic<bool> countingEngineCalls{false};
std::atomic<long> engineCalls{0};

namespace {

// The engine library's definition of name; the program stops when there is
// none, as every count would then be wrong.
void* engineFunction(const char* name) {
  // RTLD_NEXT searches the libraries that come after the one holding this code. A search from the
  // start could find the counting function of the same name, which would then call itself without
  // end.
  void* function = dlsym(RTLD_NEXT, name);
  if (function == nullptr) {
    std::fprintf(stderr, "EngineCallCounter: the engine has no %s\n", name);
    std::abort();
  }
  return function;
}

// Relaxed order is enough to lose no addition, but it orders no other memory: a thread may still
// see the old flag for a moment after another thread has changed it. For an exact count, the flag
// should change while no other thread calls the engine.
void count() {
  if (countingEngineCalls.load(std::memory_order_relaxed)) engineCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

}  // namespace testing
}  // namespace tarvo

// Each function: counted, then the library's own.
#define ENGINE_CALL(RESULT, NAME, PARAMETERS, ARGUMENTS)                                                      \
  RESULT NAME PARAMETERS {                                                                                    \
    static const auto engine = reinterpret_cast<RESULT(*) PARAMETERS>(tarvo::testing::engineFunction(#NAME)); \
    tarvo::testing::count();                                                                                  \
    return engine ARGUMENTS;                                                                                  \
  }

extern "C" {
// A function is counted only if it has a line here; others, such as JSEvaluateScript, go straight
// to the library. In this first line the static pointer is set once, on the first
// JSValueGetType(ctx, value), and later calls reuse it. Parameters and result must match the
// library's declaration exactly, because the pointer is cast to the type written here. The block
// has C linkage so that the names are the plain ones the library exports.
ENGINE_CALL(JSType, JSValueGetType, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsUndefined, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsNull, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsBoolean, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsNumber, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsString, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsObject, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsArray, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(bool, JSValueIsObjectOfClass, (JSContextRef ctx, JSValueRef value, JSClassRef jsClass),
            (ctx, value, jsClass))
ENGINE_CALL(bool, JSValueToBoolean, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(double, JSValueToNumber, (JSContextRef ctx, JSValueRef value, JSValueRef* exception),
            (ctx, value, exception))
ENGINE_CALL(JSStringRef, JSValueToStringCopy, (JSContextRef ctx, JSValueRef value, JSValueRef* exception),
            (ctx, value, exception))
ENGINE_CALL(JSObjectRef, JSValueToObject, (JSContextRef ctx, JSValueRef value, JSValueRef* exception),
            (ctx, value, exception))
ENGINE_CALL(JSValueRef, JSValueMakeUndefined, (JSContextRef ctx), (ctx))
ENGINE_CALL(JSValueRef, JSValueMakeNull, (JSContextRef ctx), (ctx))
ENGINE_CALL(JSValueRef, JSValueMakeBoolean, (JSContextRef ctx, bool boolean), (ctx, boolean))
ENGINE_CALL(JSValueRef, JSValueMakeNumber, (JSContextRef ctx, double number), (ctx, number))
ENGINE_CALL(JSValueRef, JSValueMakeString, (JSContextRef ctx, JSStringRef string), (ctx, string))
ENGINE_CALL(void, JSValueProtect, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(void, JSValueUnprotect, (JSContextRef ctx, JSValueRef value), (ctx, value))
ENGINE_CALL(JSValueRef, JSObjectGetProperty,
            (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef* exception),
            (ctx, object, propertyName, exception))
ENGINE_CALL(void, JSObjectSetProperty,
            (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
             JSPropertyAttributes attributes, JSValueRef* exception),
            (ctx, object, propertyName, value, attributes, exception))
ENGINE_CALL(bool, JSObjectHasProperty, (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName),
            (ctx, object, propertyName))
ENGINE_CALL(bool, JSObjectDeleteProperty,
            (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef* exception),
            (ctx, object, propertyName, exception))
ENGINE_CALL(JSValueRef, JSObjectGetPropertyAtIndex,
            (JSContextRef ctx, JSObjectRef object, unsigned propertyIndex, JSValueRef* exception),
            (ctx, object, propertyIndex, exception))
ENGINE_CALL(JSObjectRef, JSObjectMake, (JSContextRef ctx, JSClassRef jsClass, void* data), (ctx, jsClass, data))
ENGINE_CALL(JSValueRef, JSObjectCallAsFunction,
            (JSContextRef ctx, JSObjectRef object, JSObjectRef thisObject, size_t argumentCount,
             const JSValueRef arguments[], JSValueRef* exception),
            (ctx, object, thisObject, argumentCount, arguments, exception))
}
#undef ENGINE_CALL

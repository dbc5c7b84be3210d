// A callable of the platform around a framework Function, or around a GLib
// closure, so that platform code can call framework functions and framework
// code can call platform callables.
//
// Arguments and results are GVariants (PlatformObjectUtils): the arguments
// one array (av), null for none; a result a new reference or null.
//
// - Made from a Function: invokeSync converts the arguments to framework
//   objects, runs Function::invokeSync (its exceptions pass to the caller)
//   and converts the result. invokeAsync runs Function::invokeAsync and hands
//   the callback the converted result, or null when the call failed (the
//   failure itself is not passed on).
// - Made from a closure: the closure is invoked with one G_TYPE_VARIANT
//   parameter, the arguments (av), and a G_TYPE_VARIANT return value, which
//   it may leave unset (null). invokeAsync runs invokeSync at a later turn of
//   the main loop (the application's scheduler, a 0 ms delayed call) and
//   hands its result to the callback; the callable, the arguments and the
//   callback are held until then.
//
// newClosure makes the reverse: a GClosure of the same calling convention
// that calls this callable, so a framework function can be given to any
// GLib code that calls closures.
//
// A callable is owned by shared pointers; the closure it was made from is
// referenced (and sunk) for its whole life. invokeSync runs on the calling
// thread; the callbacks of invokeAsync on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "linux/platform/PlatformObjectConverter.h"
#include "tarvo/Function.h"

typedef struct _GClosure GClosure;

namespace tarvo {

class VREKFunction;
typedef std::shared_ptr<VREKFunction> SPVREKFunction;

class VREKFunction : public std::enable_shared_from_this<VREKFunction> {
 public:
  // result is borrowed for the call; null on failure or for no result.
  typedef std::function<void(GVariant* result)> Callback;

  // NullPointerException for a null function or closure.
  explicit VREKFunction(const SPFunction& function);
  explicit VREKFunction(GClosure* closure);
  virtual ~VREKFunction();

  VREKFunction(const VREKFunction&) = delete;
  VREKFunction& operator=(const VREKFunction&) = delete;

  GVariant* invokeSync(GVariant* arguments);
  // The converters serve a Function-backed callable: the second turns the
  // arguments into framework objects, the first the result back.
  GVariant* invokeSync(GVariant* arguments, const SPObjectToPlatformObjectConverter& toPlatform,
                       const SPPlatformObjectToObjectConverter& toObject);
  // NullPointerException for an empty callback; IllegalStateException when
  // there is no application scheduler to defer the call through.
  void invokeAsync(GVariant* arguments, const Callback& callback);
  void invokeAsync(GVariant* arguments, const Callback& callback, const SPObjectToPlatformObjectConverter& toPlatform,
                   const SPPlatformObjectToObjectConverter& toObject);

  // The wrapped function; null for a closure-backed callable.
  const SPFunction& getFunction() const { return function; }
  // The wrapped closure (borrowed); null for a Function-backed callable.
  GClosure* getClosure() const { return closure; }

  // A new closure (floating, as GLib's closures start) that calls this
  // callable and holds it until the closure is finalised. An exception of
  // the call is logged and the closure returns null: it cannot cross GLib.
  GClosure* newClosure();

 private:
  SPFunction function;
  GClosure* closure = nullptr;
};

}  // namespace tarvo

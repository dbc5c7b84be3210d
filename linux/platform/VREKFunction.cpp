/*
 * Makes one callable out of either a framework function or a GClosure, and lets both sides call it
 * with GVariants. Each constructor sets one of the two, and the invoke methods branch on which it
 * is: a function has its arguments and result converted by PlatformObjectUtils, while a closure
 * gets the variant as it is. newClosure goes the other way and wraps the callable for GLib, whose
 * calls come back through marshalCallable into invokeSync. Results of invokeSync belong to the
 * caller; a callback only borrows its answer.
 */
#include "linux/platform/VREKFunction.h"

#include <glib-object.h>

#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {

namespace {

// Unrefs a variant at the end of a scope unless it is handed on.
struct VariantReference {
  explicit VariantReference(GVariant* variant) : variant(variant) {}
  ~VariantReference() {
    if (variant) g_variant_unref(variant);
  }
  // A copy would unref the same variant a second time.
  VariantReference(const VariantReference&) = delete;
  VariantReference& operator=(const VariantReference&) = delete;
  GVariant* release() {
    GVariant* held = variant;
    variant = nullptr;
    return held;
  }
  GVariant* variant;
};

// The closure made by newClosure: its data is a heap copy of the shared
// pointer, freed by the finalize notifier.
void marshalCallable(GClosure* closure, GValue* returnValue, guint parameterCount, const GValue* parameters,
                     gpointer, gpointer) {
  SPVREKFunction* callable = static_cast<SPVREKFunction*>(closure->data);
  GVariant* arguments = nullptr;
  // Only the first parameter is read; with none, or one that is no variant, the callable gets
  // null.
  if (parameterCount > 0 && G_VALUE_HOLDS_VARIANT(&parameters[0])) arguments = g_value_get_variant(&parameters[0]);
  GVariant* result = nullptr;
  // C++ exceptions must not unwind through GLib's C frames, so a failure is logged and the result
  // stays null.
  try {
    result = (*callable)->invokeSync(arguments);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("A callable called through its closure failed: %s", e.what());
  } catch (...) {
    VREK_LOG_ERROR("A callable called through its closure failed with an unknown exception");
  }
  // The result is an owned reference: the return value takes it over, or it is dropped here when
  // the caller wants no variant.
  if (returnValue && G_VALUE_HOLDS_VARIANT(returnValue)) {
    g_value_take_variant(returnValue, result);
  } else if (result) {
    g_variant_unref(result);
  }
}

void finalizeCallable(gpointer data, GClosure*) { delete static_cast<SPVREKFunction*>(data); }

}  // namespace

VREKFunction::VREKFunction(const SPFunction& function) : function(function) {
  if (!function) throw NullPointerException("The given function cannot be null.");
}

VREKFunction::VREKFunction(GClosure* closure) : closure(closure) {
  if (!closure) throw NullPointerException("The given closure cannot be null.");
  // Ref comes before sink: a new floating closure goes from 1 to 2 and back to 1, which is ours.
  // Sinking first would free it.
  g_closure_ref(closure);
  g_closure_sink(closure);
}

VREKFunction::~VREKFunction() {
  if (closure) g_closure_unref(closure);
}

GVariant* VREKFunction::invokeSync(GVariant* arguments) {
  return invokeSync(arguments, SPObjectToPlatformObjectConverter(), SPPlatformObjectToObjectConverter());
}

GVariant* VREKFunction::invokeSync(GVariant* arguments, const SPObjectToPlatformObjectConverter& toPlatform,
                                   const SPPlatformObjectToObjectConverter& toObject) {
  if (function) {
    std::vector<SPObject> objects = PlatformObjectUtils::fromGVariantToSPObjectVector(arguments, toObject);
    return PlatformObjectUtils::fromSPObjectToGVariant(function->invokeSync(objects), toPlatform);
  }
  // A closure takes variants directly, so neither converter is used from here on.
  VariantReference held(arguments ? g_variant_ref_sink(arguments) : nullptr);
  GValue parameter = G_VALUE_INIT;
  g_value_init(&parameter, G_TYPE_VARIANT);
  g_value_set_variant(&parameter, held.variant);
  GValue result = G_VALUE_INIT;
  g_value_init(&result, G_TYPE_VARIANT);
  g_closure_invoke(closure, &result, 1, &parameter, nullptr);
  // Takes a reference of its own, as unsetting the value below drops the one it holds. Null if the
  // closure set no result.
  GVariant* answer = g_value_dup_variant(&result);
  g_value_unset(&result);
  g_value_unset(&parameter);
  return answer;
}

void VREKFunction::invokeAsync(GVariant* arguments, const Callback& callback) {
  invokeAsync(arguments, callback, SPObjectToPlatformObjectConverter(), SPPlatformObjectToObjectConverter());
}

void VREKFunction::invokeAsync(GVariant* arguments, const Callback& callback,
                               const SPObjectToPlatformObjectConverter& toPlatform,
                               const SPPlatformObjectToObjectConverter& toObject) {
  // Sunk before the checks, so a floating argument is freed even when one of them throws.
  VariantReference held(arguments ? g_variant_ref_sink(arguments) : nullptr);
  if (!callback) throw NullPointerException("The given callback cannot be null.");
  if (function) {
    std::vector<SPObject> objects = PlatformObjectUtils::fromGVariantToSPObjectVector(held.variant, toObject);
    // An error, or a result that fails to convert, reaches the callback as null.
    function->invokeAsync(objects, [callback, toPlatform](const SPObject& result, const SPError& error) {
      GVariant* converted = nullptr;
      if (!error) {
        try {
          converted = PlatformObjectUtils::fromSPObjectToGVariant(result, toPlatform);
        } catch (const std::exception& e) {
          VREK_LOG_ERROR("The result of a callable could not be converted: %s", e.what());
        }
      }
      // Unreferenced once the callback returns; a callback that keeps the answer must take its own
      // reference.
      VariantReference answer(converted);
      callback(answer.variant);
    });
    return;
  }
  framework::SPApplication application = framework::Application::getInstance();
  util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
  if (!scheduler) throw IllegalStateException("There is no application scheduler to defer the call through.");
  // Keeps this callable alive until the deferred call has run.
  SPVREKFunction self = shared_from_this();
  // The lambda must own the arguments beyond this scope; the shared pointer lets it be copied
  // although VariantReference cannot be.
  std::shared_ptr<VariantReference> pending = std::make_shared<VariantReference>(held.release());
  scheduler->scheduleFunctionCallAfterDelay(
      [self, pending, callback]() {
        VariantReference answer(self->invokeSync(pending->variant));
        callback(answer.variant);
      },
      0);
}

GClosure* VREKFunction::newClosure() {
  // The closure shares ownership, so the callable lives at least as long as it does. This object
  // must already be held by a shared pointer, or shared_from_this fails.
  GClosure* made = g_closure_new_simple(sizeof(GClosure), new SPVREKFunction(shared_from_this()));
  g_closure_set_marshal(made, marshalCallable);
  g_closure_add_finalize_notifier(made, made->data, finalizeCallable);
  return made;
}

}  // namespace tarvo

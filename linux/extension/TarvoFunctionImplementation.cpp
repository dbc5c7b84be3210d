/*
 * Wraps a shared VREKFunction so that host code can take a callable out of a GVariant, call it and
 * turn it back into one; calls are forwarded unchanged.
 */
#include "linux/extension/TarvoFunctionImplementation.h"

#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"

namespace tarvo {

TarvoFunctionImplementation::TarvoFunctionImplementation(const SPVREKFunction& function) : function(function) {
  if (!function) throw NullPointerException("The given callable cannot be null.");
}

SPTarvoFunctionImplementation TarvoFunctionImplementation::fromGVariant(GVariant* object) {
  SPVREKFunction function = PlatformObjectUtils::fromGVariantToVREKFunction(object);
  // Tested before construction, so a value without a callable gives a null pointer instead of the
  // constructor's exception.
  return function ? std::make_shared<TarvoFunctionImplementation>(function) : SPTarvoFunctionImplementation();
}

GVariant* TarvoFunctionImplementation::invokeSync(GVariant* arguments) { return function->invokeSync(arguments); }

void TarvoFunctionImplementation::invokeAsync(GVariant* arguments, const VREKFunction::Callback& callback) {
  function->invokeAsync(arguments, callback);
}

GVariant* TarvoFunctionImplementation::toGVariant() const {
  return PlatformObjectUtils::fromVREKFunctionToGVariant(function);
}

}  // namespace tarvo

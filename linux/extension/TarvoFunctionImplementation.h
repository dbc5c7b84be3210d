// A callable a host extension holds: a page function it was given, or a
// closure of its own that it hands to the page.
//
// A page function reaches a method as a callable GVariant (PlatformObjectUtils)
// wherever it stands among the arguments; fromGVariant gives the object that
// calls it. invokeSync and invokeAsync are VREKFunction's: the arguments an
// array of GVariants (null for none), the result a new reference or null;
// calling a page function runs page code, so they are called on the main
// thread.
#pragma once

#include <memory>

#include "linux/platform/VREKFunction.h"

namespace tarvo {

class TarvoFunctionImplementation;
typedef std::shared_ptr<TarvoFunctionImplementation> SPTarvoFunctionImplementation;

class TarvoFunctionImplementation {
 public:
  // NullPointerException for a null callable.
  explicit TarvoFunctionImplementation(const SPVREKFunction& function);

  // The callable a GVariant holds; null when it holds none.
  static SPTarvoFunctionImplementation fromGVariant(GVariant* object);

  GVariant* invokeSync(GVariant* arguments);
  void invokeAsync(GVariant* arguments, const VREKFunction::Callback& callback);

  // The callable as a value for the page (a new reference).
  GVariant* toGVariant() const;
  const SPVREKFunction& getVREKFunction() const { return function; }

 private:
  SPVREKFunction function;
};

}  // namespace tarvo

#include "tarvo/Function.h"

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {

FunctionListener::~FunctionListener() {}

Function::Function(const SyncFunctionWrapper& sync) : sync(sync) {}

Function::Function(const SyncFunctionWrapper& sync, const AsyncFunctionWrapper& async) : sync(sync), async(async) {}

Function::~Function() {
  // Nothing may leave a destructor; one failing listener must not keep the
  // others from being told.
  listeners.forEach([](const SPFunctionListener& listener) {
    try {
      listener->functionDestroyed();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("A function listener failed: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR("A function listener failed with an unknown exception");
    }
  });
}

SPObject Function::invokeSync(const std::vector<SPObject>& arguments) {
  if (!sync) VREK_THROW(IllegalStateException, "The SPFunction object has not bound a SyncFunctionWrapper function");
  return sync(arguments);
}

void Function::addFunctionListener(const SPFunctionListener& listener) {
  if (!listener) VREK_THROW(NullPointerException, "The given function listener cannot be null.");
  listeners.add(listener);
}

}  // namespace tarvo

#include "tarvo/Function.h"

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/Scheduler.h"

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

void Function::invokeAsync(const std::vector<SPObject>& arguments, const FunctionCallback& callback,
                           const util::SPScheduler& scheduler) {
  if (async) {
    async(arguments, callback);
    return;
  }
  if (!scheduler) VREK_THROW(IllegalStateException, "There is no scheduler to run the function on.");
  // The task owns the function, so that it lives until the task has run.
  const SPFunction self = getSPThis<Function>();
  scheduler->scheduleFunctionCallAfterDelay(
      [self, arguments, callback] {
        SPObject result;
        SPError error;
        try {
          result = self->invokeSync(arguments);
        } catch (const std::exception& e) {
          error = Error::New(e.what());
        } catch (...) {
          error = Error::New("Unknown exception");
        }
        // Outside the handler above: a failing callback is not called a
        // second time with its own error; the scheduler logs the failure.
        if (callback) callback(result, error);
      },
      0);
}

}  // namespace tarvo

// Function::invokeAsync: the part of Function that reaches the application's
// scheduler, and so belongs to tarvo_framework.
#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {

void Function::invokeAsync(const std::vector<SPObject>& arguments, const FunctionCallback& callback) {
  if (async) {
    async(arguments, callback);
    return;
  }
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) {
    VREK_THROW(IllegalStateException, "There is no application scheduler to run the function on.");
  }
  // The task owns the function, so that it lives until the task has run.
  const SPFunction self = getSPThis<Function>();
  application->getScheduler()->scheduleFunctionCallAfterDelay(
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

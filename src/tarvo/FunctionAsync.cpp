// Function::invokeAsync without a scheduler: looks up the registered
// application's scheduler, and so belongs to tarvo_framework.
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
  invokeAsync(arguments, callback, application->getScheduler());
}

}  // namespace tarvo

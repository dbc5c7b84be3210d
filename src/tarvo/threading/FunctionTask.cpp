/*
 * Adapts a callable to the Task interface: construction copies the name and function into the
 * object, and run, reached through execute, calls that stored copy.
 */
#include "tarvo/threading/FunctionTask.h"

#include <memory>

namespace tarvo {
namespace threading {

FunctionTask::FunctionTask(const std::string& name, const Function& function) : function(function), name(name) {}

SPTask FunctionTask::New(const std::string& name, const Function& function) {
  return std::make_shared<FunctionTask>(name, function);
}

void FunctionTask::run() { function(); }

const char* FunctionTask::getName() const { return name.c_str(); }

}  // namespace threading
}  // namespace tarvo

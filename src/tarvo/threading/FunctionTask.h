// A task made of a name and a function with no arguments and no result.
//
// An empty function fails in run with std::bad_function_call, which execute
// logs like any other failure of the work.
#pragma once

#include <functional>
#include <string>

#include "tarvo/threading/Task.h"

namespace tarvo {
namespace threading {

class FunctionTask : public Task {
 public:
  typedef std::function<void()> Function;

  FunctionTask(const std::string& name, const Function& function);

  static SPTask New(const std::string& name, const Function& function);

  void run() override;
  const char* getName() const override;

 private:
  const Function function;
  const std::string name;
};

}  // namespace threading
}  // namespace tarvo

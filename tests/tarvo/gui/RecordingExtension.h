// An extension for the web-view bridge's tests: it records every call and
// its arguments and answers by function name.
//   echo(x)        answers x
//   count()        answers the number of calls so far
//   throw()        throws IllegalArgumentException "bad argument"
//   error()        stores an Error "stored failure" and answers 1
//   errorResult()  answers an Error (which has no JSON form)
//   keep(f)        keeps the function f (see kept)
// makeCallAsync is the base's (the call deferred, then the callback).
#pragma once

#include <string>
#include <vector>

#include "tarvo/Array.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"

namespace tarvo {
namespace testing {

class RecordingExtension : public js::AbstractJavaScriptExtension {
 public:
  struct Call {
    std::string name;
    std::vector<SPObject> arguments;
  };

  explicit RecordingExtension(const std::string& name = "TEST") : name(name) {}

  std::string getName() override { return name; }
  void initialize(const js::SPJavaScriptService&) override { ++initializations; }

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override {
    calls.push_back(Call{functionName, arguments});
    if (functionName == "echo") return arguments.empty() ? SPObject() : arguments[0];
    if (functionName == "count") return Int32::New(static_cast<int32_t>(calls.size()));
    if (functionName == "throw") throw IllegalArgumentException("bad argument");
    if (functionName == "error") {
      error = Error::New("stored failure");
      return Int32::New(1);
    }
    if (functionName == "errorResult") return Error::New("an error as a result");
    if (functionName == "keep") {
      kept = arguments.empty() ? SPFunction() : std::dynamic_pointer_cast<Function>(arguments[0]);
      return SPObject();
    }
    return SPObject();
  }

  const std::string name;
  std::vector<Call> calls;
  SPFunction kept;
  int initializations = 0;
};

}  // namespace testing
}  // namespace tarvo

// One engine value carried through native code as a framework object.
//
// The value is not protected: the wrapper is valid only while the value is
// reachable from elsewhere, within one call into native code and back.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>

#include "tarvo/Object.h"

namespace tarvo {
namespace js {
namespace utils {

class JSValueWrapper : public Object {
 public:
  explicit JSValueWrapper(JSValueRef value) : value(value) {}
  JSValueRef getValue() const { return value; }

 private:
  JSValueRef value;
};

typedef std::shared_ptr<JSValueWrapper> SPJSValueWrapper;

}  // namespace utils
using utils::JSValueWrapper;
}  // namespace js
}  // namespace tarvo

// The JavaScript class "Screen" behind the window's `screen`: the screen
// size in CSS pixels, read anew from the system information on every access
// (device pixels divided by the screen density, in single precision). Its
// getters answer undefined for an object of another class.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSScreen : public JSClassSingleton<JSScreen> {
 public:
  void init() override;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

// The JavaScript class "Window" of the global object.
//
// This is the part of the window that the runtime's spine needs: the engine
// class of the global object, and the members `window`, `screen`,
// `performance` and `location` set when the global context is made (so `performance.now()`
// counts from that moment). The class object is made on first use and kept
// for the whole process; it is not among the registered classes.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSWindow : public JSClassSingleton<JSWindow> {
 public:
  void init() override;
  // Sets window, screen, performance and location on the global object of ctx.
  void installMembers(JSContextRef ctx);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

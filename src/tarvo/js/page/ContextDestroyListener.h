// The interface of native holders of JavaScript values that must hear of
// the end of the global context.
//
// The document context keeps the registered listeners (not owned) and calls
// contextDestroyed on the main thread while the global context still exists,
// so a listener may still unprotect or read its values there; afterwards it
// must not touch the engine again.
#pragma once

namespace tarvo {
namespace js {

class ContextDestroyListener {
 public:
  virtual ~ContextDestroyListener() {}
  virtual void contextDestroyed() = 0;
};

}  // namespace js
}  // namespace tarvo

// The debug console's window as the debug service sees it. The window is a
// GTK one (DebugConsoleWindow), in the window module (tarvo_linux_window):
// the service makes it by class name, and only where that module is loaded
// already, that is where the program shows windows; elsewhere the console
// is written as text. Main thread only.
#pragma once

#include <functional>

#include "tarvo/Object.h"
#include "tarvo/debug/DebugConsoleModel.h"

namespace tarvo {
namespace debug {

class DebugConsole : public Object {
 public:
  static constexpr const char* CLASS_NAME = "tarvo::debug::DebugConsoleWindow";

  // Opens the window on model, which must outlive this object; Done and the
  // window's close call closeRequested, after which the owner drops this
  // object. False, opening nothing, without a display.
  virtual bool open(DebugConsoleModel& model, const std::function<void()>& closeRequested) = 0;
  // Reloads the model and shows its lists again.
  virtual void reload() = 0;
};

typedef std::shared_ptr<DebugConsole> SPDebugConsole;

}  // namespace debug
}  // namespace tarvo

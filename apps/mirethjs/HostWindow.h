// The host's windows: the game window of "run --window" (with its
// keyboard, screen, life cycle and the page's dialogs over it) and the
// whole of "run --webview". They need GTK and WebKit, so they live in the
// host's module (mirethjs_window), which the host loads by class name
// (CLASS_NAME, in its module table) only when a run asks for a window: a
// headless run loads neither. Main thread only.
#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PageTarget.h"
#include "RunCommand.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace framework {
class FrameDriver;
class LinuxApplication;
}  // namespace framework
namespace input {
class LinuxInput;
}
namespace mirethjs {
class MirethJSView;
}
}  // namespace tarvo

// What the module hears of the host's signals (HostSignals.h).
struct HostSignalHooks {
  // Readable once SIGINT or SIGTERM came.
  int descriptor = -1;
  // The number of signals received, and the exit status they call for.
  int (*received)() = nullptr;
  int (*exitStatus)() = nullptr;
};

class HostWindow : public tarvo::Object {
 public:
  static constexpr const char* CLASS_NAME = "mirethjs::GtkHostWindow";

  // Opens the display and starts WebKit (the page's web dialogs) before
  // the page's runtime, so that both work on the program's main loop; false,
  // with the reason, without a display.
  virtual bool openDisplay(std::string& error) = 0;
  // Opens the window of width x height around the view's widget; showing
  // it starts the application. Throws when it cannot.
  virtual void open(const std::string& title, int32_t width, int32_t height, tarvo::mirethjs::MirethJSView& view) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The page's dialogs (and progress) in GTK dialogs over the window, its
  // web dialogs and web views over the game's view.
  virtual void showDialogs() = 0;
  // The page's soft keyboard over the view (with input), the window's
  // screen and its life cycle (stopping and starting frames; the loop
  // quits on its close) for the running application.
  virtual void connect(tarvo::framework::LinuxApplication& application, tarvo::input::LinuxInput* input,
                       tarvo::framework::FrameDriver* frames, GMainLoop* loop) = 0;
  virtual void disconnect() = 0;
  // Web views leave the window (to their offscreen windows); the window
  // itself closes with this object.
  virtual void close() = 0;

  // "run --webview" for the page found: the whole run; its exit status.
  virtual int runWebView(const RunSettings& run, const PageTarget& page, const HostSignalHooks& signals) = 0;
};

// The host's window module's object, loading the module; null, with the
// reason on standard error, when it cannot be loaded.
std::shared_ptr<HostWindow> newHostWindow();

// The host's windows on GTK and WebKit (HostWindow.h): the module
// mirethjs_window, whose one registration is GtkHostWindow.
#include <memory>

#include "HostWindow.h"
#include "WebViewRun.h"
#include "WindowDialogs.h"
#include "linux/embed/MirethJSView.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/LinuxWindow.h"
#include "linux/window/WindowKeyboard.h"
#include "linux/window/WindowLifecycle.h"
#include "linux/window/WindowScreen.h"
#include "tarvo/Class.h"

namespace {

// Owns the window and the helpers attached to it. Until open has run there is no window, and
// setTitle, showDialogs and connect do nothing.
class GtkHostWindow : public HostWindow {
 public:
  static tarvo::SPClass classObject;
  tarvo::SPClass getClass() const override { return classObject; }

  ~GtkHostWindow() override {
    // The helpers go first because they were given the window, then the overlay is cleared, and
    // only then is the window destroyed.
    disconnect();
    close();
    window.reset();
  }

  bool openDisplay(std::string& error) override {
    // Without a display the web engine is never started.
    if (!tarvo::window::LinuxWindow::openDisplay(error)) return false;
    tarvo::gui::LinuxWebView::startEngine();
    return true;
  }

  void open(const std::string& title, int32_t width, int32_t height, tarvo::mirethjs::MirethJSView& view) override {
    window.reset(new tarvo::window::LinuxWindow(title, width, height, view.getWidget()));
  }

  void setTitle(const std::string& title) override {
    if (window) window->setTitle(title);
  }

  void showDialogs() override {
    if (window) showDialogsOver(*window);
  }

  void connect(tarvo::framework::LinuxApplication& application, tarvo::input::LinuxInput* input,
               tarvo::framework::FrameDriver* frames, GMainLoop* loop) override {
    if (!window) return;
    // The keyboard depends on input alone, the screen and life cycle on frames, so either group
    // can be absent.
    if (input != nullptr) keyboard.reset(new tarvo::window::WindowKeyboard(*input, *window));
    if (frames != nullptr) {
      screen.reset(new tarvo::window::WindowScreen(application));
      screen->connect(*window);
      lifecycle.reset(new tarvo::window::WindowLifecycle(application, *frames, loop));
      lifecycle->connect(*window);
    }
  }

  void disconnect() override {
    // PageRun calls this before it releases its reference to the loop, which lifecycle was given.
    // Resetting an empty pointer does nothing, so the destructor may repeat the call.
    lifecycle.reset();
    keyboard.reset();
    screen.reset();
  }

  // Only the overlay is cleared here; the window lasts until the object is destroyed, which
  // PageRun does after dropping the view.
  void close() override { tarvo::gui::LinuxWebView::setHostOverlay(nullptr); }

  int runWebView(const RunSettings& run, const PageTarget& page, const HostSignalHooks& signals) override {
    return runWebViewCommand(run, page, signals);
  }

 private:
  std::unique_ptr<tarvo::window::LinuxWindow> window;
  std::unique_ptr<tarvo::window::WindowKeyboard> keyboard;
  std::unique_ptr<tarvo::window::WindowScreen> screen;
  std::unique_ptr<tarvo::window::WindowLifecycle> lifecycle;
};

// This initialiser runs as the module loads and registers the class under the name newHostWindow
// asks for.
tarvo::SPClass GtkHostWindow::classObject =
    tarvo::InstantiableClassT<GtkHostWindow>::getInstance(HostWindow::CLASS_NAME);

}  // namespace

// Turns what happens to the game window into the application's life cycle.
//
// - Minimised: suspending (4) and suspended (5), the GL context finishes its
//   work, and the frame driver stops: a minimised game draws nothing.
// - Restored: resuming (6), the frame driver starts again at the
//   application's update interval, then activated (7).
// - Closed: finished (3), the application ends, and the main loop quits.
// - Focus lost (another window, a dialog of the game, went in front of it):
//   touch focus lost (18, null data) on the next turn of the main loop,
//   before the next frame however long frames take, so that the page
//   cancels the touches it holds (their ends will not come).
// Minimising a minimised window or restoring a shown one does nothing.
//
// Closing the window first asks the application whether it may finish (the
// decision FINISH_APPLICATION): an answer of false keeps the window and the
// game as they are (the one asked may go on to ask the user, and finish the
// application itself later); true, or no answer, closes.
//
// connect hooks these to the window's state and close request; the methods
// are public so that a host without a window manager's help (and tests) can
// call them. Main thread only.
#pragma once

#include <glib.h>

#include "linux/framework/FrameDriver.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace window {

class LinuxWindow;

class WindowLifecycle {
 public:
  // loop may be null (nothing to quit on close). The application, driver
  // and window outlive this object.
  WindowLifecycle(framework::Application& application, framework::FrameDriver& driver, GMainLoop* loop);
  ~WindowLifecycle();

  WindowLifecycle(const WindowLifecycle&) = delete;
  WindowLifecycle& operator=(const WindowLifecycle&) = delete;

  void connect(LinuxWindow& window);

  void minimised();
  void restored();
  // The user asks to close the window: closed() unless the application's
  // decision keeps it.
  void closeRequested();
  void closed();
  // Sends touch focus lost on the next turn of the main loop, before the
  // window's next frame (once however often it is called in one turn).
  void focusLost();

  bool isMinimised() const { return minimisedNow; }

 private:
  framework::Application& application;
  framework::FrameDriver& driver;
  GMainLoop* loop;
  bool minimisedNow = false;
  bool closedNow = false;
  void* connectedWindow = nullptr;
  gulong stateHandler = 0;
  gulong deleteHandler = 0;
  gulong focusHandler = 0;
  guint focusLostSource = 0;
};

}  // namespace window
}  // namespace tarvo

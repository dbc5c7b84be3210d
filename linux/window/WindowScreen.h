// Joins the game window's view to the application's screen.
//
// - The view resized (by the user or the window manager): the application's
//   screen takes the view's size in pixels (LinuxApplication::resizeScreen,
//   event 11).
// - Rotation, which a desktop does not have, is simulated from the keyboard:
//   Ctrl+Up turns to portrait, Ctrl+Down to portrait upside down, Ctrl+Left
//   to landscape left and Ctrl+Right to landscape right
//   (LinuxApplication::rotate). A rotation the application accepts turns
//   the window too: the view is asked for the application's new size.
// - Pages get no keyboard events: the first other key pressed (modifiers
//   alone apart) logs a warning saying so, once for the window.
//
// connect hooks these to the window; keyPressed is public so that tests
// feed keys directly. The application and the window outlive this object.
// Main thread only.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

#include "linux/framework/LinuxApplication.h"

namespace tarvo {
namespace window {

class LinuxWindow;

class WindowScreen {
 public:
  explicit WindowScreen(framework::LinuxApplication& application);
  ~WindowScreen();

  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Follows the window's view size from now on, starting with the size the
  // view has, and listens to the window's keys.
  void connect(LinuxWindow& window);

  // The orientation a key turns to (a framework Orientation bit), or 0 when
  // the key is no rotation shortcut.
  static uint32_t orientationForKey(guint keyval, GdkModifierType state);
  // Rotates for a shortcut; answers whether the key was one (whether or not
  // the application turned).
  bool keyPressed(guint keyval, GdkModifierType state);

 private:
  framework::LinuxApplication& application;
  LinuxWindow* window = nullptr;
  unsigned long keyHandler = 0;
  bool warnedOfKeys = false;
};

}  // namespace window
}  // namespace tarvo

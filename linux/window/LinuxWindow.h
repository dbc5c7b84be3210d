// A GTK 3 window that shows an OpenGL ES view: a drawing area with its own
// native X11 window, an EGL window surface on it, and the window's frame
// clock as the frame source.
//
// GTK draws nothing into the drawing area (its "draw" handler claims the
// area); the GL context draws into its screen framebuffer, and presenting
// copies that framebuffer to the window surface with a framebuffer blit and
// swaps buffers. The screen keeps the size given to the context; the blit
// scales it to the surface, whose size is read from EGL (it differs from the
// widget's size when GDK_SCALE is set).
//
// The window runs on X11 (through XWayland on a Wayland desktop): EGL's
// window surfaces need the X11 window id. openDisplay must succeed before a
// window is made. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "linux/util/LinuxGLContext.h"

namespace tarvo {
namespace window {

class LinuxWindow {
 public:
  // Initialises GTK on X11; false, with the reason in error, when no X11
  // display can be opened. Calling it again after success does nothing.
  static bool openDisplay(std::string& error);

  // A shown window of width x height with the given title, realised so that
  // its view can take a surface. Throws IllegalStateException when
  // openDisplay has not succeeded, IllegalArgumentException for a size that
  // is not positive.
  LinuxWindow(const std::string& title, int32_t width, int32_t height);
  ~LinuxWindow();

  LinuxWindow(const LinuxWindow&) = delete;
  LinuxWindow& operator=(const LinuxWindow&) = delete;

  // The surface for a LinuxGLContext on this window's view. The window must
  // outlive the context made with it.
  std::unique_ptr<util::LinuxGLContext::Surface> newSurface();

  // Called once per refresh of the window's frame clock (the host's frame
  // driver counts them); empty to stop.
  void setRefreshHandler(std::function<void()> handler);

  GtkWidget* getWindow() const { return window; }
  GtkWidget* getView() const { return view; }

 private:
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  guint tickId = 0;
  std::function<void()> refreshHandler;
};

}  // namespace window
}  // namespace tarvo

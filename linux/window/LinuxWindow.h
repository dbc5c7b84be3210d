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
// The view takes the size the window manager or the user gives the window;
// the size handler hears each new size of the view in pixels, and setViewSize
// asks for one.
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
  // The same around a view made elsewhere (an embeddable view's widget),
  // which then draws itself: the window only places it, follows its size
  // and gives its frame clock. Throws NullPointerException for a null view.
  LinuxWindow(const std::string& title, int32_t width, int32_t height, GtkWidget* view);
  ~LinuxWindow();

  // Shows text as the window's title.
  void setTitle(const std::string& title);

  LinuxWindow(const LinuxWindow&) = delete;
  LinuxWindow& operator=(const LinuxWindow&) = delete;

  // The surface for a LinuxGLContext on this window's view. The window must
  // outlive the context made with it.
  std::unique_ptr<util::LinuxGLContext::Surface> newSurface();

  // Called once per refresh of the window's frame clock with the frame's
  // time and the display's refresh interval (monotonic microseconds; the
  // interval is 0 when the frame clock does not know it yet); empty to stop.
  typedef std::function<void(int64_t frameTime, int64_t refreshInterval)> RefreshHandler;
  void setRefreshHandler(RefreshHandler handler);

  // Called with the view's size in pixels each time it changes; empty to
  // stop.
  typedef std::function<void(int32_t width, int32_t height)> SizeHandler;
  void setSizeHandler(SizeHandler handler);
  // Asks for a view of width x height pixels; the size handler hears it
  // once the window has it. Sizes that are not positive are ignored.
  void setViewSize(int32_t width, int32_t height);
  // The view's size in pixels.
  int32_t getViewWidth() const;
  int32_t getViewHeight() const;

  GtkWidget* getWindow() const { return window; }
  GtkWidget* getView() const { return view; }
  // The GtkOverlay whose main child is the view.
  GtkWidget* getOverlay() const { return overlay; }

 private:
  LinuxWindow(const std::string& title, int32_t width, int32_t height, GtkWidget* view, bool ownView);
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static void onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);

  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* overlay = nullptr;
  guint tickId = 0;
  RefreshHandler refreshHandler;
  SizeHandler sizeHandler;
  int32_t lastWidth = 0;
  int32_t lastHeight = 0;
};

}  // namespace window
}  // namespace tarvo

// The EGL side of a GTK widget that shows an OpenGL ES view: the X11
// display of GDK, an EGL window surface on the widget's own native window,
// and presentation by blitting the context's screen framebuffer to the
// surface (scaled to the surface's size, read from EGL: it differs from the
// widget's size when GDK_SCALE is set) and swapping buffers.
//
// The widget must have a native window of its own (gdk_window_ensure_native
// once realised) before the surface is made, and must outlive it. Main
// thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "linux/util/LinuxGLContext.h"

namespace tarvo {
namespace window {

std::unique_ptr<util::LinuxGLContext::Surface> newViewSurface(GtkWidget* view);

}  // namespace window
}  // namespace tarvo

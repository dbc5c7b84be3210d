#include "linux/window/LinuxWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "linux/util/ResidentLibraries.h"
#include "linux/window/FrameClockTick.h"
#include "linux/window/ViewSurface.h"

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace window {

namespace {

// Process-wide by nature: GTK starts once a process, on one display, and its
// back ends are chosen once before that. Main thread only.
bool displayOpen = false;
bool backendsChosen = false;

// GTK does not draw the view: the GL context does.
gboolean onDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

// GDK keeps its X display open for the process's life: nothing closes it,
// not even at exit. Opening it, GDK asks GLX which visuals it offers through
// the GL dispatcher, which loads the screen's GLX vendor library
// ("libGLX_<vendor>"). The vendor hangs its records of the display (its
// screens, the driver's screens) on statics of its own and registers a
// close-display hook on the display; the dispatcher unloads the vendor in
// its destructor at exit, which leaves the display holding a hook into
// unmapped code and the records reachable from nowhere (the leak checker
// reports them after the destructors ran). Made resident, the vendors stay
// as long as the display does.
void keepGLXVendorsLoaded() { util::keepLoadedLibrariesResident("libGLX_"); }

}  // namespace

bool LinuxWindow::openDisplay(std::string& error) {
  if (displayOpen) return true;
  // Only X11 is used, and it takes its display from DISPLAY: without one
  // GDK is not touched at all (a failed start leaves a block of its own
  // behind at every try).
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    error = "no X11 display could be opened (is DISPLAY set?)";
    return false;
  }
  // Once: GDK keeps a copy of the list and drops the previous one unfreed,
  // and a program without a display asks again at every load.
  if (!backendsChosen) {
    gdk_set_allowed_backends("x11");
    backendsChosen = true;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "no X11 display could be opened (is DISPLAY set?)";
    return false;
  }
  keepGLXVendorsLoaded();
  displayOpen = true;
  return true;
}

LinuxWindow::LinuxWindow(const std::string& title, int32_t width, int32_t height)
    : LinuxWindow(title, width, height, nullptr, true) {}

LinuxWindow::LinuxWindow(const std::string& title, int32_t width, int32_t height, GtkWidget* givenView)
    : LinuxWindow(title, width, height, givenView, false) {}

LinuxWindow::LinuxWindow(const std::string& title, int32_t width, int32_t height, GtkWidget* givenView, bool ownView) {
  if (!displayOpen) VREK_THROW(IllegalStateException, "The display is not open");
  if (width <= 0 || height <= 0) {
    VREK_THROW(IllegalArgumentException,
               "The window size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive");
  }
  if (!ownView && givenView == nullptr) VREK_THROW(NullPointerException, "The window's view cannot be null");
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  view = ownView ? gtk_drawing_area_new() : givenView;
  // A default size, not a size request: the window may be made smaller.
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (ownView) {
    gtk_widget_set_app_paintable(view, TRUE);
    g_signal_connect(view, "draw", G_CALLBACK(onDraw), nullptr);
  }
  g_signal_connect(view, "size-allocate", G_CALLBACK(&LinuxWindow::onSizeAllocate), this);
  // The view fills an overlay, in which other views (the web view) can be
  // placed above it.
  overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show_all(window);
  gdk_window_ensure_native(gtk_widget_get_window(view));
}

void LinuxWindow::setTitle(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window), title.c_str()); }

LinuxWindow::~LinuxWindow() {
  setRefreshHandler(nullptr);
  sizeHandler = nullptr;
  g_signal_handlers_disconnect_by_data(view, this);
  gtk_widget_destroy(window);
  g_object_unref(window);
}

std::unique_ptr<util::LinuxGLContext::Surface> LinuxWindow::newSurface() { return newViewSurface(view); }

void LinuxWindow::setRefreshHandler(RefreshHandler handler) {
  refreshHandler = std::move(handler);
  if (refreshHandler && tickId == 0) {
    tickId = gtk_widget_add_tick_callback(view, &LinuxWindow::onTick, this, nullptr);
  } else if (!refreshHandler && tickId != 0) {
    gtk_widget_remove_tick_callback(view, tickId);
    tickId = 0;
  }
}

gboolean LinuxWindow::onTick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  return tickFromFrameClock(clock, static_cast<LinuxWindow*>(self)->refreshHandler);
}

void LinuxWindow::setSizeHandler(SizeHandler handler) { sizeHandler = std::move(handler); }

void LinuxWindow::setViewSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int scale = gtk_widget_get_scale_factor(view);
  // The view fills the window: the window takes the view's size in GTK's units.
  gtk_window_resize(GTK_WINDOW(window), std::max(1, width / scale), std::max(1, height / scale));
}

int32_t LinuxWindow::getViewWidth() const {
  return gtk_widget_get_allocated_width(view) * gtk_widget_get_scale_factor(view);
}

int32_t LinuxWindow::getViewHeight() const {
  return gtk_widget_get_allocated_height(view) * gtk_widget_get_scale_factor(view);
}

void LinuxWindow::onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self) {
  LinuxWindow* window = static_cast<LinuxWindow*>(self);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int32_t width = allocation->width * scale;
  const int32_t height = allocation->height * scale;
  if (width <= 0 || height <= 0 || (width == window->lastWidth && height == window->lastHeight)) return;
  window->lastWidth = width;
  window->lastHeight = height;
  if (window->sizeHandler) window->sizeHandler(width, height);
}

}  // namespace window
}  // namespace tarvo

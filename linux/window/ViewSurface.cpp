/*
 * Connects a LinuxGLContext to a GTK widget through EGL on X11. The context gets its EGL display
 * from GDK's own X connection, then a surface on the widget's X window, and present copies each
 * finished frame onto that surface and swaps. The widget is held without a reference, so it must
 * outlive the surface object.
 */
#include "linux/window/ViewSurface.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace window {

namespace {

// Matches whole names in a space-separated list: EGL_KHR_platform is not found in
// EGL_KHR_platform_x11, because an underscore follows the match. A null list, which EGL returns
// when it has no client extensions, holds no name.
bool hasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const size_t length = strlen(name);
  for (const char* at = strstr(extensions, name); at != nullptr; at = strstr(at + 1, name)) {
    if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

// The EGL side of a window's view: the X11 display of GDK, a window surface
// on the view's native window, and presentation by blit and swap.
class ViewSurface : public util::LinuxGLContext::Surface {
 public:
  explicit ViewSurface(GtkWidget* view) : view(view) {}

  EGLDisplay getDisplay() override {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_KHR_platform_x11") &&
        !hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_platform_x11")) {
      VREK_THROW(IllegalStateException, "EGL offers no X11 platform");
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) VREK_THROW(IllegalStateException, "EGL offers no eglGetPlatformDisplayEXT");
    // Requires GDK to run on its X11 back end, which LinuxWindow::openDisplay sees to.
    Display* xDisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
    return getPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay, nullptr);
  }

  EGLint getSurfaceType() override { return EGL_WINDOW_BIT; }

  EGLSurface createEGLSurface(EGLDisplay display, EGLConfig config) override {
    GdkWindow* gdkWindow = gtk_widget_get_window(view);
    // A widget has no GDK window until it is realised.
    if (gdkWindow == nullptr) VREK_THROW(IllegalStateException, "The view has no window to draw on");
    const Window xWindow = gdk_x11_window_get_xid(gdkWindow);
    EGLSurface surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(xWindow), nullptr);
    if (surface == EGL_NO_SURFACE) {
      VREK_THROW(IllegalStateException, "EGL cannot make a window surface (error " + std::to_string(eglGetError()) + ")");
    }
    return surface;
  }

  void destroyEGLSurface(EGLDisplay display, EGLSurface surface) override {
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  }

  void present(util::LinuxGLContext& context) override {
    EGLint surfaceWidth = 0;
    EGLint surfaceHeight = 0;
    // Asked anew for each frame, so a resized window needs no separate notice here.
    eglQuerySurface(context.getEGLDisplay(), context.getEGLSurface(), EGL_WIDTH, &surfaceWidth);
    eglQuerySurface(context.getEGLDisplay(), context.getEGLSurface(), EGL_HEIGHT, &surfaceHeight);
    // Framebuffer 0 is the window surface. A backing of 800x600 on a surface of 1600x1200 is
    // enlarged twofold with linear filtering.
    util::LinuxGLContext::blitColor(context.getResolvedFramebuffer(), context.getBackingWidth(),
                                    context.getBackingHeight(), 0, surfaceWidth, surfaceHeight, GL_LINEAR);
    // A failed swap costs this frame only: it is logged, and the next present tries again.
    if (!eglSwapBuffers(context.getEGLDisplay(), context.getEGLSurface())) {
      VREK_LOG_WARNING("The window's frame was not shown (EGL error 0x%x)", eglGetError());
    }
  }

 private:
  GtkWidget* view;
};

}  // namespace

// Only stores the pointer; EGL is first used when the context calls the surface's methods.
std::unique_ptr<util::LinuxGLContext::Surface> newViewSurface(GtkWidget* view) {
  return std::unique_ptr<util::LinuxGLContext::Surface>(new ViewSurface(view));
}

}  // namespace window
}  // namespace tarvo

// A host's windows seen from the X server under Xvfb, as a window manager
// sees them: the shown top-level window of a process, its properties and
// its pixels. Include GoogleTest before this header: Xlib defines None and
// Bool as macros.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

#include "HostProcess.h"

namespace tarvo {
namespace testing {

// The process id a window says it belongs to (_NET_WM_PID), 0 when it says
// none.
inline pid_t windowProcess(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  pid_t process = 0;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr && type == XA_CARDINAL && format == 32 && count == 1) {
    process = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return process;
}

// The shown top-level window of process, 0 while it has none (GTK also
// keeps an unmapped leader window with the program's name: it is skipped).
inline Window shownWindowOf(Display* display, pid_t process) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (windowProcess(display, children[i]) == process && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The UTF-8 text of a window's property, empty when it has none.
inline std::string utf8Property(Display* display, Window window, Atom property) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr && type == utf8 && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

// The colour (0xRRGGBB) of one pixel of process's shown top-level window,
// as the screen shows it: at x, y, where a negative coordinate counts back
// from the window's far edge (-8: eight pixels in from the right or the
// bottom); -1 while it has no such window.
inline long colourAt(Display* display, pid_t process, int x, int y) {
  const Window window = shownWindowOf(display, process);
  XWindowAttributes attributes;
  if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return -1;
  const Window root = DefaultRootWindow(display);
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, root, x < 0 ? attributes.width + x : x, y < 0 ? attributes.height + y : y,
                        &rootX, &rootY, &child);
  XImage* image = XGetImage(display, root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  const long colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return colour;
}

// The colour at the centre of process's shown top-level window; -1 while
// it has none.
inline long centreColour(Display* display, pid_t process) {
  const Window window = shownWindowOf(display, process);
  XWindowAttributes attributes;
  if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return -1;
  return colourAt(display, process, attributes.width / 2, attributes.height / 2);
}

// The windows under window, front to back at each level, one line each:
// id, position in its parent, size, whether it is viewable, and the colour
// the screen shows at its centre. Says where the screen's pixels come from
// when a test sees a colour it did not expect.
inline std::string windowTree(Display* display, Window window, int depth = 0) {
  std::string lines;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return lines;
  long colour = -1;
  if (attributes.map_state == IsViewable && attributes.width > 0 && attributes.height > 0) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
                          &rootX, &rootY, &child);
    // A point off the screen has no pixel (the server would refuse).
    const bool onScreen = rootX >= 0 && rootY >= 0 && rootX < DisplayWidth(display, DefaultScreen(display)) &&
                          rootY < DisplayHeight(display, DefaultScreen(display));
    if (XImage* image =
            onScreen ? XGetImage(display, DefaultRootWindow(display), rootX, rootY, 1, 1, AllPlanes, ZPixmap) : nullptr) {
      colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
      XDestroyImage(image);
    }
  }
  char line[160];
  snprintf(line, sizeof line, "%*s0x%lx at %d,%d %dx%d %s centre %06lx\n", depth * 2, "", window, attributes.x,
           attributes.y, attributes.width, attributes.height,
           attributes.map_state == IsViewable ? "viewable" : "not viewable", colour);
  lines += line;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
    // XQueryTree lists bottom to top.
    for (unsigned int i = count; i > 0; --i) lines += windowTree(display, children[i - 1], depth + 1);
  }
  if (children != nullptr) XFree(children);
  return lines;
}

// A host test that reads the host's windows from the X server of its run
// (skipped without one).
class HostWindowTest : public HostProcessTest {
 protected:
  explicit HostWindowTest(const char* prefix) : HostProcessTest(prefix) {}
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "cannot open the X display " << getenv("DISPLAY");
    HostProcessTest::SetUp();
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
    HostProcessTest::TearDown();
  }

  Display* display = nullptr;
};

}  // namespace testing
}  // namespace tarvo

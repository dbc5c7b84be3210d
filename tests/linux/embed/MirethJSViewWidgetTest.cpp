// Embeddable views as GTK widgets under Xvfb: the first realised view
// starts the framework and draws the game; a second view in another window
// takes the screen over without a second start, and the game is drawn on
// it; a view whose window goes first lets its surface go, and loading into
// the other view draws there again. Pixels are read back from the X server.
// GoogleTest and the project's headers first: Xlib defines None, Bool and
// Status as macros.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MainLoop.h"
#include "linux/embed/MirethJSView.h"
#include "linux/window/LinuxWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace mirethjs {
namespace {

using testing::iterateMainLoopUntil;

class FinishCounter : public MirethJSViewDelegate {
 public:
  void mirethJSViewDidFinishLoad(MirethJSView&, const std::string&) override { ++finished; }
  void mirethJSViewDidFailLoad(MirethJSView&, const GError* error, const std::string&) override {
    failures.push_back(error->message);
  }
  int finished = 0;
  std::vector<std::string> failures;
};

// How many pixels of the widget's window have the colour.
long pixelsOf(GtkWidget* widget, int red, int green, int blue) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return 0;
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget));
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  XImage* image = XGetImage(display, gdk_x11_window_get_xid(window), 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = static_cast<int>((pixel & image->red_mask) >> 16);
      const int g = static_cast<int>((pixel & image->green_mask) >> 8);
      const int b = static_cast<int>(pixel & image->blue_mask);
      if (abs(r - red) <= 2 && abs(g - green) <= 2 && abs(b - blue) <= 2) ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

class MirethJSViewWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (getenv("DISPLAY") == nullptr || !window::LinuxWindow::openDisplay(error)) {
      GTEST_SKIP() << "no X display: " << error;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/embedded-widget-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name.data();
    // Pages that fill their screen with a colour.
    for (const char* colour : {"red", "blue"}) {
      std::ofstream(folder + "/" + colour + ".html")
          << "<!DOCTYPE html><html><body style=\"margin:0\"><canvas id=\"c\" width=\"160\" height=\"120\">"
             "</canvas><script>var g = document.getElementById('c').getContext('2d');"
             "function f() { g.fillStyle = '"
          << (std::string(colour) == "red" ? "rgb(200, 40, 30)" : "rgb(30, 60, 200)")
          << "'; g.fillRect(0, 0, 160, 120); requestAnimationFrame(f); }"
             "requestAnimationFrame(f);</script></body></html>";
    }
    options.application.applicationId = "embedded-widget-test";
    options.application.bundlePath = folder;
  }
  void TearDown() override {
    for (GtkWidget* window : windows) gtk_widget_destroy(window);
    MirethJSView::endApplication();
  }

  GtkWidget* windowWith(MirethJSView& view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(view.getWidget(), 160, 120);
    gtk_container_add(GTK_CONTAINER(window), view.getWidget());
    gtk_widget_show_all(window);
    windows.push_back(window);
    return window;
  }

  std::string folder;
  MirethJSView::Options options;
  std::vector<GtkWidget*> windows;
};

TEST_F(MirethJSViewWidgetTest, ASecondWidgetTakesTheScreenOverWithoutASecondStart) {
  const int startsBefore = MirethJSView::getStartCount();
  MirethJSView first(160, 120, options);
  FinishCounter delegate;
  first.setDelegate(&delegate);
  EXPECT_EQ(MirethJSView::getApplication(), nullptr) << "started before it was realised";
  windowWith(first);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  first.loadUrl("file://" + folder + "/red.html");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return pixelsOf(first.getWidget(), 200, 40, 30) > 160 * 120 * 9 / 10; }))
      << delegate.failures.size();

  MirethJSView second(160, 120, options);
  second.setDelegate(&delegate);
  windowWith(second);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return second.isAttached(); }));
  EXPECT_EQ(MirethJSView::getStartCount(), startsBefore + 1);
  second.loadUrl("file://" + folder + "/blue.html");
  EXPECT_TRUE(iterateMainLoopUntil([&] { return pixelsOf(second.getWidget(), 30, 60, 200) > 160 * 120 * 9 / 10; }));
  EXPECT_FALSE(first.isAttached());

  // The second view's window goes: its surface goes first; the first view
  // draws again once it loads.
  gtk_widget_destroy(windows.back());
  windows.pop_back();
  EXPECT_FALSE(second.isAttached());
  first.loadUrl("file://" + folder + "/blue.html");
  EXPECT_TRUE(iterateMainLoopUntil([&] { return pixelsOf(first.getWidget(), 30, 60, 200) > 160 * 120 * 9 / 10; }));
  EXPECT_TRUE(delegate.failures.empty()) << delegate.failures.front();
  EXPECT_EQ(delegate.finished, 3);
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo

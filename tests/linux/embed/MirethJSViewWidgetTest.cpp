// Embeddable views as GTK widgets under Xvfb: the first realised view
// starts the framework and draws the game; a second view in another window
// takes the screen over without a second start, and the game is drawn on
// it; a view whose window goes first lets its surface go, and loading into
// the other view draws there again. With the built-in configuration, a page
// runs in the accelerated runtime unless the view setting launch_in_webview
// asks for the web view, which then shows inside the view's widget. Pixels
// are read back from the X server.
// GoogleTest and the project's headers first: Xlib defines None, Bool and
// Status as macros.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MainLoop.h"
#include "PageFolder.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/MirethJSView.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/LinuxWindow.h"
#include "linux/extension/TarvoExtension.h"
#include "linux/framework/LinuxApplication.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Number.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees, and the JavaScript engine (which
// WebKit starts in this process too) keeps process-wide tables; the leak
// checker would report those blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace tarvo {
namespace mirethjs {
namespace {

using com::merovand::service::js::JavaScriptServiceWebView;
using testing::iterateMainLoopUntil;
using testing::PageFolder;

class FinishCounter : public MirethJSViewDelegate {
 public:
  void mirethJSViewDidStartLoad(MirethJSView&) override { ++started; }
  void mirethJSViewDidFinishLoad(MirethJSView&, const std::string& runtime) override {
    ++finished;
    runtimes.push_back(runtime);
  }
  void mirethJSViewDidFailLoad(MirethJSView&, const GError* error, const std::string&) override {
    failures.push_back(error->message);
  }
  int started = 0;
  int finished = 0;
  // The runtime of each finished load.
  std::vector<std::string> runtimes;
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
    ASSERT_FALSE(pages.getPath().empty());
    folder = pages.getPath();
    // Pages that fill their screen with a colour.
    for (const char* colour : {"red", "blue"}) {
      pages.write(std::string(colour) + ".html",
                  std::string("<!DOCTYPE html><html><body style=\"margin:0\"><canvas id=\"c\" width=\"160\" "
                              "height=\"120\"></canvas><script>var g = document.getElementById('c').getContext('2d');"
                              "function f() { g.fillStyle = '") +
                      (std::string(colour) == "red" ? "rgb(200, 40, 30)" : "rgb(30, 60, 200)") +
                      "'; g.fillRect(0, 0, 160, 120); requestAnimationFrame(f); }"
                      "requestAnimationFrame(f);</script></body></html>");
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

  PageFolder pages{"embedded-widget-XXXXXX"};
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

// A host's extension that only looks at where it runs.
class WindowReader : public TarvoExtension {
 public:
  std::string getExtensionName() override { return "WINDOW_READER"; }
};

TEST_F(MirethJSViewWidgetTest, AHostExtensionReadsTheWindowThatShowsTheGame) {
  const std::shared_ptr<WindowReader> extension = TarvoExtension::create<WindowReader>();
  MirethJSView view(160, 120, options);
  EXPECT_EQ(extension->getApplication(), nullptr);
  EXPECT_EQ(extension->getMainWindow(), nullptr);
  GtkWidget* window = windowWith(view);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  EXPECT_EQ(extension->getApplication(), MirethJSView::getApplication());
  EXPECT_EQ(extension->getMainWindow(), window);
  // The window that goes is no longer named.
  gtk_widget_destroy(windows.back());
  windows.pop_back();
  EXPECT_EQ(extension->getMainWindow(), nullptr);
}

// Frames that each take longer than a display refresh, as on a loaded
// machine or in a sanitizer build: the window's frame clock is then always
// due to paint again.
class SlowFrames : public MirethJSViewFrameObserver {
 public:
  void frameDidRun() override {
    ++frames;
    g_usleep(25000);
  }
  int frames = 0;
};

// A load asked for while such frames run starts at once; it used to wait
// behind the frames (for minutes, or for ever while they stayed slow).
TEST_F(MirethJSViewWidgetTest, ALoadStartsWhileFramesTakeLongerThanARefresh) {
  MirethJSView view(160, 120, options);
  FinishCounter delegate;
  view.setDelegate(&delegate);
  windowWith(view);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  SlowFrames slow;
  MirethJSView::setFrameObserver(&slow);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return slow.frames >= 3; }));
  view.loadUrl("file://" + folder + "/red.html");
  const int before = slow.frames;
  // A few frames at most; a hundred is far past any main-loop turn.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return delegate.started > 0 || slow.frames > before + 100; }));
  MirethJSView::setFrameObserver(nullptr);
  EXPECT_EQ(delegate.started, 1) << "frames before the load started: " << slow.frames - before;
  EXPECT_TRUE(delegate.failures.empty()) << delegate.failures.front();
}

// The view settings that choose the runtime of the next load.
SPDictionary launchInWebView(int32_t value) {
  auto settings = std::make_shared<Dictionary>();
  settings->setValue("launch_in_webview", Int32::New(value));
  return settings;
}

// The web-view runtime of the built-in configuration's launcher; null
// without one.
std::shared_ptr<JavaScriptServiceWebView> webViewRuntime() {
  LinuxMirethJSView* launcher = MirethJSView::getLauncher();
  return launcher != nullptr ? std::dynamic_pointer_cast<JavaScriptServiceWebView>(launcher->getWebViewService())
                             : std::shared_ptr<JavaScriptServiceWebView>();
}

// The web-view runtime's WebKit view; null before its first load.
GtkWidget* webKitWidget(const std::shared_ptr<JavaScriptServiceWebView>& runtime) {
  const auto view = std::dynamic_pointer_cast<gui::LinuxWebView>(runtime->getWebView());
  return view ? view->getWidget() : nullptr;
}

TEST_F(MirethJSViewWidgetTest, LaunchInWebViewRunsThePageInAWebViewInsideTheWidget) {
  pages.write("titled.html",
              "<!DOCTYPE html><html><body><script>document.title = 'script ran';</script></body></html>");
  MirethJSView view(160, 120, options);
  FinishCounter delegate;
  view.setDelegate(&delegate);
  // Set and loaded as an embedding program does, before its window shows
  // the view (which starts the runtime).
  view.setSettings(launchInWebView(1));
  view.loadUrl("file://" + folder + "/titled.html");
  windowWith(view);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  const std::shared_ptr<JavaScriptServiceWebView> runtime = webViewRuntime();
  ASSERT_TRUE(runtime) << "the built-in configuration has no web-view runtime";

  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.finished > 0 || !delegate.failures.empty(); }));
  ASSERT_TRUE(delegate.failures.empty()) << delegate.failures.front();
  EXPECT_EQ(delegate.started, 1);
  EXPECT_EQ(delegate.runtimes, std::vector<std::string>{"webview"});
  EXPECT_EQ(MirethJSView::getLauncher()->getActiveRuntime().get(), runtime.get());

  // The page's script ran, and the bridge reached it.
  EXPECT_EQ(runtime->evaluateJavaScriptAndGetResult("document.title"), "script ran");
  EXPECT_EQ(runtime->evaluateJavaScriptAndGetResult("typeof ext.VREK_APP.makeCall"), "function");
  // Shown inside the embedding program's widget, not in a window of its own.
  GtkWidget* web = webKitWidget(runtime);
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(gtk_widget_is_ancestor(web, view.getWidget()));
  EXPECT_TRUE(iterateMainLoopUntil([&] { return gtk_widget_get_mapped(web) == TRUE; }));
  EXPECT_EQ(gtk_widget_get_toplevel(web), windows.back());

  // The embedding program's window goes first: the web view leaves for its
  // offscreen window with the page still in it.
  gtk_widget_destroy(windows.back());
  windows.pop_back();
  EXPECT_TRUE(GTK_IS_OFFSCREEN_WINDOW(gtk_widget_get_toplevel(web)));
  EXPECT_EQ(runtime->evaluateJavaScriptAndGetResult("typeof ext.VREK_APP.makeCall"), "function");
}

TEST_F(MirethJSViewWidgetTest, WithoutLaunchInWebViewThePageRunsInTheAcceleratedRuntime) {
  MirethJSView view(160, 120, options);
  FinishCounter delegate;
  view.setDelegate(&delegate);
  windowWith(view);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  view.setSettings(launchInWebView(0));
  view.loadUrl("file://" + folder + "/red.html");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return pixelsOf(view.getWidget(), 200, 40, 30) > 160 * 120 * 9 / 10; }))
      << (delegate.failures.empty() ? "" : delegate.failures.front());
  EXPECT_EQ(delegate.started, 1);
  EXPECT_EQ(delegate.runtimes, std::vector<std::string>{"brivane"});
  // The web-view runtime is there, and made no WebKit view.
  const std::shared_ptr<JavaScriptServiceWebView> runtime = webViewRuntime();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(webKitWidget(runtime), nullptr);
}

// Records the platform web views as they are made, for as long as it
// lives; then the platform's own maker is back.
class RecordedWebViews {
 public:
  RecordedWebViews() {
    gui::WebView::setMaker([this](bool accelerated) {
      auto view = std::make_shared<gui::LinuxWebView>(accelerated);
      view->init();
      made.push_back(view);
      return std::static_pointer_cast<gui::WebView>(view);
    });
  }
  ~RecordedWebViews() {
    gui::WebView::setMaker([](bool accelerated) {
      auto view = std::make_shared<gui::LinuxWebView>(accelerated);
      view->init();
      return std::static_pointer_cast<gui::WebView>(view);
    });
  }
  // The first live web view other than except that has a WebKit view.
  std::shared_ptr<gui::LinuxWebView> loadedOtherThan(const gui::SPWebView& except) const {
    for (const auto& weak : made) {
      const std::shared_ptr<gui::LinuxWebView> view = weak.lock();
      if (view && view != except && view->getWidget() != nullptr) return view;
    }
    return std::shared_ptr<gui::LinuxWebView>();
  }
  std::vector<std::weak_ptr<gui::LinuxWebView>> made;
};

// Two views in one process: each view's pages show their web views in that
// view's widget, whichever view loads or is drawn into later, and a view
// whose window goes takes only its own pages' web views offscreen.
TEST_F(MirethJSViewWidgetTest, EachViewHostsTheWebViewsOfItsOwnPages) {
  RecordedWebViews webViews;
  pages.write("notice.html", "<!DOCTYPE html><html><body>notice</body></html>");
  pages.write("opens-dialog.html",
              "<!DOCTYPE html><html><body><script>var app = ext.VREK_APP;"
              "var id = app.makeCall('createWebDialog');"
              "app.makeCallAsync('showWebDialog', id, 'notice.html', function () {});</script></body></html>");
  pages.write("titled.html", "<!DOCTYPE html><html><body><script>document.title = 'web';</script></body></html>");
  MirethJSView first(160, 120, options);
  FinishCounter delegate;
  first.setDelegate(&delegate);
  windowWith(first);
  ASSERT_TRUE(iterateMainLoopUntil([] { return MirethJSView::getApplication() != nullptr; }));
  const std::shared_ptr<JavaScriptServiceWebView> runtime = webViewRuntime();
  ASSERT_TRUE(runtime);
  // The first view's game opens a web dialog over itself.
  first.setSettings(launchInWebView(0));
  first.loadUrl("file://" + folder + "/opens-dialog.html");
  std::shared_ptr<gui::LinuxWebView> dialog;
  ASSERT_TRUE(iterateMainLoopUntil([&] {
    dialog = webViews.loadedOtherThan(runtime->getWebView());
    return dialog != nullptr || !delegate.failures.empty();
  }));
  ASSERT_TRUE(delegate.failures.empty()) << delegate.failures.front();
  GtkWidget* dialogWidget = dialog->getWidget();
  EXPECT_TRUE(gtk_widget_is_ancestor(dialogWidget, first.getWidget()));

  // The second view is drawn into, then loads a page into the web-view
  // runtime, which shows in the second view; the dialog stays over the
  // first view's game.
  MirethJSView second(160, 120, options);
  second.setDelegate(&delegate);
  windowWith(second);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return second.isAttached(); }));
  EXPECT_TRUE(gtk_widget_is_ancestor(dialogWidget, first.getWidget())) << "once the second view is drawn into";
  second.setSettings(launchInWebView(1));
  second.loadUrl("file://" + folder + "/titled.html");
  GtkWidget* web = nullptr;
  ASSERT_TRUE(iterateMainLoopUntil([&] {
    web = webKitWidget(runtime);
    return (web != nullptr && gtk_widget_is_ancestor(web, second.getWidget())) || !delegate.failures.empty();
  }));
  ASSERT_TRUE(delegate.failures.empty()) << delegate.failures.front();
  EXPECT_TRUE(gtk_widget_is_ancestor(dialogWidget, first.getWidget())) << "once the second view loaded";
  EXPECT_FALSE(gtk_widget_is_ancestor(web, first.getWidget()));

  // The second view's window goes: its page's web view goes offscreen, the
  // dialog stays where it is.
  gtk_widget_destroy(windows.back());
  windows.pop_back();
  EXPECT_TRUE(GTK_IS_OFFSCREEN_WINDOW(gtk_widget_get_toplevel(web)));
  EXPECT_TRUE(gtk_widget_is_ancestor(dialogWidget, first.getWidget())) << "once the second view went";
  EXPECT_EQ(gtk_widget_get_toplevel(dialogWidget), windows.back());
  EXPECT_TRUE(iterateMainLoopUntil([&] { return delegate.finished >= 2; }));
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo

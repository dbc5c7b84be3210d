// The splash plug-in in a container host shown in a window under Xvfb: the
// splash at start, the engine's view refusing input while it shows, the hide
// after the delay, the redraw when the host changes size, and the end of
// the plug-in's observations and scheduled work.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "linux/container/ContainerConfiguration.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/NotificationCenter.h"
#include "linux/container/PluginRegistry.h"
#include "linux/container/WebViewEngine.h"
#include "linux/splash/SplashPlugin.h"
#include "linux/window/LinuxWindow.h"

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace splash {
namespace {

using container::ContainerConfiguration;
using container::ContainerHost;
using container::NotificationCenter;

// An engine whose view is a green event box that counts the button presses
// it receives.
class InputCountingEngine : public container::WebViewEngine {
 public:
  InputCountingEngine() {
    view = gtk_event_box_new();
    g_object_ref_sink(view);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { background-color: #00ff00; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(onPress), this);
  }
  ~InputCountingEngine() override {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_unref(view);
  }

  void loadRequest(const container::SPURLRequest&) override {}
  SPError loadHTMLString(const std::string&, const std::string&) override { return SPError(); }
  void evaluateJavaScript(const std::string&, const EvaluationHandler&) override {}
  std::string getURL() override { return std::string(); }
  bool canLoadRequest(const container::SPURLRequest&) override { return false; }
  bool shouldAllowRequestForURL(const std::string&) override { return false; }
  void updateWithInfo(const SPDictionary&) override {}
  GtkWidget* getEngineWebView() override { return view; }

  int presses = 0;

 private:
  static gboolean onPress(GtkWidget*, GdkEventButton*, gpointer self) {
    ++static_cast<InputCountingEngine*>(self)->presses;
    return TRUE;
  }
  GtkWidget* view = nullptr;
};

class SplashPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (getenv("DISPLAY") == nullptr || !window::LinuxWindow::openDisplay(error)) {
      GTEST_SKIP() << "no X display: " << error;
    }
    container::PluginRegistry::registerEngine("InputCountingEngine",
                                              [this](const container::ContainerHost&, int32_t, int32_t) {
      auto made = std::make_shared<InputCountingEngine>();
      engine = made.get();
      return made;
    });
  }

  void TearDown() override {
    host.reset();
    if (window) gtk_widget_destroy(window);
    window = nullptr;
  }

  // A host of 320 x 568 with the splash as an onload plug-in and the given
  // settings (a JSON object's members), shown in a window and started.
  void startHost(const std::string& settings) {
    const std::string text = "{\"engine\": \"InputCountingEngine\", \"settings\": {" + settings +
                             "}, \"plugins\": {\"Splash\": {\"factory\": \"SplashPlugin\", \"onload\": true}}}";
    host = std::make_unique<ContainerHost>(ContainerConfiguration::parse(text, "/nonexistent"), 320, 568);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), host->getWidget());
    gtk_widget_show_all(window);
    host->start();
    plugin = std::dynamic_pointer_cast<SplashPlugin>(host->findPluginInstance("Splash"));
  }

  // Runs the main loop until done or twenty seconds have passed (a
  // deadline for a stuck test, not a measure).
  static bool iterateUntil(const std::function<bool()>& done) {
    const int64_t end = g_get_monotonic_time() + 20000000;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  // Lets pending work and drawing happen.
  static void settle() {
    const int64_t end = g_get_monotonic_time() + 200000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // The RGB of the window at (x, y), read from the X server.
  uint32_t windowPixel(int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), x, y, 1, 1);
    if (pixbuf == nullptr) return 0xffffffffu;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const uint32_t rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    g_object_unref(pixbuf);
    return rgb;
  }

  // A button press sent to the engine's view as the display would send it.
  void pressOnEngineView() {
    GtkWidget* view = engine->getEngineWebView();
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.send_event = FALSE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = 10;
    event->button.y = 10;
    event->button.button = 1;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // The size in pixels of the splash surface the plug-in shows.
  static void shownSize(SplashPlugin& plugin, int& width, int& height) {
    width = height = 0;
    cairo_surface_t* surface = nullptr;
    g_object_get(plugin.getImageView(), "surface", &surface, nullptr);
    if (!surface) return;
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    cairo_surface_destroy(surface);
  }

  static std::string hex(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb);
    return text;
  }

  std::unique_ptr<ContainerHost> host;
  GtkWidget* window = nullptr;
  InputCountingEngine* engine = nullptr;
  std::shared_ptr<SplashPlugin> plugin;
};

TEST_F(SplashPluginTest, ShownAtStartFromTheHostsSettings) {
  startHost(
      "\"DefaultMirethSplashBackgroundColor\": \"#fff\", \"DefaultMirethSplashDelay\": 60,"
      "\"DefaultMirethSplashScaleMode\": \"scaleToFill\", \"DefaultMirethSplashPadding\": \"10%\"");
  ASSERT_TRUE(plugin);
  EXPECT_EQ("scaleToFill", plugin->getSettings().scaleMode);
  EXPECT_EQ("#fff", plugin->getSettings().backgroundColor);
  EXPECT_EQ(60000, plugin->getSettings().delay);
  EXPECT_EQ("10%", plugin->getSettings().padding);
  ASSERT_NE(nullptr, plugin->getImageView());
  EXPECT_EQ(GTK_WIDGET(host->getOverlay()), gtk_widget_get_parent(plugin->getImageView()));
  int width = 0, height = 0;
  shownSize(*plugin, width, height);
  EXPECT_EQ(320 * gtk_widget_get_scale_factor(window), width);
  EXPECT_EQ(568 * gtk_widget_get_scale_factor(window), height);

  // On screen: the padding in the background colour over the engine's green
  // view, the stretched picture inside it.
  ASSERT_TRUE(iterateUntil([&] { return windowPixel(5, 5) == 0xffffff; })) << hex(windowPixel(5, 5));
  EXPECT_EQ("f0a830", hex(windowPixel(40, 40)));
  EXPECT_EQ("ffffff", hex(windowPixel(160, 284)));
}

TEST_F(SplashPluginTest, EngineViewRefusesInputUntilHidden) {
  // The press is sent before the main loop turns, so well within the
  // second.
  startHost("\"DefaultMirethSplashDelay\": \"1.5\"");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(1000, plugin->getSettings().delay);
  ASSERT_NE(nullptr, plugin->getImageView());
  ASSERT_TRUE(gtk_widget_get_realized(engine->getEngineWebView()));
  EXPECT_FALSE(host->isInteractionEnabled());
  pressOnEngineView();
  EXPECT_EQ(0, engine->presses);

  ASSERT_TRUE(iterateUntil([&] { return plugin->getImageView() == nullptr; }));
  EXPECT_TRUE(host->isInteractionEnabled());
  pressOnEngineView();
  EXPECT_EQ(1, engine->presses);
}

TEST_F(SplashPluginTest, HiddenNoEarlierThanTheDelay) {
  const int64_t start = g_get_monotonic_time();
  startHost("\"DefaultMirethSplashDelay\": \"1\"");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(1000, plugin->getSettings().delay);
  ASSERT_NE(nullptr, plugin->getImageView());
  GtkWidget* shown = plugin->getImageView();
  g_object_ref(shown);
  ASSERT_TRUE(iterateUntil([&] { return plugin->getImageView() == nullptr; }));
  EXPECT_GE(g_get_monotonic_time() - start, 1000000);
  // Removed from the host's overlay.
  EXPECT_EQ(nullptr, gtk_widget_get_parent(shown));
  g_object_unref(shown);
  // The engine's green view shows again.
  EXPECT_TRUE(iterateUntil([&] { return windowPixel(5, 5) == 0x00ff00; })) << hex(windowPixel(5, 5));
}

TEST_F(SplashPluginTest, RedrawnForANewSizeWhileShownOnly) {
  startHost("\"DefaultMirethSplashDelay\": 60");
  ASSERT_TRUE(plugin);
  const int scale = gtk_widget_get_scale_factor(window);
  EXPECT_EQ(1u, NotificationCenter::getDefault().countObservers(plugin.get()));
  GtkWidget* first = plugin->getImageView();

  gtk_window_resize(GTK_WINDOW(window), 400, 300);
  gtk_widget_set_size_request(host->getWidget(), 400, 300);
  ASSERT_TRUE(iterateUntil([&] {
    int width = 0, height = 0;
    if (plugin->getImageView() && plugin->getImageView() != first) shownSize(*plugin, width, height);
    return width == 400 * scale && height == 300 * scale;
  })) << "host " << host->getWidth() << "x" << host->getHeight();
  EXPECT_EQ(400, host->getWidth());
  EXPECT_EQ(300, host->getHeight());
  // Still shown, input still refused: the hide was not moved or run.
  EXPECT_FALSE(host->isInteractionEnabled());

  plugin->hideSplash();
  EXPECT_EQ(nullptr, plugin->getImageView());
  EXPECT_TRUE(host->isInteractionEnabled());
  EXPECT_EQ(0u, NotificationCenter::getDefault().countObservers(plugin.get()));
  // A size change after the hide draws nothing.
  gtk_widget_set_size_request(host->getWidget(), 500, 350);
  gtk_window_resize(GTK_WINDOW(window), 500, 350);
  ASSERT_TRUE(iterateUntil([&] { return host->getWidth() == 500; }));
  settle();
  EXPECT_EQ(nullptr, plugin->getImageView());
}

TEST_F(SplashPluginTest, EndingTheHostWhileShownDropsTheSplashAndItsHide) {
  startHost("\"DefaultMirethSplashDelay\": \"0\"");
  ASSERT_TRUE(plugin);
  GtkWidget* shown = plugin->getImageView();
  ASSERT_NE(nullptr, shown);
  g_object_ref(shown);
  host.reset();
  EXPECT_EQ(nullptr, plugin->getImageView());
  EXPECT_EQ(0u, NotificationCenter::getDefault().countObservers(plugin.get()));
  EXPECT_EQ(nullptr, gtk_widget_get_parent(shown));
  g_object_unref(shown);
  // The scheduled hide was dropped: turning the loop touches nothing gone.
  settle();
  plugin.reset();
  settle();
}

}  // namespace
}  // namespace splash
}  // namespace tarvo

// The game window's screen under Xvfb: a Linux application drawing through
// the window's view follows the view's size, and the rotation shortcuts turn
// the application and the window.
#include "linux/window/WindowScreen.h"

#include <GLES2/gl2.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TemporaryFolder.h"
#include "framework/FrameworkFixtures.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Data.h"
#include "tarvo/Geometry.h"
#include "tarvo/Number.h"
#include "tarvo/ValueHolder.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace window {
namespace {

// Records "<type>:<data>" of the application's other events: a size as
// "<width>x<height>", a number as its value.
class EventLog : public framework::ApplicationAdapter {
 public:
  void applicationEvent(const framework::ApplicationEvent& event) override {
    lines.push_back(testing::describeApplicationEvent(event));
  }
  std::vector<std::string> lines;
};

class WindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
    ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-window-screen"));
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // The one service a start needs: a decision maker (from the framework
    // fixtures).
    framework::Application::frameworkConfigurationData = util::Cipher::cipher(
        std::make_shared<Data>(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                           "<key>ApplicationContext</key><dict><key>Modules</key><dict><key>m</key><dict>"
                                           "<key>Services</key><dict><key>tarvo::testing::DecisionService</key>"
                                           "<dict/></dict></dict></dict></dict>"
                                           "</dict></plist>\n")),
        "");
  }
  void TearDown() override {
    screen.reset();
    if (application) {
      if (application->isInitialized()) application->end();
      framework::Application::setInstance(framework::SPApplication());
      application.reset();
    }
    window.reset();
    framework::Application::frameworkConfigurationData.reset();
    if (!root.empty()) {
      const std::string command = "rm -rf '" + root + "'";
      ASSERT_EQ(system(command.c_str()), 0);
    }
  }

  // A window of width x height and an application drawing on it.
  void open(int32_t width, int32_t height) {
    window.reset(new LinuxWindow("screen", width, height));
    iterateUntil([&] { return window->getViewWidth() == width && window->getViewHeight() == height; });
    framework::LinuxApplication::Settings settings;
    settings.applicationId = "window-screen-test";
    LinuxWindow* shown = window.get();
    settings.glSurface = [shown] { return shown->newSurface(); };
    application = std::make_shared<framework::LinuxApplication>(settings);
    framework::Application::setInstance(application);
    application->init(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // The machine's memory pressure would add a warning to the events the
    // tests expect.
    application->getMemoryPressureMonitor().stop();
    events = std::make_shared<EventLog>();
    application->addApplicationListener(events);
    screen.reset(new WindowScreen(*application));
    screen->connect(*window);
  }

  // Runs the main loop until done or ten seconds have passed (a loaded
  // machine under the sanitizers is slow to resize and draw a window).
  static void iterateUntil(const std::function<bool()>& done) {
    const int64_t end = g_get_monotonic_time() + 10000000;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // Lets the window settle: what is pending runs, for a tenth of a second.
  static void settle() {
    const int64_t end = g_get_monotonic_time() + 100000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // The RGB of the window's view at (x, y), read from the X server.
  uint32_t windowPixel(int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(window->getView()), x, y, 1, 1);
    if (pixbuf == nullptr) return 0xffffffffu;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const uint32_t rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    g_object_unref(pixbuf);
    return rgb;
  }

  std::string root;
  std::unique_ptr<LinuxWindow> window;
  std::shared_ptr<framework::LinuxApplication> application;
  std::shared_ptr<EventLog> events;
  std::unique_ptr<WindowScreen> screen;
};

TEST_F(WindowScreenTest, TheShortcutsAreControlAndAnArrow) {
  struct Row {
    const char* label;
    guint keyval;
    GdkModifierType state;
    uint32_t orientation;
  };
  const Row rows[] = {
      {"Ctrl+Up", GDK_KEY_Up, GDK_CONTROL_MASK, framework::ORIENTATION_PORTRAIT},
      {"Ctrl+Down", GDK_KEY_Down, GDK_CONTROL_MASK, framework::ORIENTATION_PORTRAIT_UPSIDE_DOWN},
      {"Ctrl+Left", GDK_KEY_Left, GDK_CONTROL_MASK, framework::ORIENTATION_LANDSCAPE_LEFT},
      {"Ctrl+Right on the keypad", GDK_KEY_KP_Right, GDK_CONTROL_MASK, framework::ORIENTATION_LANDSCAPE_RIGHT},
      {"Ctrl+Right with Num Lock on", GDK_KEY_Right, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD2_MASK),
       framework::ORIENTATION_LANDSCAPE_RIGHT},
      {"Right alone is the game's", GDK_KEY_Right, static_cast<GdkModifierType>(0), 0},
      {"Ctrl+Shift+Right is not one", GDK_KEY_Right,
       static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 0},
      {"Ctrl+R is not one", GDK_KEY_r, GDK_CONTROL_MASK, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.orientation, WindowScreen::orientationForKey(row.keyval, row.state));
  }
}

// 320x480 turned to landscape right by the shortcut, delivered as a key
// event of the window: the application is 480x320 with events 9, 11, 10,
// the window turns with it without telling the size once more, and the
// frame drawn after it fills the turned window.
TEST_F(WindowScreenTest, TheRotationShortcutTurnsTheApplicationAndTheWindow) {
  open(320, 480);
  EXPECT_EQ(framework::ORIENTATION_PORTRAIT, application->getOrientation());

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->getWindow())));
  key->key.keyval = GDK_KEY_Right;
  key->key.state = GDK_CONTROL_MASK;
  key->key.send_event = TRUE;
  gtk_widget_event(window->getWindow(), key);
  gdk_event_free(key);

  EXPECT_EQ(480u, application->getWidth());
  EXPECT_EQ(320u, application->getHeight());
  iterateUntil([&] { return window->getViewWidth() == 480 && window->getViewHeight() == 320; });
  settle();
  EXPECT_EQ(480, window->getViewWidth());
  EXPECT_EQ(320, window->getViewHeight());
  EXPECT_EQ((std::vector<std::string>{"9:8", "11:480x320", "10:1"}), events->lines);

  auto context = std::dynamic_pointer_cast<util::LinuxGLContext>(application->getGLContext());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(480, context->getBackingWidth());
  EXPECT_EQ(320, context->getBackingHeight());
  context->runInContext([&] {
    glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  // A window surface learns its new size from the X server at a swap: the
  // frames after a resize fill the window, as a running game's do.
  uint32_t corner = 0;
  iterateUntil([&] {
    context->present();
    return (corner = windowPixel(479, 319)) == 0x00ff00;
  });
  EXPECT_EQ(0x00ff00u, corner) << std::hex << corner;

  // The turned-to orientation again: nothing.
  EXPECT_TRUE(screen->keyPressed(GDK_KEY_Right, GDK_CONTROL_MASK));
  {
    // Keys the page would want: a warning that they do not reach it, once;
    // a modifier alone says nothing.
    testing::LogCaptureScope warnings(VREK_LOG_LEVEL_WARNING);
    EXPECT_FALSE(screen->keyPressed(GDK_KEY_Control_L, static_cast<GdkModifierType>(0)));
    EXPECT_TRUE(warnings.messages().empty());
    EXPECT_FALSE(screen->keyPressed(GDK_KEY_a, GDK_CONTROL_MASK));
    EXPECT_FALSE(screen->keyPressed(GDK_KEY_space, static_cast<GdkModifierType>(0)));
    ASSERT_EQ(warnings.messages().size(), 1u);
    EXPECT_EQ(warnings.messages()[0].rfind("Key presses do not reach the page", 0), 0u) << warnings.messages()[0];
  }
  settle();
  EXPECT_EQ(3u, events->lines.size());
}

// The user (here: the test, as a window manager would) resizes the window:
// the screen takes the view's size, event 11 says so, and what is drawn
// fills the new view.
TEST_F(WindowScreenTest, AResizedWindowResizesTheScreen) {
  open(160, 120);
  window->setViewSize(200, 100);
  iterateUntil([&] { return !events->lines.empty(); });
  settle();
  EXPECT_EQ((std::vector<std::string>{"11:200x100"}), events->lines);
  EXPECT_EQ(200u, application->getWidth());
  EXPECT_EQ(100u, application->getHeight());
  EXPECT_EQ(200, application->getGLContext()->getBackingWidth());
  EXPECT_EQ(100, application->getGLContext()->getBackingHeight());
  auto context = std::dynamic_pointer_cast<util::LinuxGLContext>(application->getGLContext());
  ASSERT_NE(context, nullptr);
  context->runInContext([&] {
    glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  uint32_t corner = 0;
  iterateUntil([&] {
    context->present();
    return (corner = windowPixel(199, 99)) == 0x0000ff;
  });
  EXPECT_EQ(0x0000ffu, corner) << std::hex << corner;
}

}  // namespace
}  // namespace window
}  // namespace tarvo

// A page in a real window under Xvfb: it draws on a canvas and answers
// clicks. Pointer events are put on the view's window through GDK, so GTK
// delivers them to the window's input as it does the display's, and the
// window's pixels are read back from the X server to see the page react.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "TemporaryFolder.h"
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/input/LinuxInput.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/window/LinuxWindow.h"
#include "linux/window/WindowInput.h"
#include "tarvo/Data.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Timer.h"

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::js::JavaScriptServiceJSCore;
using framework::Application;

const char* const CONFIGURATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>\n"
    " <key>ApplicationContext</key><dict>\n"
    "  <key>logMinimumLevel</key><integer>3</integer>\n"
    "  <key>Modules</key><dict>\n"
    "   <key>MirethJS</key><dict><key>Services</key><dict>\n"
    "    <key>jsService</key><dict>\n"
    "     <key>serviceClassName</key><string>com::merovand::service::js::JavaScriptServiceJSCore</string>\n"
    "     <key>mandatory</key><true/>\n"
    "     <key>ServiceContext</key><dict><key>data</key><dict>\n"
    "      <key>webglEnabled</key><false/>\n"
    "     </dict></dict>\n"
    "    </dict>\n"
    "   </dict></dict>\n"
    "  </dict>\n"
    " </dict>\n"
    "</dict></plist>\n";

const int32_t SIZE = 64;

// The application's decision maker here: it decides nothing.
class Undecided : public framework::ApplicationDecisionMaker {
 public:
  framework::SPApplicationDecisionMakerResponse makeADecision(const framework::SPApplicationDecisionMakerData&) override {
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(false, SPObject());
  }
};

class WindowClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!window::LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
    ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-click"));
    setenv("XDG_DATA_HOME", root.c_str(), 1);

    gameWindow.reset(new window::LinuxWindow("click", SIZE, SIZE));
    iterateUntil([&] { return gtk_widget_get_mapped(gameWindow->getView()) != FALSE; });
    Application::frameworkConfigurationData =
        util::Cipher::cipher(std::make_shared<Data>(std::string(CONFIGURATION)), "");
    framework::LinuxApplication::Settings settings;
    settings.applicationId = "click-test";
    settings.bundlePath = VREK_CLICK_PAGE;
    window::LinuxWindow* shown = gameWindow.get();
    settings.glSurface = [shown] { return shown->newSurface(); };
    application = std::make_shared<framework::LinuxApplication>(settings);
    Application::setInstance(application);
    application->setApplicationDecisionMaker(std::make_shared<Undecided>());
    application->init(SIZE, SIZE);
    context = std::dynamic_pointer_cast<util::LinuxGLContext>(application->getGLContext());
    ASSERT_TRUE(context);
    service = std::dynamic_pointer_cast<JavaScriptServiceJSCore>(
        application->getApplicationContext()->getServiceRegistry()->getServiceByName("jsService"));
    ASSERT_TRUE(service);
    auto input = std::dynamic_pointer_cast<input::LinuxInput>(application->getInput());
    ASSERT_TRUE(input);
    windowInput.reset(new window::WindowInput(*input));
    windowInput->connect(*gameWindow);
    application->didFinishLaunching(SPObject());
    service->loadFromPath(io::FileSystem::APP_STORAGE, "index.html");
    ASSERT_TRUE(service->isPageLoaded());
  }

  void TearDown() override {
    windowInput.reset();
    if (application && application->isInitialized()) application->end();
    Application::setInstance(framework::SPApplication());
    Application::frameworkConfigurationData.reset();
    application.reset();
    gameWindow.reset();
    if (!root.empty()) {
      ASSERT_EQ(0, system(("rm -rf '" + root + "'").c_str()));
    }
  }

  static void iterateUntil(const std::function<bool()>& done) {
    const int64_t end = g_get_monotonic_time() + 5000000;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // One frame of the page, presented to the window, and the window's events.
  void frame() {
    context->runInContext([&] {
      application->getTimer()->update();
      application->notifyApplicationTick(SPObject());
      context->present();
    });
    const int64_t end = g_get_monotonic_time() + 16000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // Frames until the window's centre shows rgb; what it shows at the end.
  uint32_t framesUntilCentreIs(uint32_t rgb) {
    uint32_t shown = 0;
    for (int i = 0; i < 300 && (shown = centre()) != rgb; ++i) frame();
    return shown;
  }

  // The RGB of the window's view at its centre, read from the X server.
  uint32_t centre() {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(gameWindow->getView()), SIZE / 2, SIZE / 2, 1, 1);
    if (pixbuf == nullptr) return 0xffffffffu;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const uint32_t rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    g_object_unref(pixbuf);
    return rgb;
  }

  // Puts a pointer event of the primary button on the view's window, as the
  // display would deliver it.
  void putButton(GdkEventType type, double x, double y, uint32_t time) {
    GdkWindow* view = gtk_widget_get_window(gameWindow->getView());
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(view));
    event->button.send_event = TRUE;
    event->button.time = time;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(view))));
    gdk_event_put(event);
    gdk_event_free(event);
  }

  // A touch-screen event of the finger numbered sequence.
  void putTouch(GdkEventType type, uintptr_t sequence, double x, double y, uint32_t time) {
    GdkWindow* view = gtk_widget_get_window(gameWindow->getView());
    GdkEvent* event = gdk_event_new(type);
    event->touch.window = GDK_WINDOW(g_object_ref(view));
    event->touch.send_event = TRUE;
    event->touch.time = time;
    event->touch.x = x;
    event->touch.y = y;
    event->touch.sequence = reinterpret_cast<GdkEventSequence*>(sequence);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(view))));
    gdk_event_put(event);
    gdk_event_free(event);
  }

  // A press and a release 50 ms later at the view's centre.
  void click(uint32_t time) {
    putButton(GDK_BUTTON_PRESS, SIZE / 2, SIZE / 2, time);
    putButton(GDK_BUTTON_RELEASE, SIZE / 2, SIZE / 2, time + 50);
  }

  std::string page(const char* expression) { return service->evaluateJavaScriptAndGetResult(expression); }

  std::string root;
  std::unique_ptr<window::LinuxWindow> gameWindow;
  std::shared_ptr<framework::LinuxApplication> application;
  std::shared_ptr<util::LinuxGLContext> context;
  std::shared_ptr<JavaScriptServiceJSCore> service;
  std::unique_ptr<window::WindowInput> windowInput;
};

TEST_F(WindowClickTest, ThePageAnswersClicksInTheWindow) {
  EXPECT_EQ(0xff0000u, framesUntilCentreIs(0xff0000)) << std::hex << "before any click";

  click(1000);
  EXPECT_EQ(0x00ff00u, framesUntilCentreIs(0x00ff00)) << std::hex << "after one click";
  EXPECT_EQ("1", page("touchStarts"));
  EXPECT_EQ("1", page("clicks"));
  EXPECT_EQ("0", page("doubleClicks"));

  // The next click at the same place, soon after: a double click.
  click(1200);
  EXPECT_EQ(0x0000ffu, framesUntilCentreIs(0x0000ff)) << std::hex << "after the second click";
  iterateUntil([&] { return page("doubleClicks") == "1"; });
  EXPECT_EQ("2", page("touchStarts"));
  EXPECT_EQ("2", page("clicks"));
  EXPECT_EQ("1", page("doubleClicks"));

  // A touch-screen tap while another finger is down elsewhere is no click;
  // a tap alone is.
  putTouch(GDK_TOUCH_BEGIN, 0x100, 10, 10, 5000);
  putTouch(GDK_TOUCH_BEGIN, 0x200, 50, 50, 5010);
  putTouch(GDK_TOUCH_END, 0x200, 50, 50, 5020);
  putTouch(GDK_TOUCH_END, 0x100, 10, 10, 5030);
  putTouch(GDK_TOUCH_BEGIN, 0x300, 20, 20, 9000);
  putTouch(GDK_TOUCH_END, 0x300, 20, 20, 9050);
  EXPECT_EQ(0xff0000u, framesUntilCentreIs(0xff0000)) << std::hex << "after the touch-screen tap";
  EXPECT_EQ("5", page("touchStarts"));
  EXPECT_EQ("3", page("clicks"));
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

// The game window on an X server (the tests run under Xvfb): the view's
// EGL window surface shows what the GL context cleared, read back from the
// X window; the frame clock drives the frame driver.
#include "linux/window/LinuxWindow.h"

#include <GLES2/gl2.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/framework/FrameDriver.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/window/WindowInput.h"
#include "linux/window/WindowLifecycle.h"
#include "MainLoop.h"
#include "tarvo/input/Input.h"
#include "TestApplication.h"
#include "tarvo/Number.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ApplicationListener.h"

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace window {
namespace {

class LinuxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
  }

  // Runs the main loop until done or about two seconds have passed.
  static void iterateUntil(const std::function<bool()>& done) {
    const int64_t end = g_get_monotonic_time() + 2000000;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // The RGB of the window's view at (x, y), read from the X server.
  static uint32_t windowPixel(LinuxWindow& window, int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(window.getView()), x, y, 1, 1);
    if (pixbuf == nullptr) return 0xffffffffu;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const uint32_t rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    g_object_unref(pixbuf);
    return rgb;
  }
};

TEST_F(LinuxWindowTest, TheViewShowsTheClearedScreen) {
  LinuxWindow window("clear", 64, 48);
  iterateUntil([&] { return gtk_widget_get_mapped(window.getView()) != FALSE; });
  util::LinuxGLContext context(window.newSurface(), 64, 48);
  EXPECT_NE(EGL_NO_SURFACE, context.getEGLSurface());

  const struct {
    const char* label;
    float r, g, b;
    uint32_t rgb;
  } rows[] = {
      {"red", 1, 0, 0, 0xff0000},
      {"blue", 0, 0, 1, 0x0000ff},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    context.runInContext([&] {
      glBindFramebuffer(GL_FRAMEBUFFER, context.getDefaultFramebuffer());
      glClearColor(row.r, row.g, row.b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    });
    context.present();
    // The screen framebuffer holds the colour ...
    const std::vector<uint8_t> pixels = context.readPixels();
    ASSERT_EQ(64u * 48u * 4u, pixels.size());
    EXPECT_EQ(row.rgb, (uint32_t(pixels[0]) << 16) | (uint32_t(pixels[1]) << 8) | pixels[2]);
    // ... and the window shows it, corners included.
    uint32_t shown = 0;
    iterateUntil([&] { return (shown = windowPixel(window, 0, 0)) == row.rgb; });
    EXPECT_EQ(row.rgb, shown) << std::hex << "top left: " << shown;
    EXPECT_EQ(row.rgb, windowPixel(window, 63, 47)) << "bottom right";
  }
}

// The frame clock's refreshes make frames on the driver's deadlines: at
// 1/30 s the deadlines lie a period apart from the start, so the k-th frame
// comes no earlier than k periods after the start, less half a refresh,
// however late the refreshes come on a loaded machine (a driver that made a
// frame of every 60 Hz refresh would have its second frame a period early).
TEST_F(LinuxWindowTest, TheFrameClockDrivesFramesOnDeadlines) {
  LinuxWindow window("frames", 32, 32);
  std::vector<int64_t> frameTimes;
  int64_t lastRefresh = 0;
  int64_t lastInterval = 0;
  framework::FrameDriver driver([&] { frameTimes.push_back(lastRefresh); }, framework::FrameDriver::Clock(),
                                framework::FrameDriver::REFRESH);
  window.setRefreshHandler([&](int64_t frameTime, int64_t refreshInterval) {
    lastRefresh = frameTime;
    lastInterval = refreshInterval;
    driver.refresh(frameTime, refreshInterval);
  });
  const int64_t start = g_get_monotonic_time();
  ASSERT_TRUE(driver.start(1.0 / 30));
  iterateUntil([&] { return frameTimes.size() >= 6; });
  ASSERT_GE(frameTimes.size(), 6u);
  const int64_t period = 2 * 1000000 / 60;
  const int64_t halfRefresh = (lastInterval > 0 ? lastInterval : 16667) / 2;
  for (size_t k = 1; k <= frameTimes.size(); ++k) {
    EXPECT_GE(frameTimes[k - 1] - start, static_cast<int64_t>(k) * period - halfRefresh) << "frame " << k;
  }
  window.setRefreshHandler(nullptr);
  const size_t after = frameTimes.size();
  const int64_t end = g_get_monotonic_time() + 100000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(after, frameTimes.size()) << "refreshes after the handler went";
}

// Records the life-cycle events an application sends, by type.
class EventRecorder : public framework::ApplicationAdapter {
 public:
  void applicationFinished(const framework::ApplicationEvent&) override { events.push_back(3); }
  void applicationSuspending(const framework::ApplicationEvent&) override { events.push_back(4); }
  void applicationSuspended(const framework::ApplicationEvent&) override { events.push_back(5); }
  void applicationResuming(const framework::ApplicationEvent&) override { events.push_back(6); }
  void applicationActivated(const framework::ApplicationEvent&) override { events.push_back(7); }
  void applicationEvent(const framework::ApplicationEvent& event) override {
    events.push_back(event.type);
    if (event.data) ++eventsWithData;
  }
  std::vector<int> events;
  int eventsWithData = 0;
};

TEST_F(LinuxWindowTest, MinimiseRestoreAndCloseDriveTheLifeCycle) {
  auto application = std::make_shared<testing::TestApplication>();
  auto recorder = std::make_shared<EventRecorder>();
  application->addApplicationListener(recorder);
  framework::FrameDriver driver([] {}, framework::FrameDriver::Clock(), framework::FrameDriver::REFRESH);
  ASSERT_TRUE(driver.start(1.0 / 60));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  LinuxWindow window("life cycle", 32, 32);
  WindowLifecycle lifecycle(*application, driver, loop);
  lifecycle.connect(window);

  lifecycle.minimised();
  lifecycle.minimised();
  EXPECT_EQ((std::vector<int>{4, 5}), recorder->events) << "minimised twice";
  EXPECT_FALSE(driver.isAnimating()) << "frames while minimised";
  lifecycle.restored();
  lifecycle.restored();
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), recorder->events) << "restored twice";
  EXPECT_TRUE(driver.isAnimating());

  // Closing through the window manager's request: the window asks, the
  // application finishes once, the loop quits, frames stop.
  gtk_window_close(GTK_WINDOW(window.getWindow()));
  g_main_loop_run(loop);
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7, 3}), recorder->events);
  EXPECT_FALSE(driver.isAnimating());
  lifecycle.restored();
  lifecycle.closed();
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7, 3}), recorder->events) << "events after close";
  g_main_loop_unref(loop);
}

// Another window in front of the game (a dialog of its own among them) takes
// the touch focus: the application hears it once, on the next turn of the
// main loop, with no data; nothing once the window is closed.
TEST_F(LinuxWindowTest, LosingTheFocusTellsTheApplicationOnTheNextTurn) {
  auto application = std::make_shared<testing::TestApplication>();
  auto recorder = std::make_shared<EventRecorder>();
  application->addApplicationListener(recorder);
  framework::FrameDriver driver([] {}, framework::FrameDriver::Clock(), framework::FrameDriver::REFRESH);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  LinuxWindow window("focus", 32, 32);
  WindowLifecycle lifecycle(*application, driver, loop);
  lifecycle.connect(window);
  iterateUntil([&] { return gtk_widget_get_mapped(window.getWindow()) != FALSE; });
  // Whatever focus changes the mapping brought, for a fifth of a second.
  const int64_t settled = g_get_monotonic_time() + 200000;
  iterateUntil([&] { return g_get_monotonic_time() >= settled; });
  recorder->events.clear();

  // The window's own focus-out, as GTK delivers it.
  GdkEvent* focusOut = gdk_event_new(GDK_FOCUS_CHANGE);
  focusOut->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window.getWindow())));
  focusOut->focus_change.in = FALSE;
  gtk_widget_send_focus_change(window.getWindow(), focusOut);
  lifecycle.focusLost();
  EXPECT_TRUE(recorder->events.empty()) << "told before the next turn";
  iterateUntil([&] { return !recorder->events.empty(); });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ((std::vector<int>{framework::TOUCH_FOCUS_LOST}), recorder->events);
  EXPECT_EQ(0, recorder->eventsWithData);
  gdk_event_free(focusOut);

  lifecycle.closed();
  lifecycle.focusLost();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ((std::vector<int>{framework::TOUCH_FOCUS_LOST, framework::APPLICATION_FINISHED}), recorder->events);
  g_main_loop_unref(loop);
}

// A focus loss while the game's frames each take longer than a display
// refresh (a loaded machine, a sanitizer build; the window's frame clock is
// then always due to paint) reaches the application within a few frames: it
// used to wait behind them, and the page kept the touches it held (a
// joystick held down behind the dialog) for as long as the frames stayed
// slow.
TEST_F(LinuxWindowTest, LosingTheFocusTellsTheApplicationWhileFramesTakeLongerThanARefresh) {
  auto application = std::make_shared<testing::TestApplication>();
  auto recorder = std::make_shared<EventRecorder>();
  application->addApplicationListener(recorder);
  framework::FrameDriver driver([] {}, framework::FrameDriver::Clock(), framework::FrameDriver::REFRESH);
  LinuxWindow window("slow frames", 32, 32);
  WindowLifecycle lifecycle(*application, driver, nullptr);
  lifecycle.connect(window);
  int frames = 0;
  window.setRefreshHandler([&frames](int64_t, int64_t) {
    ++frames;
    g_usleep(25000);
  });
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return gtk_widget_get_mapped(window.getWindow()) != FALSE; }));
  // Whatever focus changes the mapping brought, for a fifth of a second.
  const int64_t settled = g_get_monotonic_time() + 200000;
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return frames >= 3 && g_get_monotonic_time() >= settled; }));
  recorder->events.clear();

  lifecycle.focusLost();
  const int before = frames;
  // A frame or two at most; a hundred is far past any main-loop turn.
  EXPECT_TRUE(tarvo::testing::iterateMainLoopUntil(
      [&] { return !recorder->events.empty() || frames > before + 100; }));
  window.setRefreshHandler(nullptr);
  EXPECT_EQ((std::vector<int>{framework::TOUCH_FOCUS_LOST}), recorder->events)
      << "frames before the application heard it: " << frames - before;
}

// Answers whether the application may finish as told, counting the
// questions; undecided when told nothing.
class FinishDecision : public framework::ApplicationDecisionMaker {
 public:
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override {
    if (!data || data->getType() != framework::FINISH_APPLICATION) return nullptr;
    ++questions;
    if (answer < 0) return std::make_shared<framework::ApplicationDecisionMakerResponse>(false, SPObject());
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(true, Boolean::New(answer == 1));
  }
  int answer = -1;  // -1 undecided, 0 no, 1 yes
  int questions = 0;
};

TEST_F(LinuxWindowTest, ClosingTheWindowAsksWhetherTheApplicationMayFinish) {
  struct Row {
    const char* label;
    int answer;
    bool closes;
  };
  const Row rows[] = {
      {"the application says no: the window and the game stay", 0, false},
      {"the application says yes", 1, true},
      {"nobody decides", -1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto application = std::make_shared<testing::TestApplication>();
    auto recorder = std::make_shared<EventRecorder>();
    auto decision = std::make_shared<FinishDecision>();
    decision->answer = row.answer;
    application->addApplicationListener(recorder);
    application->setApplicationDecisionMaker(decision);
    framework::FrameDriver driver([] {}, framework::FrameDriver::Clock(), framework::FrameDriver::REFRESH);
    ASSERT_TRUE(driver.start(1.0 / 60));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    LinuxWindow window("close", 32, 32);
    WindowLifecycle lifecycle(*application, driver, loop);
    lifecycle.connect(window);

    gtk_window_close(GTK_WINDOW(window.getWindow()));
    iterateUntil([&] { return decision->questions > 0; });
    EXPECT_EQ(1, decision->questions);
    EXPECT_EQ(row.closes, !driver.isAnimating());
    EXPECT_EQ(row.closes ? std::vector<int>{3} : std::vector<int>{}, recorder->events);
    EXPECT_TRUE(gtk_widget_get_visible(window.getWindow())) << "the host takes the window away, not the close";
    // Closed once: a second request asks nothing more.
    lifecycle.closeRequested();
    EXPECT_EQ(row.closes ? 1 : 2, decision->questions);
    g_main_loop_unref(loop);
  }
}

// Records touch events as "<phase> <identifier>@<x>,<y>x<taps>".
class TouchRecorder : public input::TouchListener {
 public:
  void touchesBegan(const input::SPTouchEvent& event) override { record("began", event); }
  void touchesMoved(const input::SPTouchEvent& event) override { record("moved", event); }
  void touchesEnded(const input::SPTouchEvent& event) override { record("ended", event); }
  void touchesCancelled(const input::SPTouchEvent& event) override { record("cancelled", event); }
  std::vector<std::string> lines;

 private:
  void record(const char* phase, const input::SPTouchEvent& event) {
    for (const input::SPTouch& touch : event->changedTouches) {
      lines.push_back(std::string(phase) + " " + std::to_string(touch->identifier) + "@" +
                      std::to_string(static_cast<int>(touch->position.x)) + "," +
                      std::to_string(static_cast<int>(touch->position.y)) + "x" + std::to_string(touch->tapCount));
    }
  }
};

TEST_F(LinuxWindowTest, MouseIsOneFingerAndTouchSequencesAreFingers) {
  auto service = std::make_shared<input::LinuxInput>();
  auto recorder = std::make_shared<TouchRecorder>();
  service->addTouchListener(recorder);
  WindowInput windowInput(*service);

  windowInput.pointerMoved(1, 1);              // hover: no touch
  windowInput.buttonReleased(1, 1, 1, 0);      // release without press
  windowInput.buttonPressed(3, 2, 2, 1, 0);    // secondary button
  windowInput.buttonPressed(1, 10, 20, 1, 0);
  windowInput.pointerMoved(11, 21);
  windowInput.buttonReleased(1, 12, 22, 10);
  windowInput.buttonPressed(1, 5, 5, 1, 20);   // a double click: press, double press
  windowInput.buttonPressed(1, 5, 5, 2, 20);
  windowInput.buttonReleased(1, 5, 5, 30);
  const std::vector<std::string> mouse = {"began 0@10,20x1", "moved 0@11,21x1", "ended 0@12,22x1",
                                          "began 1@5,5x1", "ended 1@5,5x2"};
  EXPECT_EQ(mouse, recorder->lines);

  recorder->lines.clear();
  windowInput.touch(WindowInput::TOUCH_END, 0x500, 0, 0, 0);     // unknown end
  windowInput.touch(WindowInput::TOUCH_UPDATE, 0x500, 0, 0, 0);  // unknown move
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x100, 1, 1, 0);
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x200, 2, 2, 0);
  windowInput.touch(WindowInput::TOUCH_UPDATE, 0x100, 3, 3, 0);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 4, 4, 0);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 4, 4, 0);     // ended already
  windowInput.touch(WindowInput::TOUCH_CANCEL, 0x200, 5, 5, 0);
  const std::vector<std::string> fingers = {"began 2@1,1x1", "began 3@2,2x1", "moved 2@3,3x1", "ended 2@4,4x1",
                                            "cancelled 3@5,5x1"};
  EXPECT_EQ(fingers, recorder->lines);
}

// Records taps as "single x,y" or "double x,y".
class TapRecorder : public input::GestureListener {
 public:
  void onSingleTap(const input::GestureEvent& event) override { record("single", event); }
  void onDoubleTap(const input::GestureEvent& event) override { record("double", event); }
  std::vector<std::string> lines;

 private:
  void record(const char* kind, const input::GestureEvent& event) {
    lines.push_back(std::string(kind) + " " + std::to_string(static_cast<int>(event.position.x)) + "," +
                    std::to_string(static_cast<int>(event.position.y)));
  }
};

TEST_F(LinuxWindowTest, TapsOfTheMouseAndTheTouchScreenArriveOnALaterTurn) {
  auto service = std::make_shared<input::LinuxInput>();
  auto taps = std::make_shared<TapRecorder>();
  service->addGestureListener(taps);
  WindowInput windowInput(*service);

  // A double click of the mouse: two taps and the double tap, none of them
  // inside the event that completed it.
  windowInput.buttonPressed(1, 10, 20, 1, 1000);
  windowInput.buttonReleased(1, 10, 20, 1050);
  windowInput.buttonPressed(1, 11, 20, 1, 1200);
  windowInput.buttonPressed(1, 11, 20, 2, 1200);
  windowInput.buttonReleased(1, 11, 20, 1250);
  EXPECT_TRUE(taps->lines.empty()) << "taps delivered inside the events";
  iterateUntil([&] { return taps->lines.size() >= 3; });
  EXPECT_EQ((std::vector<std::string>{"single 10,20", "single 11,20", "double 11,20"}), taps->lines);

  // A drag of the mouse, a touch-screen tap, a two-finger touch.
  taps->lines.clear();
  windowInput.buttonPressed(1, 10, 10, 1, 5000);
  windowInput.pointerMoved(60, 10);
  windowInput.buttonReleased(1, 60, 10, 5100);
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x100, 30, 40, 6000);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 31, 40, 6050);
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x100, 30, 40, 7000);
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x200, 90, 40, 7010);
  windowInput.touch(WindowInput::TOUCH_END, 0x200, 90, 40, 7020);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 30, 40, 7030);
  iterateUntil([&] { return !taps->lines.empty(); });
  const int64_t settle = g_get_monotonic_time() + 50000;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ((std::vector<std::string>{"single 31,40"}), taps->lines);
}

TEST_F(LinuxWindowTest, TheGameLayerSwitchesTouchesAndTapsOnAndOff) {
  auto service = std::make_shared<input::LinuxInput>();
  auto touches = std::make_shared<TouchRecorder>();
  auto taps = std::make_shared<TapRecorder>();
  service->addTouchListener(touches);
  service->addGestureListener(taps);
  EXPECT_TRUE(service->getTouchLayerNames().empty()) << "layers without a window";
  {
    WindowInput windowInput(*service);
    EXPECT_EQ((std::vector<std::string>{"MirethJSView", "WebView"}), service->getTouchLayerNames());

    struct Row {
      const char* label;
      const char* layer;
      bool enable;
      bool gamePasses;
      bool webViewPasses;
      size_t touchLines;
      size_t tapLines;
    };
    // Each row switches a layer, then taps once with the mouse.
    const Row rows[] = {
        {"both on at first", "MirethJSView", true, true, true, 2, 1},
        {"the game's layer off: no touch, no tap", "MirethJSView", false, false, true, 0, 0},
        {"an unknown name changes nothing", "Nothing", true, false, true, 0, 0},
        {"the web view's layer off leaves the game's alone", "WebView", false, false, false, 0, 0},
        {"the game's layer on again", "MirethJSView", true, true, false, 2, 1},
        {"the web view's layer on again", "WebView", true, true, true, 2, 1},
    };
    uint32_t time = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      touches->lines.clear();
      taps->lines.clear();
      if (row.enable) {
        service->enableTouchLayer(row.layer);
      } else {
        service->disableTouchLayer(row.layer);
      }
      EXPECT_EQ(row.gamePasses, windowInput.isPassingTouchEvents("MirethJSView"));
      EXPECT_EQ(row.webViewPasses, windowInput.isPassingTouchEvents("WebView"));
      time += 1000;
      windowInput.buttonPressed(1, 5, 5, 1, time);
      windowInput.buttonReleased(1, 5, 5, time + 10);
      const int64_t settle = g_get_monotonic_time() + 30000;
      while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
      EXPECT_EQ(row.touchLines, touches->lines.size());
      EXPECT_EQ(row.tapLines, taps->lines.size());
    }
  }
  EXPECT_TRUE(service->getTouchLayerNames().empty()) << "layers after the window went";
  service->disableTouchLayer("MirethJSView");
  EXPECT_TRUE(service->isEnabled()) << "a layer switched without a window";
}

}  // namespace
}  // namespace window
}  // namespace tarvo

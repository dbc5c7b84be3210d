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
#include "tarvo/input/Input.h"
#include "TestApplication.h"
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
// 1/30 s no two frames come closer than a period, less half a refresh.
TEST_F(LinuxWindowTest, TheFrameClockDrivesFramesOnDeadlines) {
  LinuxWindow window("frames", 32, 32);
  int refreshes = 0;
  std::vector<int64_t> frameTimes;
  int64_t lastRefresh = 0;
  int64_t lastInterval = 0;
  framework::FrameDriver driver([&] { frameTimes.push_back(lastRefresh); }, framework::FrameDriver::Clock(),
                                framework::FrameDriver::REFRESH);
  window.setRefreshHandler([&](int64_t frameTime, int64_t refreshInterval) {
    ++refreshes;
    lastRefresh = frameTime;
    lastInterval = refreshInterval;
    driver.refresh(frameTime, refreshInterval);
  });
  ASSERT_TRUE(driver.start(1.0 / 30));
  iterateUntil([&] { return frameTimes.size() >= 6; });
  ASSERT_GE(frameTimes.size(), 6u);
  EXPECT_GT(refreshes, static_cast<int>(frameTimes.size())) << "every refresh was a frame at half the rate";
  const int64_t halfRefresh = (lastInterval > 0 ? lastInterval : 16667) / 2;
  for (size_t i = 1; i < frameTimes.size(); ++i) {
    EXPECT_GE(frameTimes[i] - frameTimes[i - 1], 2 * 1000000 / 60 - halfRefresh) << "frame " << i;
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
  std::vector<int> events;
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

  windowInput.pointerMoved(1, 1);           // hover: no touch
  windowInput.buttonReleased(1, 1, 1);      // release without press
  windowInput.buttonPressed(3, 2, 2, 1);    // secondary button
  windowInput.buttonPressed(1, 10, 20, 1);
  windowInput.pointerMoved(11, 21);
  windowInput.buttonReleased(1, 12, 22);
  windowInput.buttonPressed(1, 5, 5, 1);    // a double click: press, double press
  windowInput.buttonPressed(1, 5, 5, 2);
  windowInput.buttonReleased(1, 5, 5);
  const std::vector<std::string> mouse = {"began 0@10,20x1", "moved 0@11,21x1", "ended 0@12,22x1",
                                          "began 1@5,5x1", "ended 1@5,5x2"};
  EXPECT_EQ(mouse, recorder->lines);

  recorder->lines.clear();
  windowInput.touch(WindowInput::TOUCH_END, 0x500, 0, 0);     // unknown end
  windowInput.touch(WindowInput::TOUCH_UPDATE, 0x500, 0, 0);  // unknown move
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x100, 1, 1);
  windowInput.touch(WindowInput::TOUCH_BEGIN, 0x200, 2, 2);
  windowInput.touch(WindowInput::TOUCH_UPDATE, 0x100, 3, 3);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 4, 4);
  windowInput.touch(WindowInput::TOUCH_END, 0x100, 4, 4);     // ended already
  windowInput.touch(WindowInput::TOUCH_CANCEL, 0x200, 5, 5);
  const std::vector<std::string> fingers = {"began 2@1,1x1", "began 3@2,2x1", "moved 2@3,3x1", "ended 2@4,4x1",
                                            "cancelled 3@5,5x1"};
  EXPECT_EQ(fingers, recorder->lines);
}

}  // namespace
}  // namespace window
}  // namespace tarvo

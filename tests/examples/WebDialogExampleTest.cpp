// The web dialog example (examples/webdialog) run by the host in its game
// window under Xvfb: the notice shows over the game (read back from the X
// server) and closes itself from its page, the game opens the store and
// closes it itself (the game's timer may end it before its page is drawn,
// so only the output tells), and the game then ends by itself. Headless
// the host shows nothing on the display, even with one there: both dialogs
// fail through their callbacks and the game goes on to its end.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

#include "HostProcess.h"

namespace {

pid_t windowProcess(Display* display, Window window) {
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

// The colour (0xRRGGBB) eight pixels in from the bottom right corner of
// process's shown top-level window, where the dialogs' pages have only
// their background; -1 while it has none.
long cornerColour(Display* display, pid_t process) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  long colour = -1;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return colour;
  for (unsigned int i = 0; i < count && colour < 0; ++i) {
    XWindowAttributes attributes;
    if (windowProcess(display, children[i]) != process || XGetWindowAttributes(display, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, children[i], root, attributes.width - 8, attributes.height - 8, &x, &y, &child);
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image != nullptr) {
      colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
      XDestroyImage(image);
    }
  }
  if (children != nullptr) XFree(children);
  return colour;
}

const long NOTICE = 0xF0C020;

class WebDialogExampleTest : public tarvo::testing::HostProcessTest {
 protected:
  WebDialogExampleTest() : HostProcessTest("mirethjs-webdialog-example") {}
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

  // Waits until the window's corner shows colour; false if it never does.
  bool shows(pid_t child, long colour) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cornerColour(display, child) != colour) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  Display* display = nullptr;
};

TEST_F(WebDialogExampleTest, TheGameOpensTwoDialogsAndClosesThem) {
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  int output = -1;
  const pid_t child = start({"run", VREK_EXAMPLE_FOLDER, "--window", "--size", "320x240"}, output, launch);
  ASSERT_GT(child, 0);
  const bool noticeShown = shows(child, NOTICE);
  if (!noticeShown) kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output);
  EXPECT_TRUE(noticeShown) << run.output;
  EXPECT_EXIT_STATUS(run, 0);
  const char* const lines[] = {"Showing the notice (web dialog 0)", "The notice was closed by its page",
                               "Showing the store (web dialog 1)", "The game closed the store",
                               "The tour of web dialogs is over"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = run.output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "'" << line << "' in order in:\n" << run.output;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(WebDialogExampleTest, HeadlessTheDialogsFailAndTheGameGoesOn) {
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  const tarvo::testing::HostRun run = this->run({"run", VREK_EXAMPLE_FOLDER, "--frames", "1200"}, launch);
  EXPECT_EXIT_STATUS(run, 0);
  const char* const lines[] = {"The notice could not be shown: ", "there is no display",
                               "The store could not be shown: ", "there is no display",
                               "The tour of web dialogs is over"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = run.output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "'" << line << "' in order in:\n" << run.output;
    if (found != std::string::npos) at = found;
  }
}

}  // namespace

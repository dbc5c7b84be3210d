// The host's game window under Xvfb, seen from the X server as a window
// manager sees it: its title is the page's <title>, and the host's own name
// for a page without one.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "HostProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The UTF-8 text of a window's property, empty when it has none.
std::string utf8Property(Display* display, Window window, Atom property) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (type == utf8 && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

// The process id a window says it belongs to, 0 when it says none.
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

// The _NET_WM_NAME of the shown top-level window of process (GTK also
// keeps an unmapped leader window with the program's name); empty when it
// has no such window (yet).
std::string windowTitle(Display* display, pid_t process) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::string title;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return title;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  for (unsigned int i = 0; i < count && title.empty(); ++i) {
    XWindowAttributes attributes;
    if (windowProcess(display, children[i]) == process && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      title = utf8Property(display, children[i], name);
    }
  }
  if (children != nullptr) XFree(children);
  return title;
}

class HostWindowTitleTest : public tarvo::testing::HostProcessTest {
 protected:
  HostWindowTitleTest() : HostProcessTest("mirethjs-title") {}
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

// The page says "ready" from its third frame on, after the host has had
// the frames to title its window.
const char* const READY_SCRIPT =
    "<script>var n = 0; function f() { if (++n === 3) console.log('ready'); requestAnimationFrame(f); }"
    " requestAnimationFrame(f);</script>";

struct TitleRow {
  const char* label;
  const char* head;  // the page's head element
  const char* title;  // the window's title
};

TEST_F(HostWindowTitleTest, TheWindowIsTitledWithThePagesTitleOrTheHostsName) {
  const TitleRow rows[] = {
      {"a title", "<head><title>Space Rocks</title></head>", "Space Rocks"},
      {"blanks collapse, text beyond ASCII", "<head><meta charset=\"utf-8\"><title>\n  Caf\xC3\xA9   Racer \n</title></head>",
       "Caf\xC3\xA9 Racer"},
      {"no title", "<head></head>", "MirethJS"},
      {"an empty title", "<head><title> </title></head>", "MirethJS"},
  };
  int index = 0;
  for (const TitleRow& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string folder = base + "/game" + std::to_string(index++);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.html") << "<!DOCTYPE html><html>" << row.head << "<body>" << READY_SCRIPT
                                          << "</body></html>";
    int output = -1;
    // GTK's accessibility bridge keeps its session-bus connection for the
    // process's life, which the leak checker of a sanitizer build reports
    // at the host's end; the title does not depend on it.
    tarvo::testing::HostLaunch launch;
    launch.environment = {"NO_AT_BRIDGE=1"};
    const pid_t child = start({"run", folder, "--window"}, output, launch);
    ASSERT_GT(child, 0);
    std::string text;
    readUntil(output, text, "ready\n");
    EXPECT_NE(text.find("ready\n"), std::string::npos) << text;

    // The title reaches the X server when the host's main loop next turns.
    std::string title;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((title = windowTitle(display, child)) != row.title && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(title, row.title);

    kill(child, SIGTERM);
    readUntil(output, text, std::string(1, '\0'));  // to the end
    close(output);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << text;
  }
}

}  // namespace

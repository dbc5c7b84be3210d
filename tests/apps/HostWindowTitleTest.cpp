// The host's game window under Xvfb, seen from the X server as a window
// manager sees it: its title is the page's <title>, and the host's own name
// for a page without one.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "HostWindows.h"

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
#include "Patience.h"

namespace {

// The _NET_WM_NAME of the shown top-level window of process (GTK also
// keeps an unmapped leader window with the program's name); empty when it
// has no such window (yet).
std::string windowTitle(Display* display, pid_t process) {
  const Window window = tarvo::testing::shownWindowOf(display, process);
  if (window == 0) return std::string();
  return tarvo::testing::utf8Property(display, window, XInternAtom(display, "_NET_WM_NAME", False));
}

class HostWindowTitleTest : public tarvo::testing::HostWindowTest {
 protected:
  HostWindowTitleTest() : HostWindowTest("mirethjs-title") {}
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

const TitleRow TITLE_ROWS[] = {
    {"ATitle", "<head><title>Space Rocks</title></head>", "Space Rocks"},
    {"BlanksCollapseTextBeyondASCII",
     "<head><meta charset=\"utf-8\"><title>\n  Caf\xC3\xA9   Racer \n</title></head>", "Caf\xC3\xA9 Racer"},
    {"NoTitle", "<head></head>", "MirethJS"},
    {"AnEmptyTitle", "<head><title> </title></head>", "MirethJS"},
};

// Each row is a test of its own (a host and a window each), so the rows
// run side by side.
class HostWindowTitleRowTest : public HostWindowTitleTest, public ::testing::WithParamInterface<TitleRow> {};

TEST_P(HostWindowTitleRowTest, TheWindowIsTitledWithThePagesTitleOrTheHostsName) {
  const TitleRow& row = GetParam();
  const std::string folder = base + "/game";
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
  const auto deadline = tarvo::testing::patienceEnds();
  while ((title = windowTitle(display, child)) != row.title && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(title, row.title);

  kill(child, SIGTERM);
  if (!readUntil(output, text, std::string(1, '\0'))) kill(child, SIGKILL);  // to the end
  close(output);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << text;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostWindowTitleRowTest, ::testing::ValuesIn(TITLE_ROWS),
                         [](const ::testing::TestParamInfo<TitleRow>& info) { return std::string(info.param.label); });

}  // namespace

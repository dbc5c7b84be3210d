// The web dialog example (examples/webdialog) run by the host in its game
// window under Xvfb: the notice shows over the game (read back from the X
// server) and closes itself from its page, the game opens the store and
// closes it itself (the game's timer may end it before its page is drawn,
// so only the output tells), and the game then ends by itself. Headless
// the host shows nothing on the display, even with one there: both dialogs
// fail through their callbacks and the game goes on to its end.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "HostWindows.h"
#include "Patience.h"

namespace {

// The colour eight pixels in from the bottom right corner of process's
// shown top-level window, where the dialogs' pages have only their
// background; -1 while it has none.
long cornerColour(Display* display, pid_t process) { return tarvo::testing::colourAt(display, process, -8, -8); }

const long NOTICE = 0xF0C020;

// Every line is in output, each after the one before.
template <size_t N>
void expectInOrder(const std::string& output, const char* const (&lines)[N]) {
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = output.find(line, at);
    EXPECT_NE(found, std::string::npos) << "'" << line << "' in order in:\n" << output;
    if (found != std::string::npos) at = found;
  }
}

class WebDialogExampleTest : public tarvo::testing::HostWindowTest {
 protected:
  WebDialogExampleTest() : HostWindowTest("mirethjs-webdialog-example") {}

  // Waits until the window's corner shows colour; false if it never does.
  bool shows(pid_t child, long colour) {
    const auto giveUp = tarvo::testing::patienceEnds();
    while (cornerColour(display, child) != colour) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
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
  expectInOrder(run.output, lines);
}

TEST_F(WebDialogExampleTest, HeadlessTheDialogsFailAndTheGameGoesOn) {
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  const tarvo::testing::HostRun run = this->run({"run", VREK_EXAMPLE_FOLDER, "--frames", "1200"}, launch);
  EXPECT_EXIT_STATUS(run, 0);
  const char* const lines[] = {"The notice could not be shown: ", "there is no display",
                               "The store could not be shown: ", "there is no display",
                               "The tour of web dialogs is over"};
  expectInOrder(run.output, lines);
}

}  // namespace

// The web-view example (examples/webview) run by the host with --webview in
// its game window under Xvfb: the page shows (read back from the X server)
// and reaches the native extensions, which its console says on standard
// output.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "HostWindows.h"
#include "Patience.h"

namespace {

// The page's background, #102030.
const long BACKGROUND = 0x102030;

class WebViewExampleTest : public tarvo::testing::HostWindowTest {
 protected:
  WebViewExampleTest() : HostWindowTest("mirethjs-webview-example") {}
};

TEST_F(WebViewExampleTest, ThePageShowsAndReachesTheNativeExtensions) {
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  int output = -1;
  const pid_t child = start({"run", "--webview", VREK_EXAMPLE_FOLDER, "--size", "320x240"}, output, launch);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "The page reached the native extensions\n");
  EXPECT_NE(text.find("CONSOLE LOG The page reached the native extensions\n"), std::string::npos) << text;
  long corner = -1;
  const auto giveUp = tarvo::testing::patienceEnds();
  while ((corner = tarvo::testing::colourAt(display, child, -8, -8)) != BACKGROUND &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(corner, BACKGROUND);
  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_EXIT_STATUS(run, 143);
}

}  // namespace

// The host's "run --webview" under Xvfb: the page shows in the game window
// (read back from the X server), reaches the native extensions, finishes
// the application through them, and a page that does not load fails the
// run.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "HostWindows.h"
#include "Patience.h"

namespace {

using tarvo::testing::centreColour;

// Waits for the web view's page to reach the native extensions and tells
// what it found (and, with finish, then ends the application).
std::string page(bool finish) {
  return std::string(
             "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: #ff8000; }"
             "</style></head><body><script>"
             "function wait() { if (!window.ext || !window.ext.VREK_APP) { setTimeout(wait, 20); return; }"
             " var info = ext.VREK_APP.makeCall('getDeviceInfo');"
             " console.log('bridge ' + (info !== null && typeof info === 'object' ? 'ok' : 'broken'));") +
         (finish ? " ext.VREK_APP.makeCall('forceToFinish');" : "") + " } wait();</script></body></html>";
}

class HostWebViewTest : public tarvo::testing::HostWindowTest {
 protected:
  HostWebViewTest() : HostWindowTest("mirethjs-webview") {}
  void SetUp() override {
    HostWindowTest::SetUp();
    launch.environment = {"NO_AT_BRIDGE=1"};
  }

  std::string writeGame(const std::string& name, const std::string& html) {
    const std::string folder = base + "/" + name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.html") << html;
    return folder;
  }

  tarvo::testing::HostLaunch launch;
};

TEST_F(HostWebViewTest, ThePageShowsInTheWindowAndReachesTheExtensions) {
  const std::string folder = writeGame("shown", page(false));
  int output = -1;
  const pid_t child = start({"run", "--webview", folder, "--size", "320x240"}, output, launch);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "bridge ");
  EXPECT_NE(text.find("CONSOLE LOG bridge ok"), std::string::npos) << text;
  // The page's orange covers the window's view.
  long colour = -1;
  const auto giveUp = tarvo::testing::patienceEnds();
  while ((colour = centreColour(display, child)) != 0xFF8000 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(colour, 0xFF8000);
  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_EXIT_STATUS(run, 143);
}

// Read apart: the page's console is on standard output, none of it on
// standard error.
TEST_F(HostWebViewTest, ThePageFinishesTheApplicationThroughItsExtensionWithItsConsoleOnStandardOutput) {
  const std::string folder = writeGame("finishing", page(true));
  tarvo::testing::HostLaunch apart = launch;
  apart.standardErrorFile = base + "/stderr.txt";
  const tarvo::testing::HostRun result = run({"run", "--webview", folder, "--frames", "3000"}, apart);
  std::ifstream errorFile(apart.standardErrorFile);
  const std::string errors((std::istreambuf_iterator<char>(errorFile)), std::istreambuf_iterator<char>());
  EXPECT_EXIT_STATUS(result, 0);
  EXPECT_NE(result.output.find("CONSOLE LOG bridge ok\n"), std::string::npos) << result.output;
  EXPECT_EQ(errors.find("bridge ok"), std::string::npos) << errors;
}

TEST_F(HostWebViewTest, APageThatDoesNotLoadFailsTheRun) {
  // A port the system gave a socket that does not listen: connections to
  // it are refused.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string page = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/game/";
  const tarvo::testing::HostRun result = run({"run", "--webview", page}, launch);
  close(socket);
  EXPECT_EXIT_STATUS(result, 1);
  EXPECT_NE(result.output.find("mirethjs: the page did not load: "), std::string::npos) << result.output;
}

TEST_F(HostWebViewTest, WithoutADisplayTheRunFails) {
  const std::string folder = writeGame("nodisplay", page(true));
  tarvo::testing::HostLaunch noDisplay = launch;
  noDisplay.environment.push_back("DISPLAY=");
  const tarvo::testing::HostRun result = run({"run", "--webview", folder}, noDisplay);
  EXPECT_EXIT_STATUS(result, 1);
  EXPECT_NE(result.output.find("mirethjs: the web view needs a display"), std::string::npos) << result.output;
}

}  // namespace

namespace {

class HostWebViewOptionsTest : public tarvo::testing::HostProcessTest {
 protected:
  HostWebViewOptionsTest() : HostProcessTest("mirethjs-webview-options") {}
};

TEST_F(HostWebViewOptionsTest, OptionsOfTheAcceleratedScreenAreRefused) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--screenshot", "a.png"}, std::vector<std::string>{"--fixed-clock"},
        std::vector<std::string>{"--input", "events.json"}, std::vector<std::string>{"--samples", "4"}}) {
    std::vector<std::string> arguments{"run", "--webview", "."};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const tarvo::testing::HostRun result = run(arguments);
    EXPECT_EXIT_STATUS(result, 2);
    EXPECT_NE(result.output.find("--webview does not take"), std::string::npos) << result.output;
  }
}

}  // namespace

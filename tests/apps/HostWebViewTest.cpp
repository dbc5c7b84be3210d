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
#include "net/TestHttpServer.h"
#include "Patience.h"

namespace {

using tarvo::testing::centreColour;

// Waits for the web view's page to reach the native extensions and tells
// what it found (and, with finish, then ends the application).
std::string page(bool finish) {
  // The script looks for the extension object every 20 ms, since it may not be there yet when the
  // page first runs. It logs before it calls forceToFinish, so the verdict is written before the
  // page asks the application to end. Both verdicts start with "bridge ", which lets a test wait
  // for either one.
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
    // GTK reads this variable and leaves its accessibility bridge off. The assignment replaces the
    // whole list, so a test that needs more variables appends to a copy.
    launch.environment = {"NO_AT_BRIDGE=1"};
  }

  // Returns the folder to pass to --webview. The stream is a temporary, destroyed at the end of
  // its statement, so index.html is flushed and closed before a host is started on it.
  std::string writeGame(const std::string& name, const std::string& html) {
    const std::string folder = base + "/" + name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.html") << html;
    return folder;
  }

  // Settings shared by the tests of this fixture; a test that needs others changes its own copy.
  tarvo::testing::HostLaunch launch;
};

TEST_F(HostWebViewTest, ThePageShowsInTheWindowAndReachesTheExtensions) {
  const std::string folder = writeGame("shown", page(false));
  int output = -1;
  const pid_t child = start({"run", "--webview", folder, "--size", "320x240"}, output, launch);
  // Must stop the test here: kill with a pid of 0 or -1 further down would signal a whole process
  // group, or every process the user may signal.
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "bridge ");
  EXPECT_NE(text.find("CONSOLE LOG bridge ok"), std::string::npos) << text;
  // The page's orange covers the window's view.
  long colour = -1;
  const auto giveUp = tarvo::testing::patienceEnds();
  // The console line does not tell that the page has been painted, so the colour is polled. The
  // window is read before the time is checked, and the last reading is kept for the expectation
  // below. 0xFF8000 is the page's #ff8000; the initial -1 matches no colour.
  while ((colour = centreColour(display, child)) != 0xFF8000 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // This page never finishes by itself, so the test ends the host. The status 143 expected below
  // is 128 + 15, the number of SIGTERM.
  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_EQ(colour, 0xFF8000) << run.output;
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
  // The extra parentheres around the first iterator keep this from being parsed as a function
  // declaration.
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
  // The port in address is still 0, which asks the system to choose a free one; getsockname then
  // reads it back for the URL.
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string page = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/game/";
  const tarvo::testing::HostRun result = run({"run", "--webview", page}, launch);
  // Closed only after the run, so that the port stays taken and no other process can start to
  // answer on it meanwhile.
  close(socket);
  EXPECT_EXIT_STATUS(result, 1);
  EXPECT_NE(result.output.find("mirethjs: the page did not load: "), std::string::npos) << result.output;
}

// A remote page in the web view opens no local page (neither a file URL
// nor a file of a storage, as in the accelerated runtime), and scripts only
// the web dialogs that show pages of its own origin.
TEST_F(HostWebViewTest, ARemotePageOpensNoLocalPageAndScriptsOnlyItsOwnDialogs) {
  // Carries two marks: a console line that appears if the file is run as a page, and text that a
  // script could read from it.
  const std::string secret = "<html><body><script>console.log('local page ran');</script>TOPSECRET</body></html>";
  std::filesystem::create_directories(base + "/home");
  std::ofstream(base + "/home/secret.html") << secret;
  std::filesystem::create_directories(base + "/data/mirethjs/webviewsec/documents");
  // The folder above bears the name given with --app-id below, so that 'secret.html' in
  // DOCUMENTS_STORAGE names a file that exists.
  std::ofstream(base + "/data/mirethjs/webviewsec/documents/secret.html") << secret;
  tarvo::testing::TestHttpServer own;
  tarvo::testing::TestHttpServer other;
  // The second server is a second origin, and its list of requests is kept apart from that of the
  // page's own server.
  other.serve("/page.html", "text/html", "<html><body>TOPSECRET of another site</body></html>");
  own.serve("/own.html", "text/html", "<html><body>own dialog</body></html>");
  // The scripts given to evalWebDialog report by loading an image from a relative address, so the
  // request goes to the server of the page shown in the dialog: /leak would reach other, /ran
  // reaches own. The foreign dialog is tried twice, right after it is shown and again 3000 ms
  // later, when its page has had time to load.
  own.serve("/game/index.html", "text/html",
            "<html><body><script>"
            "function attempt(label, f) { try { f(); console.log(label + ': taken'); }"
            " catch (e) { console.log(label + ': refused ' + e); } }"
            "function run() {"
            " var app = ext.VREK_APP;"
            " attempt('file url', function() { app.makeCall('loadPath', 'file://" + base + "/home/secret.html'); });"
            " attempt('storage path', function() { app.makeCall('loadPath', 'secret.html', 'DOCUMENTS_STORAGE'); });"
            " var path = app.makeCall('createWebDialog');"
            " attempt('dialog path', function() { app.makeCallAsync('showWebDialog', path, 'x<y.html',"
            " function() {}); });"
            " var foreign = app.makeCall('createWebDialog');"
            " app.makeCallAsync('showWebDialog', foreign, '" + other.url("/page.html") + "', function() {});"
            " attempt('foreign dialog', function() { app.makeCallAsync('evalWebDialog', foreign,"
            " \"new Image().src = '/leak?d=' + encodeURIComponent(document.body.textContent);\"); });"
            " var mine = app.makeCall('createWebDialog');"
            " app.makeCallAsync('showWebDialog', mine, '" + own.url("/own.html") + "', function() {});"
            " app.makeCallAsync('evalWebDialog', mine, \"new Image().src = '/ran';\");"
            " setTimeout(function() { attempt('foreign dialog, loaded', function() {"
            " app.makeCallAsync('evalWebDialog', foreign, \"new Image().src = '/leak?late=1';\"); }); }, 3000);"
            "}"
            "function wait() { if (!window.ext || !window.ext.VREK_APP) { setTimeout(wait, 20); return; } run(); }"
            "wait();</script></body></html>");
  int output = -1;
  const pid_t child = start(
      {"run", "--webview", own.url("/game/index.html"), "--size", "320x240", "--app-id", "webviewsec"}, output, launch);
  ASSERT_GT(child, 0);
  std::string text;
  // The timer's attempt is the last the page makes, so the others have been made once its label
  // appears. The text awaited stops before "taken" or "refused", so either outcome ends the wait.
  readUntil(output, text, "foreign dialog, loaded: ");
  const auto giveUp = tarvo::testing::patienceEnds();
  // Asks the server for its requests anew at each call, as the image's request arrives
  // independently of the console output.
  auto ran = [&own]() {
    for (const std::string& target : own.targets()) {
      if (target.find("/ran") != std::string::npos) return true;
    }
    return false;
  };
  while (!ran() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(child, SIGTERM);
  const tarvo::testing::HostRun result = finish(child, output, text);
  // Also gives the check below its meaning: evalWebDialog does run scripts in a dialog, so a
  // missing /leak is not due to scripts never running.
  EXPECT_TRUE(ran()) << "a page's own dialog runs its scripts\n" << result.output;
  for (const std::string& target : other.targets()) {
    EXPECT_EQ(target.find("/leak"), std::string::npos) << target << "\n" << result.output;
  }
  EXPECT_EQ(result.output.find("local page ran"), std::string::npos) << result.output;
  // The bridge reports each refusal (the page's call answers null).
  for (const char* line : {"A remote page cannot open local pages: 'file://", "A remote page cannot open local pages: "
                           "'secret.html'", "A remote page cannot open local pages: 'x<y.html'",
                           "evalWebDialog: the dialog shows a page of another site"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
}

TEST_F(HostWebViewTest, WithoutADisplayTheRunFails) {
  const std::string folder = writeGame("nodisplay", page(true));
  tarvo::testing::HostLaunch noDisplay = launch;
  // Appended to the copy, so NO_AT_BRIDGE stays set for this run too.
  noDisplay.environment.push_back("DISPLAY=");
  const tarvo::testing::HostRun result = run({"run", "--webview", folder}, noDisplay);
  EXPECT_EXIT_STATUS(result, 1);
  EXPECT_NE(result.output.find("mirethjs: the web view needs a display"), std::string::npos) << result.output;
}

}  // namespace

namespace {

// Built on HostProcessTest rather than the window fixture, as these runs are expected to end at
// their arguments, before a page is shown.
class HostWebViewOptionsTest : public tarvo::testing::HostProcessTest {
 protected:
  HostWebViewOptionsTest() : HostProcessTest("mirethjs-webview-options") {}
};

TEST_F(HostWebViewOptionsTest, OptionsOfTheAcceleratedScreenAreRefused) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--screenshot", "a.png"}, std::vector<std::string>{"--fixed-clock"},
        std::vector<std::string>{"--input", "events.json"}, std::vector<std::string>{"--samples", "4"}}) {
    // Rebuilt for each case so that options do not pile up; the last run is "run --webview .
    // --samples 4". Status 2 sets a refused command line apart from the 1 of a run that fails.
    std::vector<std::string> arguments{"run", "--webview", "."};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const tarvo::testing::HostRun result = run(arguments);
    EXPECT_EXIT_STATUS(result, 2);
    EXPECT_NE(result.output.find("--webview does not take"), std::string::npos) << result.output;
  }
}

}  // namespace

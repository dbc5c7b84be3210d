// The application API's screen capture in the host's game window under
// Xvfb, with a web dialog shown over the game: the capture of every kind
// holds the dialog (WebKit's picture of it) where it stands, the GL frame
// alone does not, and the platform views alone hold nothing but the dialog.
// With --webview the page's own web view is the picture, and a synchronous
// capture (taken while the page waits for the call) holds what the display
// shows of it.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostWindows.h"
#include "PngFile.h"

namespace {

using tarvo::testing::Pixel;

// The colour at x, y of a PNG file; all -1 when it cannot be read.
Pixel pngColourAt(const std::string& file, int x, int y) {
  uint32_t width = 0;
  const std::vector<Pixel> pixels = tarvo::testing::pngPixels(file, width);
  const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
  if (x < 0 || y < 0 || x >= static_cast<int>(width) || at >= pixels.size()) return Pixel{-1, -1, -1};
  return pixels[at];
}

::testing::AssertionResult isColour(const Pixel& colour, int r, int g, int b) {
  if (std::abs(colour.r - r) <= 8 && std::abs(colour.g - g) <= 8 && std::abs(colour.b - b) <= 8) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << colour.r << "," << colour.g << "," << colour.b << " instead of " << r
                                       << "," << g << "," << b;
}

// The game fills its screen with red. On its tenth frame it captures every
// kind, then shows its dialog (a green page) and captures every kind each
// twentieth frame from then on; each capture's three paths are printed.
const char* const GAME =
    "<!DOCTYPE html><html><body style=\"margin:0\"><canvas id=\"c\"></canvas><script>"
    "var app = ext.VREK_APP; var c = document.getElementById('c');"
    "c.width = window.innerWidth; c.height = window.innerHeight; var g = c.getContext('2d');"
    "var frame = 0, shots = 0;"
    "function capture(tag) {"
    " var paths = [0, 1, 2].map(function (kind) {"
    "  return app.makeCall('captureScreen', tag + '-' + kind + '.png', 'TEMPORARY_STORAGE', kind); });"
    " console.log('captured ' + tag + ' ' + paths.join(' ').replace(/file:\\/\\//g, '')); }"
    "function draw() {"
    " g.fillStyle = 'rgb(220, 30, 30)'; g.fillRect(0, 0, c.width, c.height); frame++;"
    " if (frame === 10) { capture('before'); var id = app.makeCall('createWebDialog');"
    "  app.makeCallAsync('showWebDialog', id, 'dialog.html', function () {}); }"
    " if (frame > 10 && frame % 20 === 0 && shots < 60) { shots++; capture('shown' + shots); }"
    " requestAnimationFrame(draw); }"
    "requestAnimationFrame(draw);</script></body></html>";

const char* const DIALOG = "<!DOCTYPE html><html><body style=\"margin:0; background: rgb(20, 200, 60)\"></body></html>";

class HostCaptureTest : public tarvo::testing::HostWindowTest {
 protected:
  HostCaptureTest() : HostWindowTest("mirethjs-capture") {}
};

TEST_F(HostCaptureTest, TheCaptureHoldsTheWebDialogWhereItStands) {
  const std::string folder = base + "/game";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/index.html") << GAME;
  std::ofstream(folder + "/dialog.html") << DIALOG;
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  int output = -1;
  const pid_t child = start({"run", folder, "--window", "--size", "160x120"}, output, launch);
  ASSERT_GT(child, 0);

  // The three files of a printed capture line.
  std::string text;
  const auto pathsOf = [&](const std::string& tag) {
    const std::string marker = "captured " + tag + " ";
    readUntil(output, text, marker);
    std::vector<std::string> paths;
    const size_t at = text.find(marker);
    if (at == std::string::npos) return paths;
    readUntil(output, text, "\n");
    std::istringstream line(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
    std::string path;
    while (line >> path) paths.push_back(path);
    return paths;
  };

  // Before the dialog: the game, and no platform view (black in a PNG
  // without alpha).
  const std::vector<std::string> before = pathsOf("before");
  ASSERT_EQ(before.size(), 3u) << text;
  EXPECT_TRUE(isColour(pngColourAt(before[0], 80, 60), 220, 30, 30));
  EXPECT_TRUE(isColour(pngColourAt(before[1], 80, 60), 220, 30, 30));
  EXPECT_TRUE(isColour(pngColourAt(before[2], 80, 60), 0, 0, 0));

  // Once the dialog's page is drawn it covers the game, full screen.
  std::vector<std::string> shown;
  for (int shot = 1; shot <= 60; ++shot) {
    shown = pathsOf("shown" + std::to_string(shot));
    ASSERT_EQ(shown.size(), 3u) << text;
    if (isColour(pngColourAt(shown[0], 80, 60), 20, 200, 60)) break;
  }
  for (const auto& point : {std::make_pair(80, 60), std::make_pair(2, 2), std::make_pair(157, 117)}) {
    SCOPED_TRACE(std::to_string(point.first) + "," + std::to_string(point.second));
    EXPECT_TRUE(isColour(pngColourAt(shown[0], point.first, point.second), 20, 200, 60));
    EXPECT_TRUE(isColour(pngColourAt(shown[1], point.first, point.second), 220, 30, 30));
    EXPECT_TRUE(isColour(pngColourAt(shown[2], point.first, point.second), 20, 200, 60));
  }
  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_EXIT_STATUS(run, 143);
}

// The page (orange) captures kinds 0 (at once) and 2 (later) every 100 ms
// and prints the paths.
const char* const WEB_VIEW_PAGE =
    "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: rgb(255, 128, 0); }"
    "</style></head><body><script>"
    "var shots = 0;"
    "function capture() {"
    " if (++shots > 100) return; var app = ext.VREK_APP; var tag = 'shot' + shots;"
    " var now = app.makeCall('captureScreen', tag + '-0.png', 'TEMPORARY_STORAGE', 0).replace('file://', '');"
    " app.makeCallAsync('captureScreen', tag + '-2.png', 'TEMPORARY_STORAGE', 2, false, function (later, error) {"
    "  console.log('captured ' + tag + ' ' + now + ' ' + (error ? 'error' : later) + ' end');"
    "  setTimeout(capture, 100); }); }"
    "function wait() { if (!window.ext || !window.ext.VREK_APP) { setTimeout(wait, 20); return; } capture(); }"
    "wait();</script></body></html>";

TEST_F(HostCaptureTest, WithTheWebViewAloneTheCaptureIsItsPage) {
  const std::string folder = base + "/page";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/index.html") << WEB_VIEW_PAGE;
  tarvo::testing::HostLaunch launch;
  launch.environment = {"NO_AT_BRIDGE=1"};
  int output = -1;
  const pid_t child = start({"run", "--webview", folder, "--size", "160x120"}, output, launch);
  ASSERT_GT(child, 0);
  std::string text;
  bool shown = false;
  // What the last capture of each kind held at the centre, for the failure
  // message.
  Pixel lastNow{-1, -1, -1};
  Pixel lastLater{-1, -1, -1};
  for (int shot = 1; shot <= 100 && !shown; ++shot) {
    const std::string marker = "captured shot" + std::to_string(shot) + " ";
    readUntil(output, text, marker);
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    readUntil(output, text, " end");
    readUntil(output, text, "\n");
    std::istringstream line(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
    std::string now;
    std::string later;
    line >> now >> later;
    // The display may not show the page at the first captures yet.
    lastNow = pngColourAt(now, 80, 60);
    lastLater = pngColourAt(later, 80, 60);
    shown = isColour(lastNow, 255, 128, 0);
    if (shown) {
      EXPECT_TRUE(isColour(pngColourAt(now, 2, 2), 255, 128, 0));
      EXPECT_TRUE(isColour(pngColourAt(later, 80, 60), 255, 128, 0));
      EXPECT_TRUE(isColour(pngColourAt(later, 157, 117), 255, 128, 0));
    }
  }
  EXPECT_TRUE(shown) << "the last captures' centres: at once " << lastNow.r << "," << lastNow.g << "," << lastNow.b
                     << ", later " << lastLater.r << "," << lastLater.g << "," << lastLater.b
                     << "; the host's windows, front first:\n"
                     << tarvo::testing::windowTree(display, tarvo::testing::shownWindowOf(display, child)) << text;
  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_EXIT_STATUS(run, 143);
}

}  // namespace

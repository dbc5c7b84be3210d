// "mirethjs run --debug": the debug overlay over the page's frames in the
// screenshot, with the frame rate and the warning sign, and a tap on it
// writing the console's text headless.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "PngFile.h"

namespace {

using tarvo::testing::HostLaunch;
using tarvo::testing::HostRun;

using tarvo::testing::Pixel;
using tarvo::testing::pngPixels;

class HostDebugTest : public tarvo::testing::HostProcessTest {
 protected:
  HostDebugTest() : HostProcessTest("mirethjs-host-debug") {}

  // A page that paints its canvas white every frame and warns once.
  std::string page() {
    const std::string folder = base + "/current/page";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/index.html") << R"(<html><body style="margin:0">
<canvas id="c" width="200" height="100"></canvas>
<script>
var c = document.getElementById('c').getContext('2d');
console.log('hello from the page');
console.warn('careful');
function frame() { c.fillStyle = '#fff'; c.fillRect(0, 0, 200, 100); requestAnimationFrame(frame); }
frame();
</script></body></html>)";
    return folder;
  }
};

TEST_F(HostDebugTest, TheOverlayLiesOverThePageWithTheFrameRateAndTheWarningSign) {
  const std::string folder = page();
  const std::string shot = base + "/current/shot.png";
  const HostRun ran = run({"run", folder, "--debug", "--size", "200x100", "--frames", "80", "--screenshot", shot});
  ASSERT_TRUE(WIFEXITED(ran.status)) << ran.output;
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << ran.output;
  uint32_t width = 0;
  const std::vector<Pixel> pixels = pngPixels(shot, width);
  ASSERT_EQ(pixels.size(), 200u * 100u);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; };
  // The box: 70 x 22 in the top left corner, black where nothing is written.
  EXPECT_EQ(at(0, 21).r, 0);
  EXPECT_EQ(at(69, 0).g, 0);
  // The page's white beside and below it.
  EXPECT_EQ(at(70, 5).r, 255);
  EXPECT_EQ(at(5, 22).r, 255);
  EXPECT_EQ(at(199, 99).r, 255);
  // The warning sign (orange) in the icon's square (50, 3.5, 15, 15).
  int orange = 0;
  for (int y = 4; y < 18; ++y) {
    for (int x = 50; x < 65; ++x) orange += at(x, y).r > 200 && at(x, y).g > 120 && at(x, y).g < 200 && at(x, y).b < 80;
  }
  EXPECT_GT(orange, 20) << "the page warned";
  // The label: white text in the box's left part.
  int ink = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 45; ++x) ink += at(x, y).g > 128;
  }
  EXPECT_GT(ink, 15) << "fps:<rate>";
}

TEST_F(HostDebugTest, ATapOnTheOverlayWritesTheConsoleHeadless) {
  const std::string folder = page();
  const std::string input = base + "/current/tap.json";
  std::ofstream(input) << R"([{"frame": 3, "type": "down", "x": 10, "y": 10},
                              {"frame": 4, "type": "up", "x": 10, "y": 10}])";
  HostLaunch launch;
  launch.standardErrorOnly = true;
  const HostRun ran = run({"run", folder, "--debug", "--frames", "8", "--input", input}, launch);
  ASSERT_TRUE(WIFEXITED(ran.status)) << ran.output;
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << ran.output;
  const size_t console = ran.output.find("Debug console: *All (");
  ASSERT_NE(console, std::string::npos) << ran.output;
  const std::string text = ran.output.substr(console);
  EXPECT_NE(text.find("| Warnings (1) |"), std::string::npos) << text;
  const size_t warning = text.find("\nwarning: careful\n");
  const size_t info = text.find("\ninfo: hello from the page\n");
  ASSERT_NE(warning, std::string::npos) << text;
  ASSERT_NE(info, std::string::npos) << text;
  EXPECT_LT(warning, info) << "newest first";
  // The launcher's debug actions.
  EXPECT_NE(text.find("\nActions: Exit, Reload, Profile, MemoryLog, Cancel\n"), std::string::npos) << text;

  // Without --debug the same tap opens nothing.
  const HostRun plain = run({"run", folder, "--frames", "8", "--input", input}, launch);
  EXPECT_EQ(plain.output.find("Debug console"), std::string::npos) << plain.output;
}

}  // namespace

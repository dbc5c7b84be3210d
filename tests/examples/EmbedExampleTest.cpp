// The embedding example under Xvfb: its window shows the game beside its
// button, read back from the X server.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "HostWindows.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include "Patience.h"

namespace {

using tarvo::testing::shownWindowOf;

struct Counts {
  long game = 0;   // pixels of the game's colour
  long other = 0;  // every other pixel
  int width = 0;
  int height = 0;
};

// The window's pixels, counted by whether they have the game's colour.
Counts countPixels(Display* display, Window window, int red, int green, int blue) {
  Counts counts;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return counts;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return counts;
  counts.width = attributes.width;
  counts.height = attributes.height;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = static_cast<int>((pixel & image->red_mask) >> 16);
      const int g = static_cast<int>((pixel & image->green_mask) >> 8);
      const int b = static_cast<int>(pixel & image->blue_mask);
      if (abs(r - red) <= 2 && abs(g - green) <= 2 && abs(b - blue) <= 2) {
        ++counts.game;
      } else {
        ++counts.other;
      }
    }
  }
  XDestroyImage(image);
  return counts;
}

class EmbedExampleTest : public tarvo::testing::HostWindowTest {
 protected:
  EmbedExampleTest() : HostWindowTest("mirethjs-embed-example") {}
};

TEST_F(EmbedExampleTest, TheWindowShowsTheGameBesideTheButton) {
  const std::string page = base + "/game/index.html";
  ASSERT_EQ(mkdir((base + "/game").c_str(), 0755), 0);
  std::ofstream(page) << "<!DOCTYPE html><html><body style=\"margin:0\">"
                         "<canvas id=\"c\" width=\"480\" height=\"320\"></canvas><script>"
                         "var g = document.getElementById('c').getContext('2d'); var n = 0;"
                         "function f() { g.fillStyle = 'rgb(20, 180, 60)'; g.fillRect(0, 0, 480, 320);"
                         " if (++n === 10) console.log('drawn'); requestAnimationFrame(f); }"
                         "requestAnimationFrame(f);</script></body></html>";
  tarvo::testing::HostLaunch launch;
  // GTK's accessibility bridge keeps a session-bus connection the leak
  // checker of a sanitizer build would report; the pixels do not need it.
  launch.environment = {"NO_AT_BRIDGE=1"};
  int output = -1;
  const pid_t child = start({page}, output, launch);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, "drawn\n");
  ASSERT_NE(text.find("drawn\n"), std::string::npos) << text;

  // The frames reach the X server as the example's main loop turns.
  Counts counts;
  const auto deadline = tarvo::testing::patienceEnds();
  while (std::chrono::steady_clock::now() < deadline) {
    const Window window = shownWindowOf(display, child);
    if (window != 0) counts = countPixels(display, window, 20, 180, 60);
    if (counts.game >= 480L * 320 * 9 / 10) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(counts.game, 480L * 320 * 9 / 10) << "window " << counts.width << "x" << counts.height;
  // The button and the space beside the game are the application's own.
  EXPECT_GT(counts.width, 480);
  EXPECT_GT(counts.other, 1000);
  EXPECT_NE(text.find("the game runs (brivane)"), std::string::npos) << text;
  // Every service of its configuration is there (the debug service too).
  EXPECT_EQ(text.find("Specified service"), std::string::npos) << text;

  kill(child, SIGTERM);
  const tarvo::testing::HostRun run = finish(child, output, text);
  EXPECT_TRUE(WIFSIGNALED(run.status) || WIFEXITED(run.status)) << run.output;
}

}  // namespace

// GoogleTest fixture for tests that draw with OpenGL ES.
//
// Each test gets a fresh headless LinuxGLContext of the fixture's size,
// current on the test's thread from SetUp to TearDown. A test derives its
// fixture from GLTest and passes the screen size to the constructor. When no
// context can be created (EGL or Mesa missing), SetUp fails the test: a skip
// would hide a missing dependency.
//
// Pixels are read back as 8-bit RGBA, top row first, and addressed with x to
// the right and y down from the top-left corner (OpenGL's window coordinates
// count y up from the bottom). Comparisons answer an AssertionResult naming
// the position, the expected and the actual colour; a failed comparison
// writes the actual image as a PNG under the build folder and names its path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "linux/util/LinuxGLContext.h"

namespace tarvo {
namespace testing {

struct RGBA {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  RGBA() = default;
  RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}

  bool operator==(const RGBA& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
  bool operator!=(const RGBA& other) const { return !(*this == other); }
  // True when no channel differs by more than tolerance.
  bool near(const RGBA& other, int tolerance) const;
};

// Written as "rgba(r, g, b, a)".
std::ostream& operator<<(std::ostream& out, const RGBA& color);

// An 8-bit RGBA image, top row first.
struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;

  RGBA at(int32_t x, int32_t y) const;
};

class GLTest : public ::testing::Test {
 protected:
  GLTest(int32_t width, int32_t height);

  void SetUp() override;
  void TearDown() override;

  // The screen as it is now, drawn frame finished.
  Pixels readScreen();

  // The texels of the texture named texture, of width x height, row 0 first,
  // read through a framebuffer with the texture as its colour attachment;
  // the screen's framebuffer is bound again afterwards.
  Pixels readTexture(GLuint texture, int32_t width, int32_t height);

  // The pixel at (x, y) of the screen, or of pixels, is expected; with a
  // tolerance, each channel may differ by up to that much.
  ::testing::AssertionResult pixelIs(int32_t x, int32_t y, const RGBA& expected, int tolerance = 0);
  ::testing::AssertionResult pixelIs(const Pixels& pixels, int32_t x, int32_t y, const RGBA& expected,
                                     int tolerance = 0);
  // Every pixel of the region of width x height at (x, y) is expected. The
  // failure names the first pixel that differs and how many do.
  ::testing::AssertionResult regionIs(int32_t x, int32_t y, int32_t width, int32_t height, const RGBA& expected,
                                      int tolerance = 0);
  ::testing::AssertionResult regionIs(const Pixels& pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const RGBA& expected, int tolerance = 0);

  // Writes pixels as a PNG named after the running test into the folder of
  // GL test images under the build folder, and answers its path. Throws
  // std::runtime_error when the file cannot be written.
  std::string writePNG(const Pixels& pixels);

  const int32_t width;
  const int32_t height;
  util::SPLinuxGLContext context;

 private:
  ::testing::AssertionResult failureWithImage(const Pixels& pixels, const std::string& message);

  int imagesWritten = 0;
};

}  // namespace testing
}  // namespace tarvo

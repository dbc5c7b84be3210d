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
//
// Reference images. A scene that needs a whole picture checked is compared
// with tests/references/<name>.png (matchesReference): at most
// MAX_REFERENCE_SIZE pixels on a side, compared channel by channel with the
// tolerance the test states. The PNG holds the read-back bytes as they are
// (premultiplied colours are stored as if they were straight), so opaque
// scenes make the most readable references. A failure writes
// <name>-actual.png and <name>-difference.png (each channel's absolute
// difference, scaled so that the largest one is 255, alpha opaque) under the
// build folder's gl-images/ and names both.
// To make or renew a reference, run the test with the environment variable
// MIRETHJS_UPDATE_REFERENCES=1: the actual image is written as the
// reference and the comparison passes with a note naming the file. Look at
// the new PNG before committing it: it becomes the truth.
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

// A framebuffer whose colour attachment is an RGBA8 renderbuffer of width x
// height, made and left bound on construction; both are deleted with it, so
// it must go while its GL context lives.
struct RGBA8Framebuffer {
  RGBA8Framebuffer(int32_t width, int32_t height);
  ~RGBA8Framebuffer();
  RGBA8Framebuffer(const RGBA8Framebuffer&) = delete;
  RGBA8Framebuffer& operator=(const RGBA8Framebuffer&) = delete;

  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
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

  // The folder under the build folder that failed comparisons write to.
  static std::string imageFolder();
  // The PNG at path as 8-bit RGBA bytes as stored, top row first. Throws
  // std::runtime_error when it cannot be read.
  static Pixels readPNG(const std::string& path);

  // The largest width and height of a reference image.
  static constexpr int32_t MAX_REFERENCE_SIZE = 128;
  // Whether actual matches the reference image name (a file name without
  // folder or extension) within tolerance per channel; see the header
  // comment. The failure names the first differing pixel, how many differ,
  // the largest difference and the images written.
  ::testing::AssertionResult matchesReference(const Pixels& actual, const std::string& name, int tolerance);

  const int32_t width;
  const int32_t height;
  // The options SetUp makes the context with; a fixture may change them in
  // its constructor (a multisampled screen).
  util::LinuxGLContext::Options contextOptions;
  util::SPLinuxGLContext context;

 private:
  ::testing::AssertionResult failureWithImage(const Pixels& pixels, const std::string& message);

  int imagesWritten = 0;
};

}  // namespace testing
}  // namespace tarvo

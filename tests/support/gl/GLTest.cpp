#include "gl/GLTest.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace tarvo {
namespace testing {

bool RGBA::near(const RGBA& other, int tolerance) const {
  return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
         std::abs(b - other.b) <= tolerance && std::abs(a - other.a) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const RGBA& color) {
  return out << "rgba(" << static_cast<int>(color.r) << ", " << static_cast<int>(color.g) << ", "
             << static_cast<int>(color.b) << ", " << static_cast<int>(color.a) << ")";
}

RGBA Pixels::at(int32_t x, int32_t y) const {
  const uint8_t* pixel = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return RGBA(pixel[0], pixel[1], pixel[2], pixel[3]);
}

GLTest::GLTest(int32_t width, int32_t height) : width(width), height(height) {}

void GLTest::SetUp() {
  try {
    context = util::LinuxGLContext::newHeadless(width, height);
  } catch (const std::exception& exception) {
    FAIL() << "Cannot create a headless OpenGL ES context (EGL and Mesa must be installed): " << exception.what();
  }
}

void GLTest::TearDown() { context.reset(); }

Pixels GLTest::readTexture(GLuint texture, int32_t width, int32_t height) {
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgba.resize(static_cast<size_t>(width) * height * 4);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
  glDeleteFramebuffers(1, &framebuffer);
  return pixels;
}

Pixels GLTest::readScreen() {
  Pixels pixels;
  pixels.width = context->getBackingWidth();
  pixels.height = context->getBackingHeight();
  pixels.rgba = context->readPixels();
  return pixels;
}

::testing::AssertionResult GLTest::pixelIs(int32_t x, int32_t y, const RGBA& expected, int tolerance) {
  return pixelIs(readScreen(), x, y, expected, tolerance);
}

::testing::AssertionResult GLTest::pixelIs(const Pixels& pixels, int32_t x, int32_t y, const RGBA& expected,
                                           int tolerance) {
  return regionIs(pixels, x, y, 1, 1, expected, tolerance);
}

::testing::AssertionResult GLTest::regionIs(int32_t x, int32_t y, int32_t width, int32_t height,
                                            const RGBA& expected, int tolerance) {
  return regionIs(readScreen(), x, y, width, height, expected, tolerance);
}

::testing::AssertionResult GLTest::regionIs(const Pixels& pixels, int32_t x, int32_t y, int32_t width,
                                            int32_t height, const RGBA& expected, int tolerance) {
  std::ostringstream region;
  if (width == 1 && height == 1) {
    region << "pixel (" << x << ", " << y << ")";
  } else {
    region << "region " << width << "x" << height << " at (" << x << ", " << y << ")";
  }
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > pixels.width || y + height > pixels.height) {
    return ::testing::AssertionFailure() << region.str() << " is not inside the " << pixels.width << "x"
                                         << pixels.height << " image";
  }
  int differing = 0;
  int32_t firstX = 0;
  int32_t firstY = 0;
  for (int32_t row = y; row < y + height; ++row) {
    for (int32_t column = x; column < x + width; ++column) {
      if (pixels.at(column, row).near(expected, tolerance)) continue;
      if (differing++ == 0) {
        firstX = column;
        firstY = row;
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  std::ostringstream message;
  message << region.str() << ": expected " << expected;
  if (tolerance > 0) message << " within " << tolerance;
  message << ", actual " << pixels.at(firstX, firstY) << " at (" << firstX << ", " << firstY << ")";
  if (width * height > 1) message << ", " << differing << " of " << width * height << " pixels differ";
  return failureWithImage(pixels, message.str());
}

::testing::AssertionResult GLTest::failureWithImage(const Pixels& pixels, const std::string& message) {
  try {
    return ::testing::AssertionFailure() << message << "; actual image: " << writePNG(pixels);
  } catch (const std::exception& exception) {
    return ::testing::AssertionFailure() << message << "; the actual image was not written: " << exception.what();
  }
}

std::string GLTest::writePNG(const Pixels& pixels) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "GLTest";
  std::replace(name.begin(), name.end(), '/', '_');
  name += "-" + std::to_string(++imagesWritten) + ".png";

  const std::filesystem::path folder(TARVO_GL_TEST_IMAGE_DIR);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();

  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.rgba.data(), pixels.width * 4, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
  return path;
}

}  // namespace testing
}  // namespace tarvo

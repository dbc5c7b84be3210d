/*
 * Gives tests a headless OpenGL ES context and checks what they draw against colours or stored PNG
 * images. Pixels are read back from a texture or the screen into a Pixels value, and the
 * assertions work on that copy, so one reading can serve several checks. The pixel checks all end
 * in regionIs, which saves the image when it fails, while matchesReference compares a whole image
 * with a file or, on request, overwrites that file. The GL calls here need the context that SetUp
 * makes; the PNG functions and the comparisons of Pixels need none. Failures to write an image end
 * up in the assertion's message and do not escape as exceptions.
 */
#include "gl/GLTest.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "PngRead.h"

namespace tarvo {
namespace testing {

// Needs a current context, and leaves both the renderbuffer and the framebuffer bound, so that
// drawing goes to the new framebuffer at once.
RGBA8Framebuffer::RGBA8Framebuffer(int32_t width, int32_t height) {
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  // Eight bits per channel come from an extension; the colour formats that OpenGL ES 2.0 itself
  // promises for renderbuffers have 16 bits per pixel and would round the colours a test compares.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
}

// The context must still be current. Deleting a framebuffer that is bound puts the binding back to
// 0, so a test that goes on drawing binds its target again.
RGBA8Framebuffer::~RGBA8Framebuffer() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &renderbuffer);
}

namespace {

const char* const UPDATE_REFERENCES_VARIABLE = "MIRETHJS_UPDATE_REFERENCES";

// Writes pixels as an 8-bit RGBA PNG at path; throws std::runtime_error on
// failure.
void writePNGFile(const Pixels& pixels, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = PNG_FORMAT_RGBA;
  // The stride is counted in channel values, four to a pixel, with no padding between rows.
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.rgba.data(), pixels.width * 4, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
}

// Reads the PNG at path as 8-bit RGBA bytes as stored; false with the
// reason in error when it cannot.
bool readPNGFile(const std::string& path, Pixels& pixels, std::string& error) {
  PngPixels image = readPngFile(path);
  // An empty array is how the reader reports a failure; pixels is then left as it was.
  if (image.rgba.empty()) {
    error = image.error;
    return false;
  }
  pixels.width = static_cast<int32_t>(image.width);
  pixels.height = static_cast<int32_t>(image.height);
  pixels.rgba = std::move(image.rgba);
  return true;
}

// Reference names become file names: letters, digits, '-', '_' and '.',
// not starting with '.'.
bool isReferenceName(const std::string& name) {
  // With the leading dot refused here and the slash refused below, a name such as ".." or "a/b"
  // cannot lead out of the reference folder.
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    // Compares ranges of characters, so the answer does not change with the locale.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool updatingReferences() {
  const char* value = std::getenv(UPDATE_REFERENCES_VARIABLE);
  // Only the exact value "1" switches updating on; "0", "true" or an empty value leaves the
  // comparison in force.
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

// Each channel is judged by itself and the limit is included: with a tolerance of 2, an expected
// 100 accepts 98 to 102.
bool RGBA::near(const RGBA& other, int tolerance) const {
  return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
         std::abs(b - other.b) <= tolerance && std::abs(a - other.a) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const RGBA& color) {
  // The casts make the channels print as numbers, since a stream writes byte types as characters.
  return out << "rgba(" << static_cast<int>(color.r) << ", " << static_cast<int>(color.g) << ", "
             << static_cast<int>(color.b) << ", " << static_cast<int>(color.a) << ")";
}

RGBA Pixels::at(int32_t x, int32_t y) const {
  // Rows follow one another without padding: in an image 10 wide, (3, 2) is pixel 23 and starts at
  // byte 92. Nothing is checked here, so the caller keeps x and y inside the image.
  const uint8_t* pixel = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return RGBA(pixel[0], pixel[1], pixel[2], pixel[3]);
}

GLTest::GLTest(int32_t width, int32_t height) : width(width), height(height) {}

void GLTest::SetUp() {
  try {
    // contextOptions is read here, so a fixture that wants other options sets them before this
    // runs.
    context = util::LinuxGLContext::newHeadless(width, height, contextOptions);
  } catch (const std::exception& exception) {
    // A fatal failure in SetUp keeps GoogleTest from running the test's body, which would
    // otherwise use a null context.
    FAIL() << "Cannot create a headless OpenGL ES context (EGL and Mesa must be installed): " << exception.what();
  }
}

// A fixture with GL objects of its own deletes them before this, while the context is still there.
void GLTest::TearDown() { context.reset(); }

// OpenGL ES has no call that reads a texture directly, so the texture is attached to a temporary
// framebuffer and read through that. The width and height are those of the texture's level 0 and
// hide the fixture's members of the same names.
Pixels GLTest::readTexture(GLuint texture, int32_t width, int32_t height) {
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgba.resize(static_cast<size_t>(width) * height * 4);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Does not stop the function, so the framebuffer is still deleted below. When it is incomplete
  // nothing is read, and the pixels stay at the zeros that resize gave them.
  EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
  // Keeps rows free of padding, as Pixels::at expects. The setting stays in force after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
  // The context is asked for its default framebuffer, which need not be 0. It is bound afterwards
  // whatever was bound before the call, so a test drawing elsewhere binds its target again.
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
  glDeleteFramebuffers(1, &framebuffer);
  return pixels;
}

Pixels GLTest::readScreen() {
  Pixels pixels;
  // The size comes from the context, as the pixels do, and not from the fixture's requested width
  // and height.
  pixels.width = context->getBackingWidth();
  pixels.height = context->getBackingHeight();
  pixels.rgba = context->readPixels();
  return pixels;
}

::testing::AssertionResult GLTest::pixelIs(int32_t x, int32_t y, const RGBA& expected, int tolerance) {
  // Reads the whole screen on every call; to check many points of one picture, read it once and
  // use the overload that takes Pixels.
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
  // Must come before the loop, because Pixels::at checks nothing. In an image 10 wide, a region 4
  // wide fits at x = 6 but not at x = 7.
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
      // The count is still 0 only at the first differing pixel, whose place goes into the message;
      // the scan runs on to count the rest.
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
  // The answer is a failure either way: an image that cannot be written changes only the end of
  // the message.
  try {
    return ::testing::AssertionFailure() << message << "; actual image: " << writePNG(pixels);
  } catch (const std::exception& exception) {
    return ::testing::AssertionFailure() << message << "; the actual image was not written: " << exception.what();
  }
}

std::string GLTest::writePNG(const Pixels& pixels) {
  // Null while no test is running, for instance in a suite's set-up, hence the fixed name.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "GLTest";
  // Parameterised tests have slashes in their names, which would name folders:
  // "Sizes/Draw.Fills/0" becomes "Sizes_Draw.Fills_0".
  std::replace(name.begin(), name.end(), '/', '_');
  // The running number keeps the images of several failures in one test apart.
  name += "-" + std::to_string(++imagesWritten) + ".png";

  const std::filesystem::path folder(VREK_GL_TEST_IMAGE_DIR);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();
  writePNGFile(pixels, path);
  return path;
}

std::string GLTest::imageFolder() { return VREK_GL_TEST_IMAGE_DIR; }

Pixels GLTest::readPNG(const std::string& path) {
  Pixels pixels;
  std::string error;
  // Throws, since it has no assertion to answer with; matchesReference reports an unreadable file
  // as a failed assertion instead.
  if (!readPNGFile(path, pixels, error)) throw std::runtime_error("cannot read " + path + ": " + error);
  return pixels;
}

::testing::AssertionResult GLTest::matchesReference(const Pixels& actual, const std::string& name, int tolerance) {
  // Checked before any path is built from the name, as the name goes into three file names below.
  if (!isReferenceName(name)) {
    return ::testing::AssertionFailure() << "\"" << name << "\" is not a reference name";
  }
  // Stands ahead of the update branch, so an image over the limit cannot become a reference
  // either.
  if (actual.width <= 0 || actual.height <= 0 || actual.width > MAX_REFERENCE_SIZE ||
      actual.height > MAX_REFERENCE_SIZE) {
    return ::testing::AssertionFailure() << "a reference image is at most " << MAX_REFERENCE_SIZE << "x"
                                         << MAX_REFERENCE_SIZE << "; the image of \"" << name << "\" is "
                                         << actual.width << "x" << actual.height;
  }
  const std::filesystem::path referencePath = std::filesystem::path(VREK_GL_TEST_REFERENCE_DIR) / (name + ".png");

  // Updating replaces the comparison: the image is written and the assertion succeeds whatever it
  // shows, so such a run proves nothing about the drawing.
  if (updatingReferences()) {
    try {
      std::filesystem::create_directories(referencePath.parent_path());
      writePNGFile(actual, referencePath.string());
    } catch (const std::exception& exception) {
      return ::testing::AssertionFailure() << "the reference was not updated: " << exception.what();
    }
    std::cout << "[ REFERENCE] " << UPDATE_REFERENCES_VARIABLE << "=1: wrote " << referencePath.string()
              << "; look at it before committing it" << std::endl;
    return ::testing::AssertionSuccess() << "wrote the reference " << referencePath.string();
  }

  const std::filesystem::path folder(VREK_GL_TEST_IMAGE_DIR);
  const std::string actualPath = (folder / (name + "-actual.png")).string();
  const std::string differencePath = (folder / (name + "-difference.png")).string();
  // Shared by the failing paths below. It only adds to the message, and catches its own errors so
  // that the reason for the failure is still reported.
  auto writeActual = [&](std::ostringstream& message) {
    try {
      std::filesystem::create_directories(folder);
      writePNGFile(actual, actualPath);
      message << "; actual image: " << actualPath;
    } catch (const std::exception& exception) {
      message << "; the actual image was not written: " << exception.what();
    }
  };

  std::ostringstream message;
  message << "reference " << referencePath.string();
  Pixels reference;
  std::string error;
  // A missing reference is a failure too, not a reason to make one, so a new test cannot pass
  // before its reference exists.
  if (!readPNGFile(referencePath.string(), reference, error)) {
    message << " cannot be read (" << error << "); run with " << UPDATE_REFERENCES_VARIABLE
            << "=1 to make it";
    writeActual(message);
    return ::testing::AssertionFailure() << message.str();
  }
  // The loop below uses one offset for both images, which is right only when their sizes are
  // equal.
  if (reference.width != actual.width || reference.height != actual.height) {
    message << " is " << reference.width << "x" << reference.height << ", the actual image " << actual.width << "x"
            << actual.height;
    writeActual(message);
    return ::testing::AssertionFailure() << message.str();
  }

  Pixels difference;
  difference.width = actual.width;
  difference.height = actual.height;
  difference.rgba.assign(actual.rgba.size(), 0);
  int differing = 0;
  int largest = 0;
  int32_t firstX = 0;
  int32_t firstY = 0;
  for (int32_t y = 0; y < actual.height; ++y) {
    for (int32_t x = 0; x < actual.width; ++x) {
      const size_t offset = (static_cast<size_t>(y) * static_cast<size_t>(actual.width) + static_cast<size_t>(x)) * 4;
      int pixelLargest = 0;
      for (size_t channel = 0; channel < 4; ++channel) {
        // The bytes are subtracted as ints, so 10 - 200 gives -190 and not a wrapped value; the
        // absolute difference is at most 255 and fits a byte again.
        const int delta = std::abs(actual.rgba[offset + channel] - reference.rgba[offset + channel]);
        difference.rgba[offset + channel] = static_cast<uint8_t>(delta);
        pixelLargest = std::max(pixelLargest, delta);
      }
      // Taken before the tolerance is applied, so it covers every value stored in the difference
      // image, and the scaling below cannot pass 255.
      largest = std::max(largest, pixelLargest);
      // A pixel counts once, by the worst of its four channels, and a difference equal to the
      // tolerance is accepted.
      if (pixelLargest <= tolerance) continue;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();

  // Small differences are invisible as they are: scale the largest to 255.
  for (size_t offset = 0; offset < difference.rgba.size(); offset += 4) {
    for (size_t channel = 0; channel < 3; ++channel) {
      if (largest > 0) {
        // With a largest difference of 5, a 5 becomes 255 and a 2 becomes 102. The product is an
        // int, so it does not overflow a byte before the division.
        difference.rgba[offset + channel] = static_cast<uint8_t>(difference.rgba[offset + channel] * 255 / largest);
      }
    }
    // Made opaque so that the colours can be seen. A pixel that differs in alpha alone therefore
    // shows black, though it is counted in the message.
    difference.rgba[offset + 3] = 255;
  }
  message << ": " << differing << " of " << actual.width * actual.height << " pixels differ by more than "
          << tolerance << " (largest difference " << largest << "); first at (" << firstX << ", " << firstY
          << "): expected " << reference.at(firstX, firstY) << ", actual " << actual.at(firstX, firstY);
  writeActual(message);
  // Caught apart from the actual image's errors, so either image may be written when the other is
  // not.
  try {
    writePNGFile(difference, differencePath);
    message << "; difference image: " << differencePath;
  } catch (const std::exception& exception) {
    message << "; the difference image was not written: " << exception.what();
  }
  return ::testing::AssertionFailure() << message.str();
}

}  // namespace testing
}  // namespace tarvo

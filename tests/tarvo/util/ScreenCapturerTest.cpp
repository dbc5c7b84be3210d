// The screen capture over a headless OpenGL ES context: read-back, row
// order, the framebuffer binding and pack alignment left as they were, the
// asynchronous forms on the GLib main loop, saving a capture as a PNG, and
// the composite of a native snapshot over the frame.
#include "tarvo/util/ScreenCapturer.h"

#include <GLES2/gl2.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gl/GLTest.h"
#include "linux/TestApplication.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Exception.h"
#include "tarvo/Image.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace util {
namespace {

using testing::GLTest;
using testing::RGBA8Framebuffer;
using testing::RGBA;

// Each channel is 0 or 255 and alpha is full, so these colours come through an 8-bit framebuffer
// exactly and are the same bytes premultiplied or straight.
const RGBA RED(255, 0, 0, 255);
const RGBA GREEN(0, 255, 0, 255);
const RGBA BLUE(0, 0, 255, 255);

// Makes glContext settable from outside, so that the fixture can give the registered application
// the context it already owns.
class CaptureApplication : public testing::TestApplication {
 public:
  void setGLContext(const SPGLContext& context) { glContext = context; }
};

// Clears the rectangle of the bound framebuffer at (x, y), counted from the
// bottom-left corner as OpenGL does, to colour.
void fill(int32_t x, int32_t y, int32_t width, int32_t height, const RGBA& color) {
  // glClear ignores the viewport but honours the scissor box, which is what confines the clear to
  // the rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  // The clear colour is given in 0 to 1; 128 becomes 128/255 and an 8-bit buffer rounds it back to
  // 128.
  glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Left enabled, the box would also confine later clears and draws.
  glDisable(GL_SCISSOR_TEST);
}

// Rows are counted from the top and 4 bytes per pixel are assumed without a bounds check. In an
// image 2 wide, (1, 2) starts at byte (2 * 2 + 1) * 4 = 20.
RGBA pixelOf(const SPImage& image, int32_t x, int32_t y) {
  const uint8_t* pixel = image->getPixels() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
  return RGBA(pixel[0], pixel[1], pixel[2], pixel[3]);
}

// The sizes are compared first: the short circuit keeps memcmp from running with a length that
// fits one buffer but not the other.
bool samePixels(const SPImage& a, const SPImage& b) {
  return a->getWidth() == b->getWidth() && a->getHeight() == b->getHeight() &&
         std::memcmp(a->getPixels(), b->getPixels(), static_cast<size_t>(a->getWidth()) * a->getHeight() * 4) == 0;
}

// A registered application whose GL context is the fixture's and whose
// scheduler is the real GLib one; the test's thread iterates the main loop.
class ScreenCapturerTest : public GLTest {
 protected:
  // Width and height differ, so swapped dimensions show up, and three rows are what drawRows and
  // rowsAreBlueGreenRed need.
  ScreenCapturerTest() : ScreenCapturerTest(2, 3) {}
  ScreenCapturerTest(int32_t width, int32_t height) : GLTest(width, height) {}

  void SetUp() override {
    GLTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // code below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    application = std::make_shared<CaptureApplication>();
    application->setGLContext(context);
    application->setScheduler(std::make_shared<LinuxScheduler>());
    // Registered last, when the context and the scheduler are in place.
    framework::Application::setInstance(application);
  }

  void TearDown() override {
    // Runs what is still queued on the default main context while the application is registered,
    // so that no leftover source fires in a later test.
    iterateUntil([] { return !g_main_context_pending(nullptr); });
    // The order undoes SetUp: the global instance and the fixture's reference are dropped before
    // the base class takes down the context that the application was given.
    framework::Application::setInstance(framework::SPApplication());
    application.reset();
    GLTest::TearDown();
  }

  static bool iterateUntil(const std::function<bool()>& condition) {
    return testing::iterateMainLoopUntil(condition);
  }

  // Rows from the bottom: red, green, blue; so top first: blue, green, red.
  void drawRows() {
    fill(0, 0, width, 1, RED);
    fill(0, 1, width, 1, GREEN);
    fill(0, 2, width, 1, BLUE);
  }

  ::testing::AssertionResult rowsAreBlueGreenRed(const SPImage& image) {
    // Indexed by image row, so entry 0 is the top one. The first wrong pixel ends the check and is
    // named in the failure.
    const RGBA expected[] = {BLUE, GREEN, RED};
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < image->getWidth(); ++x) {
        if (pixelOf(image, x, y) != expected[y]) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << pixelOf(image, x, y)
                                               << ", expected " << expected[y];
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<CaptureApplication> application;
};

// OpenGL reads rows from the bottom up, whereas an image starts at its top row. drawRows puts red
// at the bottom, so finding blue in row 0 shows that the capture turned the rows over.
TEST_F(ScreenCapturerTest, ReadsTheFrameTopRowFirstAsPremultipliedRawImage) {
  drawRows();
  const SPImage image = ScreenCapturer::captureGLScreen();
  // Fatal, because rowsAreBlueGreenRed reads through this pointer.
  ASSERT_NE(image->getPixels(), nullptr);
  EXPECT_EQ(image->getWidth(), 2);
  EXPECT_EQ(image->getHeight(), 3);
  EXPECT_EQ(image->getFormat(), Image::IMAGE_FORMAT_RAW);
  EXPECT_EQ(image->getBitsPerComponent(), 8);
  EXPECT_TRUE(image->hasAlphaChannel());
  EXPECT_TRUE(image->isPremultiplied());
  EXPECT_TRUE(rowsAreBlueGreenRed(image));
}

// The rows are drawn into the screen's framebuffer and a second one is then bound and cleared to
// white. A capture that read whatever is bound would return white pixels instead of the three
// rows.
TEST_F(ScreenCapturerTest, ReadsTheScreenWhileAnotherFramebufferIsBoundAndLeavesThatBound) {
  drawRows();
  // The new framebuffer has to be bound after construction, since the status check and the fill
  // below act on the current binding.
  const RGBA8Framebuffer target(width, height);
  const GLuint framebuffer = target.framebuffer;
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  fill(0, 0, width, height, RGBA(255, 255, 255, 255));

  const SPImage image = ScreenCapturer::captureGLScreen();
  EXPECT_TRUE(rowsAreBlueGreenRed(image));
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);

  // The screen's framebuffer is bound again before target goes out of scope at the end of the
  // test.
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
}

// With an odd width, rows of 4-byte pixels would be padded at a pack
// alignment of 8, and the read would overrun the image's buffer.
class ScreenCapturerOddWidthTest : public ScreenCapturerTest {
 protected:
  // Three pixels take 12 bytes, which an alignment of 8 pads to 16. Three rows would then reach 16
  // + 16 + 12 = 44 bytes, past the 36 that the image needs.
  ScreenCapturerOddWidthTest() : ScreenCapturerTest(3, 3) {}
};

TEST_F(ScreenCapturerOddWidthTest, ReadsUnpaddedRowsWhateverThePackAlignmentAndRestoresIt) {
  drawRows();
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  const SPImage image = ScreenCapturer::captureGLScreen();
  EXPECT_TRUE(rowsAreBlueGreenRed(image));
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8);
  // 4 is OpenGL's initial pack alignment, put back so that the 8 set above does not outlive the
  // test.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// With no views installed the native snapshot still has the size of the screen but is fully
// transparent, so laying it over the frame must not alter a byte.
TEST_F(ScreenCapturerTest, WithoutNativeViewsTheScreenIsTheFrameAlone) {
  // A half-transparent colour is used because blending it twice or changing its premultiplied form
  // would alter its bytes, which an opaque colour could hide.
  fill(0, 0, width, height, RGBA(64, 0, 32, 128));
  const SPImage native = ScreenCapturer::captureNativeScreen();
  ASSERT_NE(native->getPixels(), nullptr);
  EXPECT_EQ(native->getWidth(), 2);
  EXPECT_EQ(native->getHeight(), 3);
  EXPECT_TRUE(native->isPremultiplied());
  EXPECT_EQ(pixelOf(native, 1, 2), RGBA(0, 0, 0, 0));

  EXPECT_TRUE(samePixels(ScreenCapturer::captureScreen(), ScreenCapturer::captureGLScreen()));
}

TEST_F(ScreenCapturerTest, TheInstalledViewsAreCompositedOverTheFrame) {
  fill(0, 0, width, height, RGBA(0, 0, 255, 255));
  // Views of the platform: an opaque red pixel at the top left, half
  // transparent green (premultiplied) at the bottom right, nothing else.
  std::vector<std::pair<int32_t, int32_t>> asked;
  // The source is handed the size to fill and records it. It holds a reference to the local asked,
  // so it must be removed before this test returns.
  ScreenCapturer::setNativeSnapshotSource([&asked](int32_t w, int32_t h) {
    asked.emplace_back(w, h);
    SPImage views = std::make_shared<Image>();
    // make_unique zeroes the array, so pixels not written below are transparent.
    std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h * 4);
    const uint8_t red[] = {255, 0, 0, 255};
    const uint8_t green[] = {0, 128, 0, 128};
    std::copy(red, red + 4, pixels.get());
    // The last pixel starts at byte (2 * 3 - 1) * 4 = 20, which is column 1 of row 2.
    std::copy(green, green + 4, pixels.get() + (static_cast<size_t>(w) * h - 1) * 4);
    views->setRawData(std::move(pixels), w, h, true, true);
    return views;
  });
  const SPImage native = ScreenCapturer::captureNativeScreen();
  const SPImage screen = ScreenCapturer::captureScreen();
  // Removed ahead of the expectations, so that later captures no longer call into this test's
  // locals.
  ScreenCapturer::setNativeSnapshotSource(ScreenCapturer::NativeSnapshotSource());
  // One call comes from captureNativeScreen and one from captureScreen, both with the screen's
  // size.
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {2, 3}}));
  EXPECT_EQ(pixelOf(native, 0, 0), RED);
  EXPECT_EQ(pixelOf(native, 1, 1), RGBA(0, 0, 0, 0));
  EXPECT_EQ(pixelOf(screen, 0, 0), RED);
  EXPECT_EQ(pixelOf(screen, 1, 1), BLUE);
  // Green at alpha 128 lets 127/255 of the blue through: 255 * 127 / 255 = 127, and alpha is 128 +
  // 127 = 255.
  EXPECT_EQ(pixelOf(screen, 1, 2), RGBA(0, 128, 127, 255));
  // Without the source the views are gone again.
  EXPECT_TRUE(samePixels(ScreenCapturer::captureScreen(), ScreenCapturer::captureGLScreen()));
}

// Calls from a second thread while this one, which owns the main loop, first sleeps and then
// iterates. The call must block until the loop runs and then return a full-sized image.
TEST_F(ScreenCapturerTest, NativeSnapshotFromAnotherThreadIsTakenOnTheMainLoop) {
  SPImage native;
  // Atomic because both threads use it; native needs no lock, as it is read only after the join.
  std::atomic<bool> done{false};
  std::thread caller([&] {
    native = ScreenCapturer::captureNativeScreen();
    done = true;
  });
  // The caller waits for the main loop, which this thread runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Nothing has iterated the loop yet, so a call that had already returned would have taken the
  // snapshot on its own thread.
  EXPECT_FALSE(done.load());
  ASSERT_TRUE(iterateUntil([&] { return done.load(); }));
  caller.join();
  ASSERT_NE(native, nullptr);
  ASSERT_NE(native->getPixels(), nullptr);
  EXPECT_EQ(native->getWidth(), 2);
  EXPECT_EQ(native->getHeight(), 3);
}

TEST_F(ScreenCapturerTest, AsynchronousCapturesCallBackLaterOnTheMainLoop) {
  drawRows();
  SPImage glImage;
  SPImage screenImage;
  // A plain int is enough, since the callbacks run on the thread that iterates the loop below.
  int calls = 0;
  ScreenCapturer::captureGLScreenAsync([&](const SPImage& image) {
    ++calls;
    glImage = image;
  });
  ScreenCapturer::captureScreenAsync([&](const SPImage& image) {
    ++calls;
    screenImage = image;
  });
  // Still 0, so neither callback ran inside the call that requested it.
  EXPECT_EQ(calls, 0);
  // Waits for both callbacks and asks nothing about their order.
  ASSERT_TRUE(iterateUntil([&] { return calls == 2; }));
  ASSERT_NE(glImage, nullptr);
  ASSERT_NE(screenImage, nullptr);
  EXPECT_TRUE(rowsAreBlueGreenRed(glImage));
  EXPECT_TRUE(rowsAreBlueGreenRed(screenImage));
}

// The framebuffer holds premultiplied colour but PNG stores straight colour, so saving has to
// divide by alpha: red 128 * 255 / 128 = 255, with alpha still 128.
TEST_F(ScreenCapturerTest, SavedCaptureHoldsStraightColour) {
  // Half-transparent red, premultiplied as the 2D back end draws it.
  fill(0, 0, width, height, RGBA(128, 0, 0, 128));
  const SPImage image = ScreenCapturer::captureGLScreen();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mirethjs-capture-test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "capture.png").string();
  ASSERT_TRUE(image->saveToFile(path, false, false, nullptr, nullptr));

  png_image png;
  // libpng's simplified API wants the structure zeroed and its version set before reading begins.
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str()));
  // Set between begin and finish, this makes libpng deliver 8-bit RGBA. PNG_IMAGE_SIZE depends on
  // it too: 2 * 3 * 4 = 24 bytes.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(RGBA(pixels[0], pixels[1], pixels[2], pixels[3]), RGBA(255, 0, 0, 128));
}

// The synchronous capture answers with an empty image of width 0 and null pixels, whereas the
// asynchronous forms throw at the call itself.
TEST_F(ScreenCapturerTest, WithoutAnApplicationNothingIsRead) {
  // Takes away the instance that SetUp registered; TearDown clearing it again does no harm.
  framework::Application::setInstance(framework::SPApplication());
  const SPImage image = ScreenCapturer::captureGLScreen();
  EXPECT_EQ(image->getPixels(), nullptr);
  EXPECT_EQ(image->getWidth(), 0);
  EXPECT_THROW(ScreenCapturer::captureGLScreenAsync([](const SPImage&) {}), IllegalStateException);
  EXPECT_THROW(ScreenCapturer::captureScreenAsync([](const SPImage&) {}), IllegalStateException);
}

// Pixels are listed row by row from the top. The height is the count divided by width, so the
// count must be a multiple of a width above 0.
SPImage imageOf(const std::vector<RGBA>& pixels, int32_t width, bool premultiplied) {
  const int32_t height = static_cast<int32_t>(pixels.size()) / width;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[pixels.size() * 4]);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4] = pixels[i].r;
    bytes[i * 4 + 1] = pixels[i].g;
    bytes[i * 4 + 2] = pixels[i].b;
    bytes[i * 4 + 3] = pixels[i].a;
  }
  SPImage image = std::make_shared<Image>();
  // The bytes go in as listed; premultiplied states how they are to be read and converts nothing
  // here.
  image->setRawData(std::move(bytes), width, height, true, premultiplied);
  return image;
}

TEST(ScreenCapturerCompositeTest, NativePixelIsLaidOverTheFrame) {
  struct Row {
    const char* label;
    RGBA native;
    bool nativePremultiplied;
    RGBA screen;
    bool screenPremultiplied;
    RGBA expected;
  };
  // Frame colour is weighted by 255 minus the native alpha. In "alphas combine, not add", alpha is
  // 128 + 128 * 127 / 255 = 192 rounded and blue is 64 * 127 / 255 = 32. In the last row the
  // straight blue 255 counts as 128 premultiplied and leaves 64 under the red; dividing by the new
  // alpha 192 gives red 128 * 255 / 192 = 170 and blue 64 * 255 / 192 = 85.
  const Row rows[] = {
      {"transparent native leaves the frame", RGBA(0, 0, 0, 0), true, RGBA(10, 20, 30, 40), true,
       RGBA(10, 20, 30, 40)},
      {"opaque native replaces the frame", RGBA(1, 2, 3, 255), true, RGBA(0, 0, 255, 255), true,
       RGBA(1, 2, 3, 255)},
      {"half red over opaque blue", RGBA(128, 0, 0, 128), true, RGBA(0, 0, 255, 255), true,
       RGBA(128, 0, 127, 255)},
      {"straight native is premultiplied first", RGBA(255, 0, 0, 128), false, RGBA(0, 0, 255, 255), true,
       RGBA(128, 0, 127, 255)},
      {"alphas combine, not add", RGBA(64, 0, 0, 128), true, RGBA(0, 0, 64, 128), true, RGBA(64, 0, 32, 192)},
      {"straight frame stays straight", RGBA(128, 0, 0, 128), true, RGBA(0, 0, 255, 128), false,
       RGBA(170, 0, 85, 192)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPImage screen = imageOf({row.screen}, 1, row.screenPremultiplied);
    // The result is written into the second argument, the frame.
    ScreenCapturer::compositeOver(imageOf({row.native}, 1, row.nativePremultiplied), screen);
    EXPECT_EQ(pixelOf(screen, 0, 0), row.expected);
    // The frame keeps its own form whatever form the native image had.
    EXPECT_EQ(screen->isPremultiplied(), row.screenPremultiplied);
  }
}

// The shared area is the smaller width by the smaller height, here 1 x 1. Walking both buffers by
// one running index would put the second white pixel on (1, 0), which must stay black.
TEST(ScreenCapturerCompositeTest, OnlyPixelsBothImagesHaveAreComposited) {
  const RGBA white(255, 255, 255, 255);
  const RGBA black(0, 0, 0, 255);
  // A 1 x 2 native column over a 2 x 1 frame: only (0, 0) is shared.
  const SPImage screen = imageOf({black, black}, 2, true);
  ScreenCapturer::compositeOver(imageOf({white, white}, 1, true), screen);
  EXPECT_EQ(pixelOf(screen, 0, 0), white);
  EXPECT_EQ(pixelOf(screen, 1, 0), black);
  // An empty image changes nothing and is not read.
  ScreenCapturer::compositeOver(std::make_shared<Image>(), screen);
  // Now the frame is the empty one: it has no pixels to write to, so the call must return without
  // touching either image.
  ScreenCapturer::compositeOver(imageOf({white}, 1, true), std::make_shared<Image>());
  EXPECT_EQ(pixelOf(screen, 1, 0), black);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

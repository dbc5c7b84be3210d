/*
 * Checks headless OpenGL ES contexts by drawing into them and comparing what reads back. The
 * screen tests get an 8x6 context from their fixture, while the others build contexts themselves
 * because they vary the options, the threads or the order of destruction. A typical case clears to
 * a known colour, reads the pixels through the fixture or the context, and compares them. The
 * later cases turn on which EGL context is current on the calling thread, so they unbind it or
 * bind another one before the step under test. They look through runInGLContext to see which
 * context it picks.
 */
#include "linux/util/LinuxGLContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "MessageForm.h"
#include "PngRead.h"
#include "gl/GLTest.h"
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace util {
namespace {

using testing::GLTest;
using testing::Pixels;
using testing::PngPixels;
using testing::readPngFile;
using testing::RGBA;

// Swapping the red and blue channels turns one of these into the other, so a mix-up of RGBA and
// BGRA shows. Their channels are 0 or 255, which also come back exact from a 16-bit colour buffer.
const RGBA RED(255, 0, 0, 255);
const RGBA BLUE(0, 0, 255, 255);

// Clears whichever framebuffer is bound, and just the scissor box while that test is enabled, so
// callers set up both first. Dividing by 255 maps a byte to the range 0 to 1: 51 becomes 0.2,
// which an 8-bit channel stores as 51 again.
void clearTo(const RGBA& color) {
  glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Asks about the framebuffer bound to GL_FRAMEBUFFER, so the right one must be bound before the
// call. A query that raises an OpenGL error leaves the -1, which matches neither the attachment
// types nor the name 1 that the tests expect.
GLint framebufferAttachment(GLenum attachment, GLenum parameter) {
  GLint value = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &value);
  return value;
}

// The path of the actual image that a failed comparison names, or "".
std::string imagePathOf(const ::testing::AssertionResult& result) {
  // This text must match what a failed comparison writes before the path. Everything after it is
  // taken as the path, so the path has to end the message.
  const std::string marker = "; actual image: ";
  const std::string message = result.message();
  const size_t at = message.find(marker);
  return at == std::string::npos ? std::string() : message.substr(at + marker.size());
}

// Whether a comparison passed; the image of an expected failure is removed.
bool passed(const ::testing::AssertionResult& result) {
  if (!result) std::filesystem::remove(imagePathOf(result));
  return static_cast<bool>(result);
}

// An 8x6 screen: not square, so that swapped width and height show.
class GLScreenTest : public GLTest {
 protected:
  GLScreenTest() : GLTest(8, 6) {}
};

TEST_F(GLScreenTest, ScreenIsACompleteFramebufferOfTheRequestedSize) {
  EXPECT_TRUE(context->isGLES2());
  EXPECT_EQ(8, context->getBackingWidth());
  EXPECT_EQ(6, context->getBackingHeight());
  // Name 0 would make the bind below select the window system's framebuffer and not the screen, so
  // the test stops here.
  ASSERT_NE(0u, context->getDefaultFramebuffer());

  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
  EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
  // By default the colour buffer is a BGRA texture, texture 1.
  EXPECT_EQ(GL_TEXTURE, framebufferAttachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
  EXPECT_EQ(1, framebufferAttachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  EXPECT_EQ(1u, context->getColorTexture());
  // The default options attach no depth buffer. The type is asked for because that query is valid
  // for an empty attachment and answers GL_NONE.
  EXPECT_EQ(GL_NONE, framebufferAttachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
  // OpenGL keeps an error until it is read, so one check at the end covers the queries above.
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(GLScreenTest, ClearedColourReadsBackEverywhere) {
  // Channels that are exact multiples of 1/255 survive the conversion.
  const RGBA color(51, 102, 153, 255);
  clearTo(color);
  // Presenting before the read checks that showing the screen leaves its content readable.
  context->present();

  const Pixels pixels = readScreen();
  EXPECT_EQ(8, pixels.width);
  EXPECT_EQ(6, pixels.height);
  // Four bytes per pixel and no padding between rows: 8 x 6 x 4 = 192.
  EXPECT_EQ(8u * 6u * 4u, pixels.rgba.size());
  EXPECT_TRUE(regionIs(pixels, 0, 0, 8, 6, color));
}

TEST_F(GLScreenTest, ReadBackGivesTheTopRowFirst) {
  clearTo(BLUE);
  // OpenGL's window coordinates start at the bottom left: this is the
  // bottom-left 3x2 corner of the screen.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 3, 2);
  clearTo(RED);
  glDisable(GL_SCISSOR_TEST);

  const Pixels pixels = readScreen();
  // The box covers the two lowest rows, which are rows 4 and 5 when six rows are counted from the
  // top. The regions hold 6, 10 and 32 pixels, so together they check all 48.
  EXPECT_TRUE(regionIs(pixels, 0, 4, 3, 2, RED));
  EXPECT_TRUE(regionIs(pixels, 3, 4, 5, 2, BLUE));
  EXPECT_TRUE(regionIs(pixels, 0, 0, 8, 4, BLUE));
}

TEST_F(GLScreenTest, ReadBackRestoresTheFramebufferBindingAndPackAlignment) {
  clearTo(RED);
  GLuint other = 0;
  glGenFramebuffers(1, &other);
  // Nothing is attached to this framebuffer, so reading from it would fail. A red pixel below
  // therefore shows that the read bound the screen itself.
  glBindFramebuffer(GL_FRAMEBUFFER, other);
  // OpenGL starts with an alignment of 4. With 8 set here, a read that merely put the default back
  // would be noticed.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);

  EXPECT_TRUE(pixelIs(7, 5, RED));

  GLint bound = 0;
  GLint alignment = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(static_cast<GLint>(other), bound);
  EXPECT_EQ(8, alignment);
  glDeleteFramebuffers(1, &other);
}

TEST_F(GLScreenTest, ComparisonsHonourTheirTolerance) {
  clearTo(RGBA(10, 20, 30, 255));
  struct Row {
    const char* label;
    RGBA expected;
    int tolerance;
    bool passes;
  };
  // Each channel is judged by itself against the tolerance: green 22 against 20 is 2 off, which
  // passes at 2 and fails at 1. Alpha counts like the colours.
  const Row rows[] = {
      {"exact", RGBA(10, 20, 30, 255), 0, true},
      {"one channel 2 off, tolerance 2", RGBA(10, 22, 30, 255), 2, true},
      {"one channel 2 off, tolerance 1", RGBA(10, 22, 30, 255), 1, false},
      {"alpha 1 off, exact", RGBA(10, 20, 30, 254), 0, false},
  };
  const Pixels pixels = readScreen();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.passes, passed(pixelIs(pixels, 3, 2, row.expected, row.tolerance)));
    EXPECT_EQ(row.passes, passed(regionIs(pixels, 0, 0, 8, 6, row.expected, row.tolerance)));
  }
  // Columns 4 to 8 are asked for, but the last one is 7. The colour is right wherever there are
  // pixels, so it is the region itself that has to be refused.
  EXPECT_FALSE(passed(regionIs(pixels, 4, 4, 5, 1, RGBA(10, 20, 30, 255)))) << "a region beyond the right edge";
}

TEST_F(GLScreenTest, FailedComparisonNamesThePixelAndWritesTheActualImage) {
  clearTo(BLUE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 3, 2);
  clearTo(RED);
  glDisable(GL_SCISSOR_TEST);

  // The 3x2 red box makes the 6 differing pixels out of 48. The pixel named in the message is the
  // first one found from the top row down, (0, 4), since the box fills rows 4 and 5.
  const ::testing::AssertionResult result = regionIs(0, 0, 8, 6, BLUE, 3);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(std::string::npos, message.find("region 8x6 at (0, 0): expected rgba(0, 0, 255, 255) within 3, "
                                            "actual rgba(255, 0, 0, 255) at (0, 4), 6 of 48 pixels differ"))
      << message;

  const std::string path = imagePathOf(result);
  ASSERT_FALSE(path.empty()) << message;
  ASSERT_TRUE(std::filesystem::exists(path)) << path;

  const PngPixels decoded = readPngFile(path);
  ASSERT_FALSE(decoded.rgba.empty()) << decoded.error;
  EXPECT_EQ(8u, decoded.width);
  EXPECT_EQ(6u, decoded.height);
  // Nothing was drawn since the comparison, so a second read must equal the decoded file byte for
  // byte, including the order of the rows.
  EXPECT_EQ(readScreen().rgba, decoded.rgba);
  std::filesystem::remove(path);
}

TEST_F(GLScreenTest, ResizeGivesTheScreenTheNewSizeUnderTheSameNames) {
  const uint32_t framebuffer = context->getDefaultFramebuffer();

  // The width shrinks from 8 to 5 and the height grows from 6 to 9, so a buffer that kept its old
  // size on either axis would show.
  ASSERT_TRUE(context->resize(5, 9));
  EXPECT_EQ(5, context->getBackingWidth());
  EXPECT_EQ(9, context->getBackingHeight());
  EXPECT_EQ(framebuffer, context->getDefaultFramebuffer());
  // This query and the next one read the bound framebuffer without binding it first, so they also
  // need the screen to be bound after a resize.
  EXPECT_EQ(1, framebufferAttachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));

  glViewport(0, 0, 5, 9);
  clearTo(RED);
  const Pixels pixels = readScreen();
  EXPECT_EQ(5u * 9u * 4u, pixels.rgba.size());
  EXPECT_TRUE(regionIs(pixels, 0, 0, 5, 9, RED));
}

TEST_F(GLScreenTest, ResizeRefusesSizesOutsideTheRenderbufferRangeAndKeepsTheScreen) {
  GLint largest = 0;
  // The upper limit depends on the driver, so the rows are built from the queried value: largest +
  // 1 is the first size above it.
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  struct Row {
    const char* label;
    int32_t width;
    int32_t height;
  };
  const Row rows[] = {
      {"zero width", 0, 4},
      {"negative height", 4, -1},
      {"wider than the largest renderbuffer", largest + 1, 4},
      {"taller than the largest renderbuffer", 4, largest + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A refusal has to come before anything changes. The getters must still say 8x6 after each
    // row, and the read after the loop must still give 192 bytes.
    EXPECT_THROW(context->resize(row.width, row.height), IllegalArgumentException);
    EXPECT_EQ(8, context->getBackingWidth());
    EXPECT_EQ(6, context->getBackingHeight());
  }
  EXPECT_EQ(8u * 6u * 4u, context->readPixels().size());
}

TEST(LinuxGLContextTest, DepthStencilFormatAttachesOneBufferKeptAcrossResizes) {
  LinuxGLContext::Options options;
  options.depthFormat = GL_DEPTH24_STENCIL8_OES;
  const SPLinuxGLContext context = LinuxGLContext::newHeadless(4, 4, options);

  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
  const GLint depth = framebufferAttachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
  EXPECT_NE(0, depth);
  EXPECT_EQ(depth, framebufferAttachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));

  ASSERT_TRUE(context->resize(6, 3));
  // Two resizes in a row, so that a depth buffer replaced by either of them would be noticed by
  // its name.
  ASSERT_TRUE(context->resize(7, 2));
  EXPECT_EQ(depth, framebufferAttachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
  GLint depthWidth = 0;
  // A renderbuffer's width can be queried just while it is bound. The width 7 belongs to the
  // second resize, so the storage followed although the name stayed.
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(depth));
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &depthWidth);
  EXPECT_EQ(7, depthWidth);
  EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
}

// The view's formats: a BGRA texture, renderbuffers of RGBA8 and of 16-bit
// colour, and multisampling resolved by a blit before the screen is read or
// shown (a BGRA screen that multisamples has RGBA8 renderbuffers, which the
// resolve needs). A clear (under a scissor box, which must not clip the
// resolve) reads back as drawn, before and after a resize that keeps the
// names of the colour texture and of the depth buffer.
TEST(LinuxGLContextTest, ColourFormatsAndMultisamplingReadBackWhatWasCleared) {
  struct Row {
    const char* label;
    GLenum pixelFormat;
    int32_t samples;
    // Whether drawing goes to a multisampled framebuffer that is separate from the one resolved
    // for reading and showing.
    bool multisampled;
    // Whether the shown colour buffer is a texture; in these rows that holds for BGRA8 with one
    // sample alone.
    bool colorTexture;
  };
  const Row rows[] = {
      {"BGRA8, one sample", GL_BGRA8_EXT, 0, false, true},
      {"BGRA8, 4 samples", GL_BGRA8_EXT, 4, true, false},
      {"RGBA8, one sample", GL_RGBA8_OES, 0, false, false},
      {"RGB565, one sample", GL_RGB565, 0, false, false},
      {"RGBA8, one sample asked as 1", GL_RGBA8_OES, 1, false, false},
      {"RGBA8, 4 samples", GL_RGBA8_OES, 4, true, false},
      {"RGBA8, more samples than OpenGL ES offers", GL_RGBA8_OES, 1024, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LinuxGLContext::Options options;
    options.pixelFormat = row.pixelFormat;
    options.depthFormat = GL_DEPTH_COMPONENT16;
    options.samples = row.samples;
    const SPLinuxGLContext context = LinuxGLContext::newHeadless(5, 3, options);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &largest);
    if (row.multisampled) {
      // A request above the driver's limit is cut to it and not refused. With a limit of 4, the
      // request for 1024 gives min(1024, 4) = 4.
      EXPECT_EQ(std::min(row.samples, static_cast<int32_t>(largest)), context->getSamples());
      EXPECT_NE(context->getResolvedFramebuffer(), context->getDefaultFramebuffer());
    } else {
      EXPECT_EQ(0, context->getSamples());
      // With nothing to resolve, both getters name one and the same framebuffer.
      EXPECT_EQ(context->getResolvedFramebuffer(), context->getDefaultFramebuffer());
    }
    // The shown screen keeps texture or renderbuffer 1 as its colour buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, context->getResolvedFramebuffer());
    EXPECT_EQ(row.colorTexture ? GL_TEXTURE : GL_RENDERBUFFER,
              framebufferAttachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    EXPECT_EQ(1, framebufferAttachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_EQ(row.colorTexture ? 1u : 0u, context->getColorTexture());

    const GLuint depth = context->getDepthRenderbuffer();
    ASSERT_NE(0u, depth);
    // The first size repeats the one the context was made with and the second changes both sides.
    // The names have to survive either kind of resize.
    for (const auto& size : {std::make_pair(5, 3), std::make_pair(3, 7)}) {
      ASSERT_TRUE(context->resize(size.first, size.second));
      EXPECT_EQ(depth, context->getDepthRenderbuffer()) << "a new depth buffer name";
      EXPECT_EQ(row.colorTexture ? 1u : 0u, context->getColorTexture()) << "a new colour texture name";
      // The checks above left the resolved framebuffer bound. Drawing and the depth buffer belong
      // to the default one, which is a different object when there are several samples.
      glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
      EXPECT_EQ(static_cast<GLint>(depth), framebufferAttachment(GL_DEPTH_ATTACHMENT,
                                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
      EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
      clearTo(RED);
      glEnable(GL_SCISSOR_TEST);
      // The box is set after the clear, so the whole screen is red and just present and readPixels
      // run under it. OpenGL applies the scissor box to blits too, so a resolve that left it
      // enabled would update a single pixel.
      glScissor(0, 0, 1, 1);
      context->present();
      const std::vector<uint8_t> pixels = context->readPixels();
      glDisable(GL_SCISSOR_TEST);
      ASSERT_EQ(static_cast<size_t>(size.first * size.second * 4), pixels.size());
      for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(RED, RGBA(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3])) << "pixel " << i / 4;
      }
    }
    // Errors are recorded per context, so they are read here, before this row's context goes.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

// The context current inside a block run through runInGLContext.
EGLContext currentInRunner() {
  // The block writes to this local by reference, so the helper relies on runInGLContext finishing
  // the block before it returns. EGL_NO_CONTEXT comes back when the block ran with no context
  // current.
  EGLContext inside = EGL_NO_CONTEXT;
  framework::runInGLContext([&inside] { inside = eglGetCurrentContext(); });
  return inside;
}

TEST(LinuxGLContextTest, CreationFailsCleanlyOnBadArguments) {
  EXPECT_THROW(LinuxGLContext(nullptr, 4, 4), NullPointerException);
  EXPECT_THROW(LinuxGLContext::newHeadless(0, 4), IllegalArgumentException);
  EXPECT_THROW(LinuxGLContext::newHeadless(4, -2), IllegalArgumentException);

  // Held by pointer so that capturing can end before the test does. The messages are copied out
  // first, since the scope is gone after the reset.
  auto errors = std::make_unique<tarvo::testing::LogCaptureScope>(VREK_LOG_LEVEL_ERROR);
  LinuxGLContext::Options options;
  options.pixelFormat = 0x1234;  // no renderbuffer format
  try {
    LinuxGLContext::newHeadless(4, 4, options);
    ADD_FAILURE() << "an unknown pixel format was accepted";
  } catch (const IllegalStateException& exception) {
    // The exception gives the number in decimal and the log in hexadecimal: 1280 is 0x0500, so
    // both report one error.
    EXPECT_TRUE(tarvo::testing::HasMessageForm(exception.what(), "IllegalStateException", "OpenGL error '1280'"));
  }
  const std::vector<std::string> messages = errors->messages();
  errors.reset();
  EXPECT_EQ(std::vector<std::string>{"OpenGL error 0x0500"}, messages);

  // Nothing is left current, and no runner stays installed.
  EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
  EXPECT_EQ(EGL_NO_CONTEXT, currentInRunner());
}

TEST(LinuxGLContextTest, RunInContextRestoresWhatWasCurrentBefore) {
  const SPLinuxGLContext own = LinuxGLContext::newHeadless(2, 2);
  const SPLinuxGLContext other = LinuxGLContext::newHeadless(2, 2);
  enum Before { NOTHING, OTHER, OWN };
  struct Row {
    const char* label;
    Before before;
    bool blockThrows;
    // A context that was current before comes back, even when the block throws. With none current
    // before, there is nothing to restore and the own context stays.
    EGLContext currentAfter;
  };
  const Row rows[] = {
      {"nothing current: the own context stays current", NOTHING, false, own->getEGLContext()},
      {"another context current: it is current again", OTHER, false, other->getEGLContext()},
      {"the own context current: it stays", OWN, false, own->getEGLContext()},
      {"another context current, the block throws", OTHER, true, other->getEGLContext()},
      {"nothing current, the block throws", NOTHING, true, own->getEGLContext()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows leave different contexts current, so each one starts from none.
    eglMakeCurrent(own->getEGLDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Run with nothing current, an empty block leaves its context current, as the first row
    // checks. That makes it a short way to set up the starting state.
    if (row.before == OTHER) other->runInContext([] {});
    if (row.before == OWN) own->runInContext([] {});

    EGLContext inside = EGL_NO_CONTEXT;
    // Records the context before throwing, so the check of inside holds for the throwing rows as
    // well.
    const auto block = [&inside, &row] {
      inside = eglGetCurrentContext();
      if (row.blockThrows) throw std::runtime_error("block");
    };
    if (row.blockThrows) {
      EXPECT_THROW(own->runInContext(block), std::runtime_error);
    } else {
      own->runInContext(block);
    }
    EXPECT_EQ(own->getEGLContext(), inside);
    EXPECT_EQ(row.currentAfter, eglGetCurrentContext());
  }
}

TEST(LinuxGLContextTest, EachContextReadsItsOwnScreen) {
  const SPLinuxGLContext own = LinuxGLContext::newHeadless(2, 2);
  const SPLinuxGLContext other = LinuxGLContext::newHeadless(2, 2);
  // Neither block binds a framebuffer, so the clears reach the screens only because a new context
  // has its own screen bound.
  own->runInContext([] { clearTo(RED); });
  other->runInContext([] { clearTo(BLUE); });

  // The other context is current here, so the read has to switch to this one and back again. Blue
  // pixels would mean that it read the current screen instead, and the last check confirms the
  // switch back.
  const std::vector<uint8_t> pixels = own->readPixels();
  ASSERT_EQ(16u, pixels.size());
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
  EXPECT_EQ(other->getEGLContext(), eglGetCurrentContext());
}

TEST(LinuxGLContextTest, TheNewestLiveContextRunsRunInGLContext) {
  SPLinuxGLContext older = LinuxGLContext::newHeadless(2, 2);
  // Kept in a local because it is needed after the older context is destroyed.
  const EGLDisplay display = older->getEGLDisplay();
  // With nothing current, a context seen inside the block can only have been made current by the
  // installed runner.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  EXPECT_EQ(older->getEGLContext(), currentInRunner());

  SPLinuxGLContext newer = LinuxGLContext::newHeadless(2, 2);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  EXPECT_EQ(newer->getEGLContext(), currentInRunner());

  // This is the test's only reference, so the reset destroys the context. The runner installed by
  // the newer one has to outlast it.
  older.reset();
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  EXPECT_EQ(newer->getEGLContext(), currentInRunner()) << "destroying another context removed the runner";

  // Destroying the current context leaves none current; calls then run as
  // they are.
  newer->runInContext([] {});
  newer.reset();
  EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
  EXPECT_EQ(EGL_NO_CONTEXT, currentInRunner());
}

// A context made on a thread of its own: the thread that started it takes
// it over with the first call (or the first runInGLContext), and the
// starting thread's signal mask is left as it was.
TEST(LinuxGLContextTest, AContextStartedOnAThreadIsTakenOverByTheFirstCall) {
  // Takes the context over in both ways: once by calling finish directly, once by a block that
  // runs before finish is called.
  for (const bool throughRunner : {false, true}) {
    SCOPED_TRACE(throughRunner ? "first used through runInGLContext" : "first used through the call");
    sigset_t before;
    sigset_t after;
    // Without a new mask to set, this call changes nothing and just reports the current one.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    const std::function<SPLinuxGLContext()> finish = LinuxGLContext::startHeadless(8, 6, LinuxGLContext::Options());
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    // A sigset_t cannot be compared as a whole, so the standard signals are compared one at a
    // time.
    for (int signal = 1; signal < SIGRTMIN; ++signal) {
      EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << "signal " << signal;
    }

    EGLContext inside = EGL_NO_CONTEXT;
    if (throughRunner) {
      // Draws before finish is called. If the pixels read at the end are blue, the block ran in
      // the very context that finish then hands over.
      framework::runInGLContext([&inside] {
        inside = eglGetCurrentContext();
        clearTo(BLUE);
      });
    }
    const SPLinuxGLContext context = finish();
    ASSERT_NE(nullptr, context);
    // A second call must give the same context and not start another.
    EXPECT_EQ(context, finish());
    EXPECT_EQ(context->getEGLContext(), eglGetCurrentContext());
    if (throughRunner) {
      EXPECT_EQ(context->getEGLContext(), inside);
    } else {
      // After finish the context is current on this thread, so a plain clear reaches its screen.
      clearTo(RED);
    }
    EXPECT_EQ(8, context->getBackingWidth());
    EXPECT_EQ(6, context->getBackingHeight());
    const std::vector<uint8_t> pixels = context->readPixels();
    ASSERT_EQ(8u * 6u * 4u, pixels.size());
    const RGBA expected = throughRunner ? BLUE : RED;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      ASSERT_EQ(expected, RGBA(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3])) << "pixel " << i / 4;
    }
    // With the context unbound again, the runner has to bring it back, so it must still be
    // installed after the takeover.
    eglMakeCurrent(context->getEGLDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_EQ(context->getEGLContext(), currentInRunner());
  }
}

// What the making throws, each call throws; once the call goes, so does the
// runner it installed, and nothing is left current.
TEST(LinuxGLContextTest, AContextThatCannotBeMadeOnItsThreadFailsEveryCall) {
  LinuxGLContext::Options unknownFormat;
  unknownFormat.pixelFormat = 0x1234;
  struct Row {
    const char* label;
    int32_t width;
    LinuxGLContext::Options options;
    const char* exception;
    const char* message;
  };
  // In the first message, 0x4 is a width of 0 and a height of 4, not a hexadecimal number.
  const Row rows[] = {
      {"no width", 0, LinuxGLContext::Options(), "IllegalArgumentException", "The screen size 0x4 is not positive"},
      {"no renderbuffer format", 4, unknownFormat, "IllegalStateException", "OpenGL error '1280'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    tarvo::testing::LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    {
      const std::function<SPLinuxGLContext()> finish = LinuxGLContext::startHeadless(row.width, 4, row.options);
      // The second call must throw the same exception as the first, so the failure has to be kept
      // and not used up by one report.
      for (int call = 0; call < 2; ++call) {
        try {
          finish();
          ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
          EXPECT_TRUE(tarvo::testing::HasMessageForm(e.what(), row.exception, row.message)) << e.what();
        }
      }
      // While finish exists its runner stays installed and reports the failure too. The end of
      // this block destroys finish, and the checks after it need the runner gone.
      EXPECT_THROW(framework::runInGLContext([] {}), Exception);
    }
    EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
    EXPECT_EQ(EGL_NO_CONTEXT, currentInRunner());
  }
}

// A start nobody takes over ends with its call: its thread is waited for,
// its context destroyed and its runner removed.
TEST(LinuxGLContextTest, AContextStartedOnAThreadAndNeverTakenOverGoesWithItsCall) {
  { const std::function<SPLinuxGLContext()> finish = LinuxGLContext::startHeadless(4, 4, LinuxGLContext::Options()); }
  // The function was destroyed at the brace above without having been called, so whatever it
  // started must already be gone here.
  EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
  EXPECT_EQ(EGL_NO_CONTEXT, currentInRunner());
}

}  // namespace
}  // namespace util
}  // namespace tarvo

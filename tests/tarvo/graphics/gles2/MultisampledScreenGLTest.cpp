// A 2D graphics context drawing straight onto a multisampled screen (the
// platform's multisampled framebuffer, of the samples the test's parameter
// gives). The screen target used to add a depth-stencil buffer of one
// sample to it, which left the framebuffer incomplete (so nothing drew with
// depth, stencil or a clip), and read its pixels from the multisampled
// framebuffer, which OpenGL ES refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/Image.h"
#include "tarvo/util/ScreenCapturer.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

const int32_t SIZE = 64;

// Pixels of a grey picture (red channel) strictly between black and white:
// the edge of an antialiased shape.
int greyPixels(const std::vector<uint8_t>& rgba) {
  int count = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) count += rgba[i] > 0 && rgba[i] < 255 ? 1 : 0;
  return count;
}

class MultisampledScreenGLTest : public CanvasGLTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  MultisampledScreenGLTest() : CanvasGLTest(SIZE, SIZE, CanvasSetup::NONE) { contextOptions.samples = GetParam(); }

  // The screen target with the options' depth and stencil; white lines on
  // black, a diagonal one across the clip's edge.
  void drawScreen(bool depthAndStencil) {
    canvas = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
    ASSERT_NE(canvas, nullptr);
    GraphicsContext::InitializationOptions options;
    options.depth = depthAndStencil;
    options.stencil = depthAndStencil;
    canvas->initRenderToScreen(SIZE, SIZE, GraphicsContext::DEFAULT_FRAMEBUFFER, options);
    canvas->clear(Color4<float>(0, 0, 0, 1));
    canvas->save();
    clipToRect(0, 0, 48, SIZE);
    setStroke(WHITE);
    canvas->setLineWidth(3);
    canvas->beginPath();
    canvas->moveTo(4, 10);
    canvas->lineTo(60, 50);
    canvas->stroke();
    canvas->restore();
  }
};

TEST_P(MultisampledScreenGLTest, DrawsWithAClipAndReadsBackResolvedPixels) {
  const bool multisampled = GetParam() >= 2;
  ASSERT_EQ(context->getSamples() >= 2, multisampled) << "the driver offers no multisampling";
  for (bool depthAndStencil : {false, true}) {
    SCOPED_TRACE(depthAndStencil ? "depth and stencil asked for" : "stencil for the clip only");
    ASSERT_NO_THROW(drawScreen(depthAndStencil));
    EXPECT_EQ(canvas->getMultiSampling(), multisampled ? context->getSamples() : 1);

    const Pixels drawn = read();
    // The screen's rows count from the bottom: the line rises from (4, 54)
    // to (60, 14) in the rows read back.
    EXPECT_TRUE(pixelIs(drawn, 32, 33, WHITE)) << "the line's middle";
    EXPECT_TRUE(pixelIs(drawn, 10, 20, RGBA(0, 0, 0, 255))) << "away from the line";
    EXPECT_TRUE(regionIs(drawn, 49, 0, SIZE - 49, SIZE, RGBA(0, 0, 0, 255))) << "outside the clip";
    // Smooth edges along the whole line with samples, hard ones without.
    if (multisampled) {
      EXPECT_GT(greyPixels(drawn.rgba), 40);
    } else {
      EXPECT_EQ(greyPixels(drawn.rgba), 0);
    }

    // The screen as a screenshot and a screen capture read it: the same
    // pixels.
    canvas->flush();
    EXPECT_EQ(context->readPixels(), drawn.rgba);
    const SPImage captured = util::ScreenCapturer::captureGLScreen();
    ASSERT_TRUE(captured && captured->getPixels());
    const uint8_t* bytes = captured->getPixels();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + drawn.rgba.size()), drawn.rgba);
    canvas.reset();
  }
}

// A whole circle filled in a colour is smoothed by the samples like any
// other fill (a single-sampled target draws it from its equation, a test
// made once a pixel).
TEST_P(MultisampledScreenGLTest, WholeCirclesHaveSmoothEdgesWithSamples) {
  const bool multisampled = GetParam() >= 2;
  ASSERT_EQ(context->getSamples() >= 2, multisampled) << "the driver offers no multisampling";
  canvas = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
  ASSERT_NE(canvas, nullptr);
  canvas->initRenderToScreen(SIZE, SIZE, GraphicsContext::DEFAULT_FRAMEBUFFER,
                             GraphicsContext::InitializationOptions());
  canvas->clear(Color4<float>(0, 0, 0, 1));
  setFill(WHITE);
  canvas->beginPath();
  canvas->arc(true, 32, 32, 20, 0, static_cast<float>(2 * M_PI));
  canvas->fill();
  const Pixels drawn = read();
  EXPECT_TRUE(pixelIs(drawn, 32, 32, WHITE)) << "the centre";
  EXPECT_TRUE(pixelIs(drawn, 4, 4, RGBA(0, 0, 0, 255))) << "outside";
  if (multisampled) {
    EXPECT_GT(greyPixels(drawn.rgba), 40);
  } else {
    EXPECT_EQ(greyPixels(drawn.rgba), 0);
  }
  canvas.reset();
}

INSTANTIATE_TEST_SUITE_P(Samples, MultisampledScreenGLTest, ::testing::Values(0, 4));

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

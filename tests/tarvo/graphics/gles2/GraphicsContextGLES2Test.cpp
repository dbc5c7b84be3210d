#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/Exception.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/ExtensionManager.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

typedef GraphicsContext::InitializationOptions Options;

uint32_t packed(const RGBA& color) {
  return static_cast<uint32_t>(color.r) | static_cast<uint32_t>(color.g) << 8 | static_cast<uint32_t>(color.b) << 16 |
         static_cast<uint32_t>(color.a) << 24;
}

Options textureOptions(int32_t multisampling = 0, float supersampling = 1.0f) {
  Options options;
  options.antialias = 1;
  options.multisampling = multisampling;
  options.supersampling = supersampling;
  return options;
}

RGBA pixelOf(const SPImageData& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4u;
  return RGBA(p[0], p[1], p[2], p[3]);
}

SPImageData imageOf(uint32_t width, uint32_t height, const std::vector<RGBA>& pixels) {
  uint8_t* bytes = new uint8_t[static_cast<size_t>(width) * height * 4u];
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4] = pixels[i].r;
    bytes[i * 4 + 1] = pixels[i].g;
    bytes[i * 4 + 2] = pixels[i].b;
    bytes[i * 4 + 3] = pixels[i].a;
  }
  return std::make_shared<ImageData>(width, height, bytes, true);
}

// A 16 x 16 screen, an application whose GL context service is the test's
// context, no shared canvas (each test makes the contexts it needs) and
// direct access to the batch renderer for geometry (the context's own
// drawing operations are not under test here).
class GraphicsContextGLES2Test : public CanvasGLTest {
 protected:
  GraphicsContextGLES2Test() : CanvasGLTest(16, 16, CanvasSetup::NONE) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    renderer = BatchRenderer::getInstance();
  }

  void TearDown() override {
    contexts.clear();
    BatchRenderer::releaseInstance();
    CanvasGLTest::TearDown();
  }

  std::shared_ptr<GraphicsContextGLES2> newContext() {
    auto created = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
    contexts.push_back(created);
    return created;
  }

  std::shared_ptr<GraphicsContextGLES2> textureContext(uint32_t w, uint32_t h, const Options& options) {
    auto created = newContext();
    created->initRenderToTexture(w, h, options);
    return created;
  }

  std::shared_ptr<GraphicsContextGLES2> screenContext() {
    auto created = newContext();
    created->initRenderToScreen(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                GraphicsContext::DEFAULT_FRAMEBUFFER, Options());
    return created;
  }

  // A triangle in the target's coordinates, left pending in the renderer.
  void addTriangle(GraphicsContextGLES2& target, Point2D a, Point2D b, Point2D c, const RGBA& color) {
    target.flush();
    const uint32_t word = packed(color);
    const ColoredTriangleVertex vertices[3] = {{a, word}, {b, word}, {c, word}};
    const uint16_t indices[3] = {0, 1, 2};
    renderer->addColoredTriangles(vertices, 3, indices, 3, 3);
  }

  void addRect(GraphicsContextGLES2& target, float x, float y, float w, float h, const RGBA& color) {
    addTriangle(target, Point2D(x, y), Point2D(x + w, y), Point2D(x, y + h), color);
    const uint32_t word = packed(color);
    const ColoredTriangleVertex vertices[3] = {
        {Point2D(x + w, y), word}, {Point2D(x + w, y + h), word}, {Point2D(x, y + h), word}};
    const uint16_t indices[3] = {0, 1, 2};
    renderer->addColoredTriangles(vertices, 3, indices, 3, 3);
  }

  BatchRenderer* renderer = nullptr;
  std::vector<std::shared_ptr<GraphicsContextGLES2>> contexts;
};

TEST_F(GraphicsContextGLES2Test, FactoryMakesTheRegisteredBackEndForOpenGLES2) {
  SPGraphicsContext created = GraphicsContext::createGraphicsContext();
  ASSERT_NE(std::dynamic_pointer_cast<GraphicsContextGLES2>(created), nullptr);
  EXPECT_EQ(created->getClass()->getName(), "tarvo::graphics::gles2::GraphicsContextGLES2");
  EXPECT_TRUE(Class::forName("tarvo::graphics::gles2::GraphicsContextGLES2")->isInstance(
      std::dynamic_pointer_cast<Object>(created)));
}

// Each composite operation over the destination (20, 80, 120, 200) with the
// source (100, 50, 0, 150), both premultiplied; the expected pixel is
// computed from the factors of the row.
TEST_F(GraphicsContextGLES2Test, CompositeOperationsBlendWithTheirFactors) {
  enum Factor { ZERO, ONE, SRC_ALPHA, ONE_MINUS_SRC_ALPHA, SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_ALPHA,
                ONE_MINUS_DST_ALPHA, DST_COLOR };
  struct Row {
    const char* label;
    int32_t mode;
    Factor source;
    Factor destination;
  };
  const Row rows[] = {
      {"source-over", 0, ONE, ONE_MINUS_SRC_ALPHA},
      {"code 1", 1, DST_COLOR, ONE_MINUS_SRC_ALPHA},
      {"code 2", 2, ONE, ONE_MINUS_SRC_COLOR},
      {"darker", 4, DST_COLOR, ONE_MINUS_SRC_ALPHA},
      {"lighter", 5, ONE, ONE},
      {"copy", 17, ONE, ZERO},
      {"source-in", 18, DST_ALPHA, ZERO},
      {"source-out", 19, ONE_MINUS_DST_ALPHA, ZERO},
      {"source-atop", 20, DST_ALPHA, ONE_MINUS_SRC_ALPHA},
      {"destination-over", 21, ONE_MINUS_DST_ALPHA, ONE},
      {"destination-in", 22, ZERO, SRC_ALPHA},
      {"destination-out", 23, ZERO, ONE_MINUS_SRC_ALPHA},
      {"destination-atop", 24, ONE_MINUS_DST_ALPHA, SRC_ALPHA},
      {"xor", 25, ONE_MINUS_DST_ALPHA, ONE_MINUS_SRC_ALPHA},
      {"unknown code blends as source-over", 99, ONE, ONE_MINUS_SRC_ALPHA},
  };
  const float src[4] = {100 / 255.0f, 50 / 255.0f, 0, 150 / 255.0f};
  const float dst[4] = {20 / 255.0f, 80 / 255.0f, 120 / 255.0f, 200 / 255.0f};
  auto factor = [&](Factor f, int channel) -> float {
    switch (f) {
      case ZERO: return 0;
      case ONE: return 1;
      case SRC_ALPHA: return src[3];
      case ONE_MINUS_SRC_ALPHA: return 1 - src[3];
      case SRC_COLOR: return src[channel];
      case ONE_MINUS_SRC_COLOR: return 1 - src[channel];
      case DST_ALPHA: return dst[3];
      case ONE_MINUS_DST_ALPHA: return 1 - dst[3];
      case DST_COLOR: return dst[channel];
    }
    return 0;
  };

  auto target = textureContext(4, 4, textureOptions());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    target->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
    target->clear(Color4<float>(dst[0], dst[1], dst[2], dst[3]));
    target->setGlobalCompositeOperation(static_cast<GraphicsContext::BlendMode>(row.mode));
    addRect(*target, 0, 0, 4, 4, RGBA(100, 50, 0, 150));
    const RGBA got = pixelOf(target->getImageData(1, 1, 1, 1, false, nullptr), 0, 0);
    uint8_t expected[4];
    for (int c = 0; c < 4; ++c) {
      const float value = src[c] * factor(row.source, c) + dst[c] * factor(row.destination, c);
      expected[c] = static_cast<uint8_t>(std::lround(std::min(1.0f, value) * 255));
    }
    EXPECT_TRUE(got.near(RGBA(expected[0], expected[1], expected[2], expected[3]), 1))
        << "expected " << RGBA(expected[0], expected[1], expected[2], expected[3]) << ", got " << got;
  }
}

TEST_F(GraphicsContextGLES2Test, RestoreSetsTheRestoredBlendFunctionAndFlushesOnlyWhenNeeded) {
  auto target = textureContext(4, 4, textureOptions());
  target->save();
  target->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
  GLint source = 0;
  GLint destination = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(destination, GL_ZERO);
  target->restore();
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

  // Pending geometry stays pending over a restore that changes nothing.
  addRect(*target, 0, 0, 4, 4, RGBA(255, 0, 0, 255));
  target->save();
  EXPECT_FALSE(target->hasRenderStateChanged());
  target->restore();
  uint8_t pixel[4] = {9, 9, 9, 9};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(RGBA(pixel[0], pixel[1], pixel[2], pixel[3]), RGBA(0, 0, 0, 0));
  EXPECT_EQ(pixelOf(target->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(255, 0, 0, 255));

  target->save();
  target->setGlobalAlpha(0.5f);
  EXPECT_TRUE(target->hasRenderStateChanged());
  target->restore();
}

TEST_F(GraphicsContextGLES2Test, BindingAnotherTargetDrawsThePendingGeometryIntoTheFirst) {
  auto first = textureContext(4, 4, textureOptions());
  auto second = textureContext(4, 4, textureOptions());
  addRect(*first, 0, 0, 4, 4, RGBA(0, 0, 255, 255));
  second->flush();
  EXPECT_EQ(pixelOf(second->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(0, 0, 0, 0));
  EXPECT_EQ(pixelOf(first->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(0, 0, 255, 255));
}

TEST_F(GraphicsContextGLES2Test, AutoClearClearsEveryRebinding) {
  auto target = textureContext(4, 4, textureOptions());
  auto other = textureContext(4, 4, textureOptions());
  target->setAutoClear(true);
  target->clear(Color4<float>(1, 0, 0, 1));
  EXPECT_EQ(pixelOf(target->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(255, 0, 0, 255));
  other->flush();
  EXPECT_EQ(pixelOf(target->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(0, 0, 0, 0));
}

TEST_F(GraphicsContextGLES2Test, TextureTargetOptions) {
  const int32_t maxSamples = ExtensionManager::getInstance().getMaxSamples();
  ASSERT_GE(maxSamples, 4) << "the headless context offers multisampling through OpenGL ES 3";
  GraphicsContext::setDefaultSuperSampling(2.0f);
  struct Row {
    const char* label;
    Options options;
    int32_t samples;
    float superSampling;
    bool antialiased;
  };
  Options aliased = textureOptions();
  aliased.antialias = -1;
  const Row rows[] = {
      {"odd sample count lowered", textureOptions(3), 2, 1.0f, true},
      {"sample count capped", textureOptions(maxSamples + 1), maxSamples, 1.0f, true},
      {"one sample", textureOptions(1), 1, 1.0f, true},
      {"supersampling capped at 8", textureOptions(0, 10.0f), 0, 8.0f, true},
      {"supersampling 0 becomes 1", textureOptions(0, 0.0f), 0, 1.0f, true},
      {"negative supersampling takes the default", textureOptions(0, -1.0f), 0, 2.0f, true},
      {"antialias from the default", aliased, 0, 1.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GraphicsContext::setDefaultAntialias(row.antialiased);
    auto target = textureContext(10, 6, row.options);
    EXPECT_EQ(target->getMultiSampling(), row.samples);
    EXPECT_EQ(target->getSuperSampling(), row.superSampling);
    EXPECT_EQ(target->getRenderTexture()->isAntialiased(), row.antialiased);
    EXPECT_EQ(target->getResolveFramebuffer() != GraphicsContextGLES2::NO_NAME, row.samples > 1);
    EXPECT_EQ(target->getWidth(), static_cast<uint32_t>(10 * row.superSampling));
    EXPECT_EQ(target->getHeight(), static_cast<uint32_t>(6 * row.superSampling));
  }
  GraphicsContext::setDefaultAntialias(true);
  GraphicsContext::setDefaultSuperSampling(1.0f);
}

TEST_F(GraphicsContextGLES2Test, MultisampledEdgeResolvesToIntermediateValues) {
  auto aliased = textureContext(8, 8, textureOptions(0));
  auto multisampled = textureContext(8, 8, textureOptions(4));
  for (auto& target : {aliased, multisampled}) {
    target->clear(Color4<float>(0, 0, 0, 0));
    addTriangle(*target, Point2D(0, 0), Point2D(8, 0), Point2D(0, 8), RGBA(255, 255, 255, 255));
  }
  const SPImageData one = aliased->getImageData(0, 0, 8, 8, false, nullptr);
  const SPImageData four = multisampled->getImageData(0, 0, 8, 8, false, nullptr);
  EXPECT_EQ(pixelOf(four, 1, 1), RGBA(255, 255, 255, 255));
  EXPECT_EQ(pixelOf(four, 7, 7), RGBA(0, 0, 0, 0));
  for (uint32_t x = 0; x < 8; ++x) {
    SCOPED_TRACE("edge pixel " + std::to_string(x));
    const uint32_t y = 7 - x;
    const uint8_t alpha = pixelOf(four, x, y).a;
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 255);
    const uint8_t single = pixelOf(one, x, y).a;
    EXPECT_TRUE(single == 0 || single == 255) << static_cast<int>(single);
  }
}

TEST_F(GraphicsContextGLES2Test, MultisampledContentSurvivesResolves) {
  auto target = textureContext(8, 8, textureOptions(4));
  auto other = textureContext(8, 8, textureOptions());
  target->clear(Color4<float>(0, 0, 0, 0));
  addRect(*target, 0, 0, 4, 8, RGBA(255, 0, 0, 255));
  other->flush();  // resolves the first half into the texture
  addRect(*target, 4, 0, 4, 8, RGBA(0, 255, 0, 255));
  other->flush();
  const SPImageData pixels = target->getImageData(0, 0, 8, 8, false, nullptr);
  EXPECT_EQ(pixelOf(pixels, 1, 1), RGBA(255, 0, 0, 255));
  EXPECT_EQ(pixelOf(pixels, 6, 6), RGBA(0, 255, 0, 255));
}

// A multisampled canvas drawn into itself draws what it holds: its own
// drawing is resolved into its texture before the copy it draws is taken.
// The copy used to read the texture as it was at the last resolve.
TEST_F(GraphicsContextGLES2Test, MultisampledCanvasDrawnIntoItselfDrawsItsDrawing) {
  auto canvasContext = newContext();
  const SPTextureFrame frame = canvasContext->initRenderToTexture(8, 8, textureOptions(4));
  canvasContext->clear(Color4<float>(0, 0, 0, 0));
  canvasContext->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
  canvasContext->setFillColor(Color4<uint8_t>(255, 0, 0, 255));
  canvasContext->fillRect(0, 0, 4, 8);
  // The left half drawn again into the right half.
  canvasContext->drawImage(frame, false, 0, 0, 4, 8, 4, 0, 4, 8);
  const SPImageData pixels = canvasContext->getImageData(0, 0, 8, 8, false, nullptr);
  EXPECT_EQ(pixelOf(pixels, 1, 3), RGBA(255, 0, 0, 255));
  EXPECT_EQ(pixelOf(pixels, 6, 3), RGBA(255, 0, 0, 255));
}

TEST_F(GraphicsContextGLES2Test, ScreenReadBackIsTopRowFirst) {
  auto screen = screenContext();
  screen->clear(Color4<float>(0, 0, 1, 1));
  // The top two rows of the screen, in GL's bottom-up window coordinates.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, height - 2, width, 2);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  const SPImageData pixels = screen->getImageData(0, 0, 16, 16, false, nullptr);
  EXPECT_EQ(pixelOf(pixels, 3, 0), RGBA(255, 0, 0, 255));
  EXPECT_EQ(pixelOf(pixels, 3, 2), RGBA(0, 0, 255, 255));
  const Pixels screenPixels = readScreen();
  EXPECT_TRUE(std::equal(screenPixels.rgba.begin(), screenPixels.rgba.end(), pixels->getData()));
}

TEST_F(GraphicsContextGLES2Test, PutImageDataOnTheScreenReplacesPixelsAlphaIncluded) {
  auto screen = screenContext();
  screen->clear(Color4<float>(1, 1, 1, 1));
  const RGBA half(64, 0, 0, 128);
  const RGBA clear(0, 0, 0, 0);
  screen->putImageData(2, 3, imageOf(2, 2, {half, clear, clear, half}));
  EXPECT_TRUE(pixelIs(2, 3, half));
  EXPECT_TRUE(pixelIs(3, 3, clear));
  EXPECT_TRUE(pixelIs(3, 4, half));
  EXPECT_TRUE(pixelIs(1, 3, RGBA(255, 255, 255, 255)));
  EXPECT_TRUE(pixelIs(2, 5, RGBA(255, 255, 255, 255)));
}

TEST_F(GraphicsContextGLES2Test, RenderToTextureAndDrawItOnTheScreen) {
  auto canvas = textureContext(4, 4, textureOptions());
  const RGBA top(255, 0, 0, 255);
  const RGBA bottom(0, 0, 255, 255);
  std::vector<RGBA> pixels(16, RGBA(0, 255, 0, 255));
  std::fill(pixels.begin(), pixels.begin() + 4, top);
  std::fill(pixels.end() - 4, pixels.end(), bottom);
  canvas->putImageData(0, 0, imageOf(4, 4, pixels));

  auto screen = screenContext();
  screen->setViewport(Rect(0, static_cast<float>(height), static_cast<float>(width), 0));
  screen->clear(Color4<float>(0, 0, 0, 1));
  const SPTextureFrame frame = std::make_shared<TextureFrame>(canvas->getRenderTexture());
  renderer->addTexturedQuad(frame, TransformationMatrix(), nullptr, true, 0, 0, 4, 4, 0, 0, 4, 4);
  screen->flush();
  EXPECT_TRUE(regionIs(0, 0, 4, 1, top));
  EXPECT_TRUE(regionIs(0, 1, 4, 2, RGBA(0, 255, 0, 255)));
  EXPECT_TRUE(regionIs(0, 3, 4, 1, bottom));
  EXPECT_TRUE(pixelIs(5, 5, RGBA(0, 0, 0, 255)));
}

// Resizing applies to screen targets only: a texture canvas asked to resize
// keeps drawing into its own texture, and ending it leaves the screen's
// framebuffer alone.
TEST_F(GraphicsContextGLES2Test, ResizingATextureCanvasKeepsItsFramebufferAndSparesTheScreens) {
  const GLuint screenFramebuffer = context->getDefaultFramebuffer();
  auto screen = screenContext();
  screen->clear(Color4<float>(0, 0, 1, 1));
  auto canvas = textureContext(4, 4, textureOptions());
  const uint32_t canvasFramebuffer = canvas->getFramebuffer();

  canvas->resize(8, 8, GraphicsContext::DEFAULT_FRAMEBUFFER);
  EXPECT_EQ(canvas->getFramebuffer(), canvasFramebuffer);
  EXPECT_EQ(canvas->getWidth(), 4u);
  canvas->clear(Color4<float>(0, 1, 0, 1));
  EXPECT_EQ(pixelOf(canvas->getImageData(0, 0, 1, 1, false, nullptr), 0, 0), RGBA(0, 255, 0, 255));
  screen->flush();
  EXPECT_TRUE(regionIs(0, 0, width, height, RGBA(0, 0, 255, 255)));

  contexts.pop_back();
  canvas.reset();
  EXPECT_EQ(glIsFramebuffer(screenFramebuffer), GL_TRUE);
  screen->clear(Color4<float>(1, 0, 0, 1));
  screen->flush();
  EXPECT_TRUE(regionIs(0, 0, width, height, RGBA(255, 0, 0, 255)));
}

TEST_F(GraphicsContextGLES2Test, GetImageDataClampsToTheTarget) {
  auto canvas = textureContext(4, 4, textureOptions());
  std::vector<RGBA> pixels;
  for (uint8_t i = 0; i < 16; ++i) pixels.push_back(RGBA(i, 10, 20, 255));
  canvas->putImageData(0, 0, imageOf(4, 4, pixels));

  struct Row {
    const char* label;
    uint32_t x, y, width, height;
  };
  const Row rows[] = {
      {"inside", 1, 1, 2, 2},
      {"over the right and bottom edges", 2, 3, 5, 4},
      {"outside", 10, 10, 3, 3},
      {"far outside", 0xFFFFFFF0u, 0xFFFFFFF0u, 8, 8},
      {"empty", 1, 1, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const SPImageData image = canvas->getImageData(row.x, row.y, row.width, row.height, false, nullptr);
    ASSERT_EQ(image->getWidth(), row.width);
    ASSERT_EQ(image->getHeight(), row.height);
    for (uint32_t y = 0; y < row.height; ++y) {
      for (uint32_t x = 0; x < row.width; ++x) {
        const uint64_t tx = static_cast<uint64_t>(row.x) + x;
        const uint64_t ty = static_cast<uint64_t>(row.y) + y;
        const RGBA expected = tx < 4 && ty < 4 ? pixels[ty * 4 + tx] : RGBA(0, 0, 0, 0);
        ASSERT_EQ(pixelOf(image, x, y), expected) << "at " << x << ", " << y;
      }
    }
  }
}

TEST_F(GraphicsContextGLES2Test, ScreenReadBackOverTheEdgeIsTransparentOutside) {
  auto screen = screenContext();
  screen->clear(Color4<float>(0, 1, 0, 1));
  const SPImageData image = screen->getImageData(15, 14, 3, 3, false, nullptr);
  EXPECT_EQ(pixelOf(image, 0, 0), RGBA(0, 255, 0, 255));
  EXPECT_EQ(pixelOf(image, 0, 1), RGBA(0, 255, 0, 255));
  EXPECT_EQ(pixelOf(image, 1, 0), RGBA(0, 0, 0, 0));
  EXPECT_EQ(pixelOf(image, 0, 2), RGBA(0, 0, 0, 0));
}

// Read-backs of whole rows go straight into the result (flipped in place on
// the screen); a rectangle cut at the right edge goes through a staging
// buffer. Both must give the same pixels on both kinds of target.
TEST_F(GraphicsContextGLES2Test, ReadBackInPlaceAndStagedAgreeOnScreenAndTexture) {
  std::vector<RGBA> pattern;
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) pattern.push_back(RGBA(x * 16, y * 16, (x + y) * 8, 255));
  }
  auto screen = screenContext();
  auto canvas = textureContext(16, 16, textureOptions());
  struct Target {
    const char* label;
    GraphicsContextGLES2* context;
  };
  struct Row {
    const char* label;
    uint32_t x, y, width, height;
  };
  const Row rows[] = {
      {"whole target, in place", 0, 0, 16, 16},
      {"rows inside, in place", 3, 5, 9, 6},
      {"one row, in place", 2, 15, 7, 1},
      {"cut at the bottom, in place", 4, 12, 5, 7},
      {"cut at the right, staged", 13, 2, 6, 5},
      {"cut at both, staged", 14, 14, 4, 4},
  };
  for (const Target& target : {Target{"screen", screen.get()}, Target{"texture", canvas.get()}}) {
    target.context->putImageData(0, 0, imageOf(16, 16, pattern));
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(target.label) + ": " + row.label);
      const SPImageData image = target.context->getImageData(row.x, row.y, row.width, row.height, false, nullptr);
      for (uint32_t y = 0; y < row.height; ++y) {
        for (uint32_t x = 0; x < row.width; ++x) {
          const uint32_t tx = row.x + x;
          const uint32_t ty = row.y + y;
          const RGBA expected = tx < 16 && ty < 16 ? pattern[ty * 16 + tx] : RGBA(0, 0, 0, 0);
          ASSERT_EQ(pixelOf(image, x, y), expected) << "at " << x << ", " << y;
        }
      }
    }
  }
}

// Puts to the screen are drawn from one upload texture that is reused and
// grows: a smaller put after a larger one shows only its own pixels (not
// the texels the larger one left), and a larger put after it is drawn whole.
TEST_F(GraphicsContextGLES2Test, ScreenPutsShareOneUploadTextureWithoutLeftovers) {
  auto screen = screenContext();
  screen->clear(Color4<float>(1, 1, 1, 1));
  const RGBA white(255, 255, 255, 255);
  const RGBA blue(0, 0, 255, 255);
  const RGBA green(0, 255, 0, 255);
  const RGBA red(255, 0, 0, 255);
  screen->putImageData(0, 0, imageOf(6, 6, std::vector<RGBA>(36, blue)));
  screen->putImageData(8, 8, imageOf(2, 3, std::vector<RGBA>(6, green)));
  EXPECT_TRUE(regionIs(0, 0, 6, 6, blue));
  EXPECT_TRUE(regionIs(8, 8, 2, 3, green));
  EXPECT_TRUE(regionIs(10, 8, 6, 8, white));
  EXPECT_TRUE(regionIs(8, 11, 2, 5, white));
  screen->putImageData(4, 4, imageOf(12, 12, std::vector<RGBA>(144, red)));
  EXPECT_TRUE(regionIs(4, 4, 12, 12, red));
  EXPECT_TRUE(pixelIs(3, 3, blue));
}

// Under a clip a screen put is drawn as a quad of the upload texture, which
// stays in the renderer's stream: drawing before and after it keeps its
// place, and a second put (which rewrites the upload texture) leaves the
// first one's pixels as they were put.
TEST_F(GraphicsContextGLES2Test, ScreenPutsUnderAClipKeepTheirPlaceAmongTheDrawing) {
  canvas = screenContext();
  canvas->clear(Color4<float>(0, 0, 0, 1));
  setFill(WHITE);
  canvas->fillRect(0, 0, 16, 16);
  canvas->save();
  // Symmetric about the middle row, as are the puts and fills probed below,
  // whichever way the screen's rows run.
  clipToRect(2, 2, 12, 12);
  canvas->putImageData(0, 0, imageOf(8, 8, std::vector<RGBA>(64, GREEN)));
  canvas->putImageData(4, 4, imageOf(8, 8, std::vector<RGBA>(64, BLUE)));
  setFill(RED);
  canvas->fillRect(6, 6, 4, 4);
  canvas->restore();
  expectProbes({{"the first put", 3, 3, GREEN},
                {"the second put over the first", 5, 5, BLUE},
                {"the fill over the second put", 7, 7, RED},
                {"the second put", 11, 11, BLUE},
                {"the fill before the puts", 13, 13, WHITE}});
}

// A screen put is copied in by a framebuffer blit where GL has one: every
// pixel lands at its own place, rows top first, whatever the put's size and
// place (one row, one column, cut at the screen's edge), and after the
// drawing that was pending before it.
TEST_F(GraphicsContextGLES2Test, ScreenPutsLandPixelForPixel) {
  auto screen = screenContext();
  struct Row {
    const char* label;
    uint32_t x, y, width, height;
  };
  const Row rows[] = {
      {"whole screen", 0, 0, 16, 16},
      {"inner rectangle", 3, 5, 7, 4},
      {"one row", 2, 9, 11, 1},
      {"one column", 14, 1, 1, 13},
      {"cut at the bottom right", 10, 12, 9, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    screen->clear(Color4<float>(0, 0, 0, 1));
    addRect(*screen, 0, 0, 16, 16, RGBA(0, 0, 255, 255));
    // Each pixel tells its column and row.
    std::vector<RGBA> put;
    for (uint32_t py = 0; py < row.height; ++py) {
      for (uint32_t px = 0; px < row.width; ++px) {
        put.push_back(RGBA(static_cast<uint8_t>(10 + px), static_cast<uint8_t>(10 + py), 77, 255));
      }
    }
    screen->putImageData(row.x, row.y, imageOf(row.width, row.height, put));
    const SPImageData image = screen->getImageData(0, 0, 16, 16, false, nullptr);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool inside = x >= row.x && x < row.x + row.width && y >= row.y && y < row.y + row.height;
        const RGBA expected = inside ? RGBA(static_cast<uint8_t>(10 + x - row.x), static_cast<uint8_t>(10 + y - row.y),
                                            77, 255)
                                     : RGBA(0, 0, 255, 255);
        ASSERT_EQ(pixelOf(image, x, y), expected) << "at " << x << ", " << y;
      }
    }
  }
}

TEST_F(GraphicsContextGLES2Test, AbsurdReadBackSizesAreRefused) {
  auto canvas = textureContext(4, 4, textureOptions(0, 2.0f));
  struct Row {
    const char* label;
    uint32_t width, height;
    bool scaled;
  };
  const Row rows[] = {
      {"more bytes than any surface", 100000, 100000, false},
      {"32-bit overflow of the byte count", 0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {"too large once supersampled", 10000, 10000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_THROW(canvas->getImageData(0, 0, row.width, row.height, row.scaled, nullptr), IllegalArgumentException);
  }
}

TEST_F(GraphicsContextGLES2Test, ScaledReadBackCoversTheSupersampledPixels) {
  auto canvas = textureContext(4, 4, textureOptions(0, 2.0f));
  canvas->clear(Color4<float>(1, 0, 0, 1));
  const SPImageData image = canvas->getImageData(1, 1, 2, 2, true, nullptr);
  EXPECT_TRUE(image->isScaled());
  EXPECT_EQ(image->getWidth(), 4u);
  EXPECT_EQ(image->getHeight(), 4u);
  EXPECT_EQ(pixelOf(image, 3, 3), RGBA(255, 0, 0, 255));
}

TEST_F(GraphicsContextGLES2Test, PutImageDataKeepsOnlyThePartOnTheTarget) {
  const RGBA old(0, 0, 0, 255);
  const RGBA put(200, 100, 50, 255);
  for (int32_t samples : {0, 4}) {
    SCOPED_TRACE("samples " + std::to_string(samples));
    auto canvas = textureContext(4, 4, textureOptions(samples));
    canvas->clear(Color4<float>(0, 0, 0, 1));
    canvas->putImageData(2, 2, imageOf(4, 4, std::vector<RGBA>(16, put)));
    canvas->putImageData(100, 100, imageOf(4, 4, std::vector<RGBA>(16, put)));
    const SPImageData image = canvas->getImageData(0, 0, 4, 4, false, nullptr);
    EXPECT_EQ(pixelOf(image, 1, 1), old);
    EXPECT_EQ(pixelOf(image, 2, 2), put);
    EXPECT_EQ(pixelOf(image, 3, 3), put);
    EXPECT_EQ(pixelOf(image, 3, 1), old);
  }
  auto canvas = textureContext(4, 4, textureOptions());
  EXPECT_THROW(canvas->putImageData(0, 0, nullptr), NullPointerException);
}

TEST_F(GraphicsContextGLES2Test, DepthStencilBufferKeepsTheRenderbufferBinding) {
  GLuint marker = 0;
  glGenRenderbuffers(1, &marker);
  glBindRenderbuffer(GL_RENDERBUFFER, marker);
  Options options = textureOptions(4);
  options.stencil = true;
  auto canvas = textureContext(8, 8, options);
  auto screen = screenContext();
  Options late;
  late.depth = true;
  screen->applyInitializationOptions(late);
  EXPECT_NE(canvas->getDepthStencilRenderbuffer(), GraphicsContextGLES2::NO_NAME);
  EXPECT_NE(screen->getDepthStencilRenderbuffer(), GraphicsContextGLES2::NO_NAME);
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(marker));
  screen->flush();
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glDeleteRenderbuffers(1, &marker);
}


// Mesa's software rasteriser draws screen-aligned rectangles into a BGRA
// colour buffer without depth or stencil (the headless screen) on a path of
// its own. The same scene drawn into the screen and into a framebuffer of an
// RGBA8 renderbuffer (where every quad is two triangles, as before the
// screen was BGRA) must give the same pixels: sprites at fractional places
// with bilinear filtering, tinted and scaled ones, opaque images, fills and
// clears, in more quads than one draw of a run takes.
class ScreenRectanglesTest : public CanvasGLTest {
 protected:
  static constexpr int32_t W = 200;
  static constexpr int32_t H = 136;

  ScreenRectanglesTest() : CanvasGLTest(W, H, CanvasSetup::NONE) {}

  // The largest channel difference of two pictures, and where it is.
  static std::string worstDifference(const Pixels& a, const char* aName, const Pixels& b, const char* bName,
                                     int& worst) {
    worst = 0;
    int worstX = -1;
    int worstY = -1;
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const RGBA p = a.at(x, y);
        const RGBA q = b.at(x, y);
        const int difference = std::max(std::max(std::abs(p.r - q.r), std::abs(p.g - q.g)),
                                         std::max(std::abs(p.b - q.b), std::abs(p.a - q.a)));
        if (difference > worst) {
          worst = difference;
          worstX = x;
          worstY = y;
        }
      }
    }
    if (worstX < 0) return std::string();
    std::ostringstream text;
    text << "at (" << worstX << ", " << worstY << "): " << aName << " " << a.at(worstX, worstY) << ", " << bName << " "
         << b.at(worstX, worstY);
    return text.str();
  }

  // A 16 x 16 sprite: colour gradients, a translucent rim, transparent
  // corners; filtered bilinearly.
  SPTextureFrame spriteFrame() {
    SPTextureFrame frame = makeFrame(16, 16, [](int32_t u, int32_t v) {
      const int32_t du = 2 * u - 15;
      const int32_t dv = 2 * v - 15;
      const int32_t distance = du * du + dv * dv;
      if (distance > 225) return RGBA(0, 0, 0, 0);
      const uint8_t a = distance > 121 ? 140 : 255;
      return RGBA(static_cast<uint8_t>(u * 16 * a / 255), static_cast<uint8_t>(v * 16 * a / 255),
                  static_cast<uint8_t>(90 * a / 255), a);
    });
    frame->getTexture()->setTexParameters(Texture2D::TexParams{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    GraphicsContext::notifyTextureDirty();
    return frame;
  }

  // Draws the scene; with crossEdges, sprites also reach over every edge.
  void drawScene(GraphicsContextGLES2& g, bool crossEdges) {
    const SPTextureFrame sprite = spriteFrame();
    const SPTextureFrame opaque = solidFrame(RGBA(40, 200, 120, 255), 8);
    uint32_t seed = 12345;
    auto next = [&seed](float range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<float>((seed >> 8) % 100000u) / 100000.0f * range;
    };
    g.clearRect(0, 0, W, H);
    g.setFillColor(Color4<uint8_t>(30, 60, 200, 255));
    g.fillRect(10.5f, 20.25f, 70, 40);
    for (int i = 0; i < 400; ++i) {
      const float margin = crossEdges ? 8 : 0;
      const float x = next(W - 16 + 2 * margin) - margin;
      const float y = next(H - 16 + 2 * margin) - margin;
      g.setGlobalAlpha(i % 5 == 0 ? 0.6f : 1.0f);
      if (i % 7 == 0) {
        g.drawImage(sprite, false, 2, 3, 12, 10, x, y, 15, 13);
      } else if (i % 31 == 0) {
        g.drawImage(opaque, false, 0, 0, 8, 8, x, y, 8, 8);
      } else {
        g.drawImage(sprite, false, 0, 0, 16, 16, x, y, 16, 16);
      }
    }
    g.setGlobalAlpha(1.0f);
    g.clearRect(150.5f, 100.5f, 20, 12);
    g.flush();
  }

  Pixels readFramebuffer(GLuint framebuffer) {
    Pixels pixels;
    pixels.width = W;
    pixels.height = H;
    pixels.rgba.resize(static_cast<size_t>(W) * H * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
    return pixels;
  }
};

constexpr int32_t ScreenRectanglesTest::W;
constexpr int32_t ScreenRectanglesTest::H;

TEST_F(ScreenRectanglesTest, SpritesOnTheBGRAScreenMatchTheTrianglesOfAnRGBAFramebuffer) {
  ASSERT_NE(0u, context->getColorTexture()) << "the screen's colour buffer is a BGRA texture";
  const testing::RGBA8Framebuffer target(W, H);
  const GLuint framebuffer = target.framebuffer;
  ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));

  struct Row {
    const char* label;
    bool crossEdges;
    // Where a quad reaches outside the target, the triangles of the RGBA
    // framebuffer are cut at its edge and their texture coordinates
    // interpolated anew, which may round one step differently.
    int tolerance;
  };
  const Row rows[] = {
      {"inside the target", false, 0},
      {"reaching over its edges", true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Pixels drawn[2];
    const GLuint targets[2] = {static_cast<GLuint>(GraphicsContext::DEFAULT_FRAMEBUFFER), framebuffer};
    for (int t = 0; t < 2; ++t) {
      auto g = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
      g->initRenderToScreen(W, H, targets[t], GraphicsContext::InitializationOptions());
      drawScene(*g, row.crossEdges);
      drawn[t] = readFramebuffer(g->getFramebuffer());
    }
    int worst = 0;
    const std::string where = worstDifference(drawn[0], "screen", drawn[1], "RGBA framebuffer", worst);
    EXPECT_LE(worst, row.tolerance) << where;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
}

// A canvas's texture is stored as BGRA where the GL offers it, which Mesa's
// software rasteriser samples on a fast path of its own. Drawn into another
// target (drawImage of a canvas into a canvas, a page's canvas put on the
// screen) it must give the pixels that an RGBA texture of the same texels
// gives: one texel a pixel at whole positions (where it stays BGRA), at
// fractional positions, scaled both ways and under a global alpha (where it
// is stored as RGBA first), and as a pattern.
class CanvasTextureSamplingTest : public ScreenRectanglesTest {
 protected:
  std::shared_ptr<GraphicsContextGLES2> newContext() {
    return std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
  }

  static GraphicsContext::InitializationOptions canvasOptions() {
    GraphicsContext::InitializationOptions options;
    options.antialias = 1;
    options.multisampling = 0;
    options.supersampling = 1.0f;
    return options;
  }
};

TEST_F(CanvasTextureSamplingTest, BGRACanvasTexturesDrawLikeAnRGBACopyOfTheirTexels) {
  ExtensionManager extensions;
  extensions.init();
  ASSERT_TRUE(extensions.isBGRATextureSupported());
  enum Way { DRAW_IMAGE, PATTERN };
  struct Row {
    const char* label;
    Way way;
    float x, y, w, h;
    float alpha;
    // Whether the source canvas is still BGRA after the draw.
    bool staysBGRA;
  };
  const Row rows[] = {
      {"one texel a pixel", DRAW_IMAGE, 0, 0, W, H, 1.0f, true},
      {"whole offset", DRAW_IMAGE, 13, -7, W, H, 1.0f, true},
      {"whole offset, translucent", DRAW_IMAGE, 5, 9, W, H, 0.6f, true},
      {"half-pixel offset", DRAW_IMAGE, 10.5f, 3.5f, W, H, 1.0f, false},
      {"uneven fractional offset", DRAW_IMAGE, -4.3f, 2.71f, W, H, 1.0f, false},
      {"scaled up", DRAW_IMAGE, 3, 1, W * 1.37f, H * 1.29f, 1.0f, false},
      {"scaled down", DRAW_IMAGE, 20, 9, W * 0.61f, H * 0.55f, 1.0f, false},
      {"translucent, fractional", DRAW_IMAGE, 6.4f, 5.8f, W, H, 0.6f, false},
      {"pattern", PATTERN, 0, 0, W, H, 1.0f, false},
  };
  auto screen = newContext();
  screen->initRenderToScreen(W, H, GraphicsContext::DEFAULT_FRAMEBUFFER, GraphicsContext::InitializationOptions());
  auto canvasTarget = newContext();
  canvasTarget->initRenderToTexture(W, H, canvasOptions());
  struct Target {
    const char* label;
    GraphicsContextGLES2* context;
  };
  for (const Target& target : {Target{"the screen", screen.get()}, Target{"a canvas", canvasTarget.get()}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(target.label) + ", " + row.label);
      auto source = newContext();
      const SPTextureFrame canvasFrame = source->initRenderToTexture(W, H, canvasOptions());
      const SPTexture2D canvasTexture = canvasFrame->getTexture();
      ASSERT_EQ(canvasTexture->getPixelFormat(), Texture2D::BGRA8888);
      drawScene(*source, true);

      // The same texels in an RGBA texture with the same filters.
      const uint32_t wide = canvasTexture->getPixelsWide();
      const uint32_t high = canvasTexture->getPixelsHigh();
      std::vector<uint8_t> texels(static_cast<size_t>(wide) * high * 4u);
      glBindFramebuffer(GL_FRAMEBUFFER, source->getFramebuffer());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, static_cast<GLsizei>(wide), static_cast<GLsizei>(high), GL_RGBA, GL_UNSIGNED_BYTE,
                   texels.data());
      const SPTexture2D copy = std::make_shared<Texture2D>();
      ASSERT_TRUE(
          copy->initWithData(texels.data(), Texture2D::RGBA8888, wide, high, canvasTexture->getContentSize()));
      copy->setTexParameters(canvasTexture->getTexParameters());
      // Drawn between texels, the canvas first copies its edges into the
      // texels beyond its content; the copy does the same.
      copy->setEdgesStale();
      ASSERT_TRUE(copy->extendEdges());
      GraphicsContext::notifyTextureDirty();
      const SPTextureFrame copyFrame = std::make_shared<TextureFrame>(copy);

      Pixels drawn[2];
      const SPTextureFrame frames[2] = {canvasFrame, copyFrame};
      for (int f = 0; f < 2; ++f) {
        GraphicsContextGLES2& g = *target.context;
        g.clearRect(0, 0, W, H);
        g.setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
        g.setFillColor(Color4<uint8_t>(90, 30, 20, 255));
        g.fillRect(0, 0, W, H);
        g.setGlobalAlpha(row.alpha);
        if (row.way == DRAW_IMAGE) {
          g.drawImage(frames[f], false, 0, 0, W, H, row.x, row.y, row.w, row.h);
        } else {
          g.setFillPattern(Pattern(frames[f], GraphicsContext::PATTERN_REPEAT));
          g.setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
          g.fillRect(row.x, row.y, row.w, row.h);
          g.setFillPattern(Pattern());
        }
        g.setGlobalAlpha(1.0f);
        g.flush();
        drawn[f] = readFramebuffer(g.getFramebuffer());
      }
      int worst = 0;
      const std::string where = worstDifference(drawn[0], "BGRA canvas", drawn[1], "RGBA copy", worst);
      EXPECT_EQ(worst, 0) << where;
      EXPECT_EQ(canvasTexture->getPixelFormat() == Texture2D::BGRA8888, row.staysBGRA);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
}

// A canvas stored as RGBA once it was drawn scaled goes on drawing into
// the texture that is sampled and read: its later drawing shows in its own
// pixels and where it is drawn again.
TEST_F(CanvasTextureSamplingTest, ACanvasStoredAsRGBAKeepsDrawingIntoItsTexture) {
  auto source = newContext();
  const SPTextureFrame frame = source->initRenderToTexture(8, 8, canvasOptions());
  source->setFillColor(Color4<uint8_t>(255, 0, 0, 255));
  source->fillRect(0, 0, 8, 8);
  auto target = newContext();
  target->initRenderToTexture(W, H, canvasOptions());
  target->drawImage(frame, false, 0, 0, 8, 8, 0.5f, 0.5f, 16, 16);
  target->flush();
  ASSERT_EQ(frame->getTexture()->getPixelFormat(), Texture2D::RGBA8888);

  source->setFillColor(Color4<uint8_t>(0, 0, 255, 255));
  source->fillRect(0, 0, 8, 4);
  source->flush();
  const SPImageData own = source->getImageData(0, 0, 8, 8, false, nullptr);
  EXPECT_EQ(pixelOf(own, 3, 1), RGBA(0, 0, 255, 255));
  EXPECT_EQ(pixelOf(own, 3, 6), RGBA(255, 0, 0, 255));
  target->clearRect(0, 0, W, H);
  target->drawImage(frame, false, 0, 0, 8, 8, 20, 20, 8, 8);
  target->flush();
  const SPImageData drawn = target->getImageData(20, 20, 8, 8, false, nullptr);
  EXPECT_EQ(pixelOf(drawn, 3, 1), RGBA(0, 0, 255, 255));
  EXPECT_EQ(pixelOf(drawn, 3, 6), RGBA(255, 0, 0, 255));
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
}

// A canvas whose sides are not powers of two lies in the corner of its
// texture, transparent texels beyond it. Drawn between texels (here twice
// as large), its last column and row filter with the copies it puts there,
// not with transparency: the edges show as the content does, also after the
// canvas is drawn into again. (Before, the last pixels of a layer drawn
// doubled were a quarter transparent.)
TEST_F(CanvasTextureSamplingTest, ACanvasDrawnBetweenTexelsKeepsItsRightAndBottomEdges) {
  auto source = newContext();
  const SPTextureFrame frame = source->initRenderToTexture(20, 12, canvasOptions());
  ASSERT_GT(frame->getTexture()->getPixelsWide(), 20u);
  ASSERT_GT(frame->getTexture()->getPixelsHigh(), 12u);
  auto target = newContext();
  target->initRenderToTexture(W, H, canvasOptions());
  struct Row {
    const char* label;
    Color4<uint8_t> fill;
    // Drawn into the last column and row afterwards, or nothing.
    bool edges;
    Color4<uint8_t> edge;
  };
  const Row rows[] = {
      {"opaque", Color4<uint8_t>(255, 255, 255, 255), false, Color4<uint8_t>()},
      {"translucent", Color4<uint8_t>(0, 0, 255, 128), false, Color4<uint8_t>()},
      {"edges drawn over after a draw", Color4<uint8_t>(255, 255, 255, 255), true, Color4<uint8_t>(0, 255, 0, 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    source->clearRect(0, 0, 20, 12);
    source->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
    source->setFillColor(row.fill);
    source->fillRect(0, 0, 20, 12);
    target->clearRect(0, 0, W, H);
    target->drawImage(frame, false, 0, 0, 20, 12, 0, 0, 40, 24);
    target->flush();
    if (row.edges) {
      source->setFillColor(row.edge);
      source->fillRect(19, 0, 1, 12);
      source->fillRect(0, 11, 20, 1);
      target->clearRect(0, 0, W, H);
      target->drawImage(frame, false, 0, 0, 20, 12, 0, 0, 40, 24);
      target->flush();
    }
    const SPImageData drawn = target->getImageData(0, 0, 40, 24, false, nullptr);
    const RGBA inside = pixelOf(drawn, 20, 10);
    const RGBA edge = row.edges ? pixelOf(drawn, 38, 23) : inside;
    EXPECT_EQ(pixelOf(drawn, 39, 10), row.edges ? pixelOf(drawn, 39, 2) : inside) << "the last column";
    EXPECT_EQ(pixelOf(drawn, 10, 23), edge) << "the last row";
    EXPECT_EQ(pixelOf(drawn, 39, 23), edge) << "the corner";
    if (row.edges) {
      EXPECT_EQ(pixelOf(drawn, 39, 10), RGBA(0, 255, 0, 255)) << "the edge drawn last";
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

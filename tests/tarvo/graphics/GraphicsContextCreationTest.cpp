/*
 * Tests the two steps of canvas creation that need no real GL context. canvasTextureSize is
 * checked as pure arithmetic: power-of-two sides, a minimum side, and a lowered supersampling
 * factor when the texture would exceed the maximum. createGraphicsContext is then run against a
 * registered stub application, to see which exception it raises when no back end or no context
 * service is found. The application instance is global, so the fixture sets it before each test
 * and clears it afterwards.
 */
#include "tarvo/graphics/CanvasTextureSize.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MessageForm.h"
#include "tarvo/Exception.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/util/GLContext.h"

namespace tarvo {
namespace graphics {
namespace {

// Four inputs, then the expected results. reduced tells whether the supersampling factor had to be
// lowered.
struct TextureSizeRow {
  const char* label;
  uint32_t width;
  uint32_t height;
  float superSampling;
  uint32_t maxTextureSize;
  uint32_t pixelsWide;
  uint32_t pixelsHigh;
  Dimension2D contentSize;
  float resultingSuperSampling;
  bool reduced;
};

TEST(GraphicsContextCreationTest, CanvasTextureSizes) {
  // In "factor below one", 20000 x 0.3 = 6000 needs 8192 pixels, twice the maximum, so the factor
  // drops to 0.15 and the content to 3000 x 1.5; the height still gets 16 pixels.
  const TextureSizeRow rows[] = {
      {"power-of-two sides", 300, 200, 1.0f, 4096, 512, 256, {300, 200}, 1.0f, false},
      {"at least 16 pixels a side", 10, 10, 1.0f, 4096, 16, 16, {10, 10}, 1.0f, false},
      {"supersampled within the maximum", 300, 200, 2.0f, 4096, 1024, 512, {600, 400}, 2.0f, false},
      // Content (6000, 200) needs 8192 x 256: the factor halves, and the
      // content of 3000 fits the clamped texture of 4096.
      {"too wide", 3000, 100, 2.0f, 4096, 4096, 256, {3000, 100}, 1.0f, true},
      // The height decides: the factor never grows to fit the width.
      {"too high", 100, 3000, 2.0f, 4096, 256, 4096, {100, 3000}, 1.0f, true},
      // A factor below 1 is lowered relative to itself.
      {"factor below one", 20000, 10, 0.3f, 4096, 4096, 16, {3000, 1.5f}, 0.15f, true},
      {"exactly the maximum", 4096, 16, 1.0f, 4096, 4096, 16, {4096, 16}, 1.0f, false},
  };
  for (const TextureSizeRow& row : rows) {
    SCOPED_TRACE(row.label);
    const CanvasTextureSize size =
        canvasTextureSize(row.width, row.height, row.superSampling, row.maxTextureSize);
    EXPECT_EQ(size.pixelsWide, row.pixelsWide);
    EXPECT_EQ(size.pixelsHigh, row.pixelsHigh);
    EXPECT_NEAR(size.contentSize.width, row.contentSize.width, 0.01);
    EXPECT_NEAR(size.contentSize.height, row.contentSize.height, 0.01);
    EXPECT_NEAR(size.superSampling, row.resultingSuperSampling, 1e-6);
    EXPECT_EQ(size.reduced, row.reduced);
  }
}

// The requested sizes are those before the reduction: 3000 x 2 = 6000 needs 8192 pixels and 100 x
// 2 = 200 needs 256.
TEST(GraphicsContextCreationTest, ReductionReportsTheRequestedSizes) {
  const CanvasTextureSize size = canvasTextureSize(3000, 100, 2.0f, 4096);
  EXPECT_EQ(size.requestedContentSize.width, 6000);
  EXPECT_EQ(size.requestedContentSize.height, 200);
  EXPECT_EQ(size.requestedPixelsWide, 8192u);
  EXPECT_EQ(size.requestedPixelsHigh, 256u);
}

TEST(GraphicsContextCreationTest, HugeCanvasesFitTheMaximumWithoutOverflow) {
  // 0xFFFFFFFF x 8 does not fit in 32 bits, nor does the next power of two above 0xFFFFFFFF. A
  // wrapped value could pass for a small canvas, so the checks demand a reduction and content that
  // fits its texture.
  const uint32_t sides[][2] = {{0xFFFFFFFFu, 1}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {70000, 70000}};
  for (const auto& side : sides) {
    SCOPED_TRACE(std::to_string(side[0]) + " x " + std::to_string(side[1]));
    const CanvasTextureSize size = canvasTextureSize(side[0], side[1], 8.0f, 16384);
    EXPECT_TRUE(size.reduced);
    EXPECT_LE(size.pixelsWide, 16384u);
    EXPECT_LE(size.pixelsHigh, 16384u);
    EXPECT_LE(size.contentSize.width, static_cast<float>(size.pixelsWide));
    EXPECT_LE(size.contentSize.height, static_cast<float>(size.pixelsHigh));
    EXPECT_GT(size.superSampling, 0.0f);
    EXPECT_LT(size.superSampling, 8.0f);
  }
}

// Stands in for the platform's context; the tests vary only the answer of isGLES2.
class FixedGLContext : public util::GLContext {
 public:
  explicit FixedGLContext(bool gles2) : gles2(gles2) {}
  int32_t getBackingWidth() override { return 0; }
  int32_t getBackingHeight() override { return 0; }
  uint32_t getDefaultFramebuffer() override { return 0; }
  bool isGLES2() override { return gles2; }

 private:
  bool gles2;
};

class GLContextApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  void setGLContext(const util::SPGLContext& context) { glContext = context; }
};

// Registers a fresh application without a GL context service; a test that needs one sets it
// itself. Clearing the instance keeps the stub from reaching later tests.
class RegisteredApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    application = std::make_shared<GLContextApplication>();
    framework::Application::setInstance(application);
  }
  void TearDown() override { framework::Application::setInstance(nullptr); }

  std::shared_ptr<GLContextApplication> application;
};

TEST_F(RegisteredApplication, CreatingAContextForOpenGLES1FindsNoBackEnd) {
  application->setGLContext(std::make_shared<FixedGLContext>(false));
  try {
    GraphicsContext::createGraphicsContext();
    // FAIL records the failure and returns instead of throwing, so the handler below cannot
    // swallow it.
    FAIL() << "no exception";
  } catch (const ClassNotFoundException& e) {
    // The message has to name the missing class, which shows that the GLES 1 branch was chosen.
    EXPECT_NE(std::string(e.what()).find("'tarvo::graphics::gles1::GraphicsContextGLES1'"), std::string::npos)
        << e.what();
  }
}

// setGLContext is deliberately not called, so the lookup fails before any back end is chosen.
TEST_F(RegisteredApplication, CreatingAContextNeedsTheGLContextService) {
  try {
    GraphicsContext::createGraphicsContext();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(tarvo::testing::HasMessageForm(e.what(), "IllegalStateException",
                                               "The application has no OpenGL ES context service"));
  }
}

}  // namespace
}  // namespace graphics
}  // namespace tarvo

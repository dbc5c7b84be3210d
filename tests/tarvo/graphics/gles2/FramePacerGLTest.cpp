// The frame pacer keeps at most its bound's frames unfinished, and a
// graphics context's pacer takes its bound from its GL context's driver
// settings.
#include "tarvo/graphics/gles2/FramePacer.h"

#include <gtest/gtest.h>

#include <memory>

#include "gl/GLTest.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/graphics/gles2/ExtensionManager.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

class FramePacerGLTest : public testing::GLTest {
 protected:
  FramePacerGLTest() : GLTest(8, 8) {}

  void SetUp() override {
    GLTest::SetUp();
    // The pacer asks the current device whether fences are offered.
    device = Device::forGLContext(context);
    ASSERT_TRUE(device->getExtensions().isFramebufferBlitSupported()) << "fences need OpenGL ES 3";
  }

  void TearDown() override {
    device.reset();
    GLTest::TearDown();
  }

  std::shared_ptr<Device> device;
};

// Each row ends more frames than its bound allows: the pacer waits for the
// oldest ones and keeps exactly the bound unfinished (a finished frame's
// fence is only dropped when the bound is passed).
TEST_F(FramePacerGLTest, KeepsAtMostItsBoundOfFramesInFlight) {
  struct Row {
    size_t bound;
    size_t kept;
  };
  const Row rows[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bound);
    FramePacer pacer(row.bound);
    EXPECT_EQ(pacer.getMaxFramesInFlight(), row.kept);
    for (int frame = 0; frame < 5; ++frame) {
      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      pacer.endFrame();
      EXPECT_LE(pacer.getFramesInFlight(), row.kept);
    }
    EXPECT_EQ(pacer.getFramesInFlight(), row.kept);
  }
}

// The portable settings allow double buffering; the Linux GL context keeps
// Mesa to one frame drawn while the next is recorded.
TEST_F(FramePacerGLTest, TheBoundIsTheGLContextsDriverSetting) {
  EXPECT_EQ(util::GLDriverSettings().maxFramesInFlight, 2u);
  EXPECT_EQ(context->getDriverSettings().maxFramesInFlight, 1u);
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

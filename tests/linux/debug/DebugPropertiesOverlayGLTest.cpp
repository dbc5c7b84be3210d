// The debug overlay read back from a headless screen: the box in each
// corner over what was drawn before, the icons, the labels' texts, the
// layout rules, and the page's screen context drawing with its own state
// (its clip) again after the overlay.
#include "linux/debug/DebugPropertiesOverlay.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"

namespace tarvo {
namespace debug {
namespace {

using graphics::gles2::CanvasGLTest;
using tarvo::testing::Pixels;
using tarvo::testing::RGBA;

const int32_t SCREEN_WIDTH = 160;
const int32_t SCREEN_HEIGHT = 120;
const RGBA GREEN(0, 255, 0, 255);
const RGBA BLACK(0, 0, 0, 255);
const RGBA BLUE(0, 0, 255, 255);

class DebugPropertiesOverlayGLTest : public CanvasGLTest {
 protected:
  DebugPropertiesOverlayGLTest() : CanvasGLTest(SCREEN_WIDTH, SCREEN_HEIGHT, CanvasSetup::CANVAS_WITH_FONTS) {}

  void TearDown() override {
    overlay.releaseGraphics();
    CanvasGLTest::TearDown();
  }

  // The screen cleared green, as a frame drawn before the overlay.
  void clearScreen() {
    glBindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    graphics::GraphicsContext::notifyGLStateDirty();
  }

  DebugPropertiesOverlay overlay;
};

TEST_F(DebugPropertiesOverlayGLTest, TheBoxLiesInEachCornerOverTheFrame) {
  overlay.setProperty("fps", "60");
  overlay.setProperty("mem", "12");
  // A box of 70 x 44 points.
  struct Row {
    const char* label;
    int32_t corner;
    int32_t left;
    int32_t top;
  };
  const Row rows[] = {
      {"top left", 0, 0, 0},
      {"top right", 1, SCREEN_WIDTH - 70, 0},
      {"bottom left", 2, 0, SCREEN_HEIGHT - 44},
      {"bottom right", 3, SCREEN_WIDTH - 70, SCREEN_HEIGHT - 44},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearScreen();
    overlay.setPropertiesLocation(row.corner);
    overlay.draw(context, SCREEN_WIDTH, SCREEN_HEIGHT);
    const Pixels screen = readScreen();
    const int32_t right = row.left + 69;
    const int32_t bottom = row.top + 43;
    EXPECT_TRUE(pixelIs(screen, row.left, row.top, BLACK));
    EXPECT_TRUE(pixelIs(screen, right, row.top, BLACK));
    EXPECT_TRUE(pixelIs(screen, row.left, bottom, BLACK));
    EXPECT_TRUE(pixelIs(screen, right, bottom, BLACK));
    // Just outside the box, towards the middle of the screen.
    const int32_t outsideX = row.left == 0 ? 70 : row.left - 1;
    const int32_t outsideY = row.top == 0 ? 44 : row.top - 1;
    EXPECT_TRUE(pixelIs(screen, outsideX, row.top + 10, GREEN));
    EXPECT_TRUE(pixelIs(screen, row.left + 10, outsideY, GREEN));
    // The opposite corner of the screen keeps the frame.
    EXPECT_TRUE(pixelIs(screen, row.left == 0 ? SCREEN_WIDTH - 1 : 0, row.top == 0 ? SCREEN_HEIGHT - 1 : 0, GREEN));
    // Some label ink: white-ish pixels in the label area.
    int inked = 0;
    for (int32_t y = row.top; y < row.top + 44; ++y) {
      for (int32_t x = row.left; x < row.left + 45; ++x) inked += screen.at(x, y).g > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 10) << "the labels' text is drawn";
  }
}

TEST_F(DebugPropertiesOverlayGLTest, TheIconShowsTheSignAskedFor) {
  overlay.setProperty("fps", "60");
  overlay.setPropertiesLocation(0);
  // The icon is 15 x 15 at (50, 3.5); texel (3, 7) of each sign and the
  // texels above and below it are of one colour.
  struct Row {
    const char* label;
    void (DebugPropertiesOverlay::*ask)();
    RGBA expected;
  };
  const Row rows[] = {
      {"menu sign: a white bar", &DebugPropertiesOverlay::showMenuImage, RGBA(255, 255, 255, 255)},
      {"error sign: the red disc", &DebugPropertiesOverlay::showErrorImage, RGBA(210, 30, 30, 255)},
      {"a warning leaves the error sign", &DebugPropertiesOverlay::showWarningImage, RGBA(210, 30, 30, 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearScreen();
    (overlay.*row.ask)();
    overlay.draw(context, SCREEN_WIDTH, SCREEN_HEIGHT);
    EXPECT_TRUE(pixelIs(readScreen(), 50 + 3, 4 + 7, row.expected, 8));
  }
  overlay.showMenuImage();
  overlay.showWarningImage();
  clearScreen();
  overlay.draw(context, SCREEN_WIDTH, SCREEN_HEIGHT);
  // Texel (5, 12.5) of the warning sign: orange, left of the exclamation
  // mark.
  EXPECT_TRUE(pixelIs(readScreen(), 50 + 5, 4 + 12, RGBA(240, 160, 20, 255), 8));
}

TEST_F(DebugPropertiesOverlayGLTest, ThePageScreenContextKeepsItsClipAfterTheOverlay) {
  auto page = graphics::GraphicsContext::createGraphicsContext(context);
  page->initRenderToScreen(SCREEN_WIDTH, SCREEN_HEIGHT, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER,
                           graphics::GraphicsContext::InitializationOptions());
  // The scene's projection: origin top left, y down.
  TransformationMatrix projection;
  projection.translate(0, SCREEN_HEIGHT);
  projection.scale(1, -1);
  page->setTransform(projection);
  clearScreen();
  page->beginPath();
  page->rect(100, 100, 20, 10);
  page->clip();
  page->setFillStyleType(graphics::GraphicsContext::FILL_STYLE_COLOR);
  page->setFillColor(Color4<uint8_t>(0, 0, 255, 255));
  page->fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  page->flush();

  overlay.setProperty("fps", "60");
  overlay.draw(context, SCREEN_WIDTH, SCREEN_HEIGHT);

  // The next frame of the page, under the clip it still has.
  page->setFillColor(Color4<uint8_t>(255, 0, 0, 255));
  page->fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  page->flush();
  const Pixels screen = readScreen();
  EXPECT_TRUE(pixelIs(screen, 105, 105, RGBA(255, 0, 0, 255)));
  EXPECT_TRUE(pixelIs(screen, 150, 60, GREEN)) << "outside the page's clip";
  EXPECT_TRUE(pixelIs(screen, 0, 0, BLACK)) << "the overlay stays";
}

TEST(DebugPropertiesOverlayTest, LabelsReadNameAndValueOrAFrameTimeAlone) {
  struct Row {
    const char* name;
    const char* value;
    const char* expected;
  };
  const Row rows[] = {
      {"fps", "[...]", "fps:[...]"},
      {"fps", "16.67ms", "16.67ms"},
      {"fps", "60", "fps:60"},
      {"frame", "16.67ms", "frame:16.67ms"},
      {"fps", "", "fps:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.value);
    EXPECT_EQ(DebugPropertiesOverlay::labelText(row.name, row.value), row.expected);
  }
}

TEST(DebugPropertiesOverlayTest, LayoutFollowsTheCornerAndTheNumberOfProperties) {
  DebugPropertiesOverlay overlay;
  overlay.layout(320, 480);
  EXPECT_EQ(overlay.getFrame().y, 0) << "no properties: the first frame stays";
  EXPECT_EQ(overlay.getFrame().height, 22);

  overlay.setProperty("a", "1");
  overlay.setProperty("b", "2");
  overlay.setPropertiesLocation(3);
  overlay.layout(320, 480);
  EXPECT_EQ(overlay.getFrame().x, 250);
  EXPECT_EQ(overlay.getFrame().y, 436);
  EXPECT_EQ(overlay.getFrame().height, 44);

  overlay.setProperty("c", "3");
  overlay.setProperty("a", "changed");
  overlay.layout(320, 480);
  EXPECT_EQ(overlay.getFrame().height, 66) << "three properties";
  EXPECT_EQ(overlay.getLabelTexts(), (std::vector<std::string>{"a:changed", "b:2", "c:3"}));

  overlay.setPropertiesLocation(9);
  overlay.layout(640, 960);
  EXPECT_EQ(overlay.getFrame().x, 250) << "another corner leaves the box where it is";
  EXPECT_EQ(overlay.getFrame().y, 414);

  overlay.removeProperty("b");
  overlay.removeProperty("none");
  EXPECT_EQ(overlay.getLabelTexts(), (std::vector<std::string>{"a:changed", "c:3"}));
  const Rect icon = overlay.getIconFrame();
  EXPECT_EQ(icon.x, 250 + 50);
  EXPECT_EQ(icon.width, 15);
  EXPECT_TRUE(overlay.contains(Point2D(251, 415)));
  EXPECT_FALSE(overlay.contains(Point2D(249, 415)));
}

}  // namespace
}  // namespace debug
}  // namespace tarvo

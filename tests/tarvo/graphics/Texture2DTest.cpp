// Texture2D and TextureFrame without a GL context: the format table, the
// empty texture, the live textures and the refusals that happen before any
// GL call. Uploads are tested with a real context in Texture2DGLTest.cpp.
#include "tarvo/graphics/Texture2D.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "tarvo/Exception.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace {

using testing::LogCaptureScope;

// The codes are plain int32_t values, so the table can also ask for ones no format has: 0, 12 and
// -1 must all give 0 bits instead of reading outside a table.
TEST(Texture2DTest, BitsPerPixelForEveryFormatCode) {
  struct Row {
    const char* label;
    int32_t format;
    int32_t bits;
  } rows[] = {
      {"not initialised", 0, 0},
      {"RGBA8888", Texture2D::RGBA8888, 32},
      {"BGRA8888 reports 0, not 32", Texture2D::BGRA8888, 0},
      {"RGB888", Texture2D::RGB888, 24},
      {"RGB565", Texture2D::RGB565, 16},
      {"A8", Texture2D::A8, 8},
      {"L8", Texture2D::L8, 8},
      {"AI88", Texture2D::AI88, 16},
      {"RGBA4444", Texture2D::RGBA4444, 16},
      {"RGB5A1", Texture2D::RGB5A1, 16},
      {"PVRTC4", Texture2D::PVRTC4, 4},
      {"PVRTC2", Texture2D::PVRTC2, 2},
      {"past the table", 12, 0},
      {"negative", -1, 0},
  };
  for (const Row& row : rows) {
    // Every row fails at the same line below, so the label is what tells the rows apart in a
    // failure message.
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Texture2D::bitsPerPixelForFormat(row.format), row.bits);
  }
}

TEST(Texture2DTest, NewTextureIsEmptyAndLive) {
  // The live textures are shared by the whole process, so the checks are relative to the count
  // found here, not to a fixed number.
  const size_t before = Texture2D::getLiveTextures().size();
  {
    // This is the only owner, so the end of the block destroys the texture. Being listed as live
    // must not keep it alive, or the count after the block would stay at before + 1.
    const SPTexture2D texture = std::make_shared<Texture2D>();
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelFormat(), 0);
    EXPECT_EQ(texture->getPixelsWide(), 0u);
    EXPECT_EQ(texture->getPixelsHigh(), 0u);
    EXPECT_EQ(texture->getSize().width, 0.0f);
    EXPECT_EQ(texture->getMaxS(), 0.0f);
    EXPECT_TRUE(texture->isAntialiased());
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->getDescription(), "NOT INITIALIZED YET");
    EXPECT_EQ(texture->bitsPerPixelForFormat(), 0);
    EXPECT_EQ(texture->getMemoryBytes(), 0u);

    EXPECT_EQ(Texture2D::getLiveTextures().size(), before + 1);
    EXPECT_EQ(Texture2D::getLiveTextures().count(texture.get()), 1u);
  }
  EXPECT_EQ(Texture2D::getLiveTextures().size(), before) << "a destroyed texture leaves the live textures";
}

TEST(Texture2DTest, DestroyingAnEmptyTextureLogsItsName) {
  LogCaptureScope debug(VREK_LOG_LEVEL_DEBUG);
  // The temporary pointer is the sole owner, so reset() runs the destructor here, while the
  // capture is still open. The 0 in the message is the name of a texture that never got one from
  // GL.
  std::make_shared<Texture2D>().reset();
  EXPECT_EQ(debug.messages(), std::vector<std::string>{"deallocing Texture2D 0."});
}

TEST(Texture2DTest, InitsRefusedBeforeAnyGLCallLeaveTheTextureEmpty) {
  // One texture goes through every refused init, so a field changed by any of them shows in the
  // checks at the end.
  const SPTexture2D texture = std::make_shared<Texture2D>();
  {
    // The capture covers the first init only; what the later ones log is not checked.
    LogCaptureScope debug(VREK_LOG_LEVEL_DEBUG);
    EXPECT_FALSE(texture->initWithImage(SPImage()));
    EXPECT_EQ(debug.messages(), std::vector<std::string>{"Texture2D. Can't create Texture. UIImage is nil"});
  }
  EXPECT_FALSE(texture->initPremultipliedATextureWithImage(SPImage(), 4, 4));
  EXPECT_FALSE(texture->initWithString("text", SPFont(), Color4<float>(1, 1, 1, 1), 0));
  EXPECT_FALSE(texture->initWithData(nullptr, Texture2D::L8, 4, 4, Dimension2D(4, 4)));
  EXPECT_FALSE(texture->initWithData(nullptr, Texture2D::PVRTC4, 4, 4, Dimension2D(4, 4)));

  EXPECT_EQ(texture->getName(), 0u);
  EXPECT_EQ(texture->getPixelFormat(), 0);
  EXPECT_EQ(texture->getDescription(), "NOT INITIALIZED YET");
}

// The flag outlives the test, so it is switched off again at the end. The first check likewise
// needs every test run earlier in the process to have left it off.
TEST(Texture2DTest, NonPowerOfTwoFlagIsProcessWide) {
  EXPECT_FALSE(Texture2D::isNPOTEnabled()) << "off until set";
  Texture2D::setNPOTEnabled(true);
  EXPECT_TRUE(Texture2D::isNPOTEnabled());
  Texture2D::setNPOTEnabled(false);
  EXPECT_FALSE(Texture2D::isNPOTEnabled());
}

TEST(TextureFrameTest, FrameOverAnEmptyTexture) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  TextureFrame frame(texture);
  EXPECT_EQ(frame.getTexture(), texture);
  EXPECT_EQ(frame.getRect().width, 0.0f);
  EXPECT_EQ(frame.getScale(), 1.0f);
  EXPECT_FALSE(frame.isOpaque());
  // An extent worked out as 0 / 0 pixels would be NaN, which equals nothing and would fail here.
  EXPECT_EQ(frame.getMaxS(), 0.0f) << "no pixels, no extent";
  EXPECT_EQ(frame.getMaxT(), 0.0f);
}

TEST(TextureFrameTest, CopySharesTheTextureAndKeepsTheSettings) {
  const SPTexture2D texture = std::make_shared<Texture2D>();
  // Rectangle, scale 2 and opaque all differ from the defaults (scale 1, not opaque), so a copy
  // that dropped a setting cannot pass.
  TextureFrame frame(texture, Rect(1, 2, 3, 4));
  frame.setScale(2);
  frame.setOpaque(true);

  const TextureFrame copy(frame);
  EXPECT_EQ(copy.getTexture().get(), texture.get());
  EXPECT_EQ(copy.getRect().x, 1.0f);
  EXPECT_EQ(copy.getRect().height, 4.0f);
  EXPECT_EQ(copy.getScale(), 2.0f);
  EXPECT_TRUE(copy.isOpaque());

  const SPTexture2D other = std::make_shared<Texture2D>();
  // Only the original is pointed at another texture.
  frame.setTexture(other);
  EXPECT_EQ(copy.getTexture().get(), texture.get()) << "the copy keeps its own reference";
}

TEST(TextureFrameTest, NullTextureIsRefused) {
  // Braces are needed: with parentheses the statement would declare a function named SPTexture2D
  // and construct nothing.
  EXPECT_THROW(TextureFrame{SPTexture2D()}, NullPointerException);
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_THROW((TextureFrame{SPTexture2D(), Rect(0, 0, 1, 1)}), NullPointerException);

  const SPTexture2D texture = std::make_shared<Texture2D>();
  TextureFrame frame(texture);
  // The null check has to come before the assignment, or the frame would already have lost its
  // texture when the exception leaves.
  EXPECT_THROW(frame.setTexture(SPTexture2D()), NullPointerException);
  EXPECT_EQ(frame.getTexture(), texture) << "a refused texture leaves the frame as it was";
}

}  // namespace
}  // namespace tarvo

// The graphics device of a GL context: one per GL context, found again by
// it, shared by the graphics contexts drawing into it; a second GL context
// in the same process gets its own renderer and its own text and gradient
// caches, with nothing watching the application; the record of outside GL
// changes and the external renderer are kept per device.
#include "tarvo/graphics/gles2/Device.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gl/GLTest.h"
#include "linux/TestApplication.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/Exception.h"
#include "tarvo/Font.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/GlyphAtlas.h"
#include "tarvo/graphics/TextRunCache.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using tarvo::testing::GLTest;
typedef GraphicsContext GC;

class FontApplication : public tarvo::testing::TestApplication {
 public:
  void setFontManager(const util::SPFontManager& service) { fontManager = service; }
};

class RecordingDelegate : public GC::ExternalRendererDelegate {
 public:
  void restoreRendererState() override {}
};

// Reads the current device's record of outside GL changes when notified.
class TouchedProbe : public GC::DirtyListener {
 public:
  void restoreGLState() override {}
  void onTextureDirty() override {}
  void onGLStateDirty() override { touchedInside = Device::current().isExternalGLStateTouched(); }
  void onContextReset() override {}

  bool touchedInside = false;
};

class DeviceGLTest : public GLTest {
 protected:
  DeviceGLTest() : GLTest(8, 8) {}

  void SetUp() override {
    GLTest::SetUp();
    application->setFontManager(std::make_shared<util::LinuxFontManager>());
    framework::Application::setInstance(application);
  }

  void TearDown() override {
    framework::Application::setInstance(framework::SPApplication());
    GLTest::TearDown();
  }

  static Gradient redToBlue() {
    Gradient gradient(Point2D(0, 0), Point2D(10, 0));
    gradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
    gradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
    return gradient;
  }

  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
  const SPFont font = std::make_shared<Font>("DejaVu Sans", 0, 20);
};

TEST_F(DeviceGLTest, OneDeviceAGLContextSharedByItsGraphicsContextsAndGoneWithTheLast) {
  EXPECT_EQ(Device::getCurrent(), nullptr);
  EXPECT_THROW(Device::current(), IllegalStateException);
  std::shared_ptr<Device> device = Device::forGLContext(context);
  EXPECT_EQ(Device::forGLContext(context), device);
  EXPECT_EQ(Device::getCurrent(), device.get()) << "found and made current";

  auto first = std::make_shared<GraphicsContextGLES2>(context);
  auto second = std::make_shared<GraphicsContextGLES2>(context);
  EXPECT_EQ(&first->getRenderer(), &device->getRenderer());
  EXPECT_EQ(&second->getRenderer(), &device->getRenderer());
  EXPECT_EQ(&device->getRenderer().getDevice(), device.get());

  const Device* made = device.get();
  device.reset();
  first.reset();
  EXPECT_EQ(Device::getCurrent(), made) << "the second context still holds it";
  second.reset();
  EXPECT_EQ(Device::getCurrent(), nullptr) << "gone with the last holder";
  EXPECT_EQ(TextTextureCache::getTextFrame("Hi", font, 0), nullptr) << "without a device nothing is cached";
  EXPECT_EQ(GradientTextureCache::getGradientTexture(redToBlue()), nullptr);
  EXPECT_EQ(TextTextureCache::getSize(), 0u);
}

// Two GL contexts in one process: each has its device, with its own
// renderer, limits and caches; drawing in the second renders its own text
// and gradient textures (names of the second context) and leaves the first
// context's caches as they were. Nothing asks the application which GL
// context is current.
TEST_F(DeviceGLTest, ASecondGLContextGetsItsOwnCaches) {
  std::shared_ptr<Device> first = Device::forGLContext(context);
  SPTextureFrame firstRun = TextTextureCache::getTextFrame("run", font, 0);
  SPTexture2D firstGradient = GradientTextureCache::getGradientTexture(redToBlue());
  ASSERT_TRUE(firstRun && firstGradient);
  const GLuint firstRunName = firstRun->getTexture()->getName();
  ASSERT_NE(firstRunName, 0u);

  // Made current on the thread by its creation.
  util::SPLinuxGLContext other = util::LinuxGLContext::newHeadless(8, 8);
  auto drawing = std::make_shared<GraphicsContextGLES2>(other);
  Device& second = drawing->getRenderer().getDevice();
  EXPECT_NE(&second, first.get());
  EXPECT_EQ(Device::getCurrent(), &second);
  EXPECT_NE(&second.getRenderer(), &first->getRenderer());
  EXPECT_NE(&second.getExtensions(), &first->getExtensions());
  EXPECT_EQ(second.getExtensions().getMaxTextureSize(), first->getExtensions().getMaxTextureSize());
  EXPECT_EQ(second.getTextCache().getSize(), 0u) << "the second context starts with empty caches";
  EXPECT_EQ(second.getGradientCache().getSize(), 0u);

  SPTextureFrame secondRun = TextTextureCache::getTextFrame("run", font, 0);
  SPTexture2D secondGradient = GradientTextureCache::getGradientTexture(redToBlue());
  ASSERT_TRUE(secondRun && secondGradient);
  EXPECT_NE(secondRun, firstRun) << "rendered again for the second context";
  EXPECT_NE(secondGradient, firstGradient);
  EXPECT_TRUE(glIsTexture(secondRun->getTexture()->getName()));
  EXPECT_TRUE(glIsTexture(secondGradient->getName()));
  EXPECT_EQ(second.getTextCache().getSize(), 1u);
  EXPECT_EQ(first->getTextCache().getSize(), 1u) << "the first context's cache is kept";
  EXPECT_TRUE(first->getTextCache().isCached(TextTextureCache::makeKey(0, "run", *font)));
  EXPECT_EQ(first->getGradientCache().getSize(), 1u);
  EXPECT_EQ(firstRun->getTexture()->getName(), firstRunName);

  // The second context's objects go while it is current.
  secondRun.reset();
  secondGradient.reset();
  drawing.reset();
  other.reset();
  // Back on the first context: its device is found again and its textures
  // are still its textures; they go while it is current.
  context->runInContext([&] {
    EXPECT_EQ(Device::forGLContext(context), first);
    EXPECT_EQ(TextTextureCache::getTextFrame("run", font, 0), firstRun);
    EXPECT_TRUE(glIsTexture(firstRunName));
    firstRun.reset();
    firstGradient.reset();
    first.reset();
  });
}

// Which program is current is state of each GL context. Both devices build
// their vertex-colour program first, so its names coincide: the program a
// draw makes current in the first context must not make the second context
// skip its own glUseProgram for the same name, or the second draws with the
// program it had before (here the solid-colour one, whose blue would show).
TEST_F(DeviceGLTest, EachGLContextKeepsItsOwnCurrentProgram) {
  const GC::InitializationOptions options;
  auto firstCanvas = std::make_shared<GraphicsContextGLES2>(context);
  firstCanvas->initRenderToScreen(8, 8, GC::DEFAULT_FRAMEBUFFER, options);
  firstCanvas->flush();
  util::SPLinuxGLContext other = util::LinuxGLContext::newHeadless(8, 8);
  auto secondCanvas = std::make_shared<GraphicsContextGLES2>(other);
  secondCanvas->initRenderToScreen(8, 8, GC::DEFAULT_FRAMEBUFFER, options);
  BatchRenderer& first = firstCanvas->getRenderer();
  BatchRenderer& second = secondCanvas->getRenderer();
  ASSERT_NE(&first, &second);

  const Point2D corners[4] = {Point2D(0, 0), Point2D(8, 0), Point2D(8, 8), Point2D(0, 8)};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t blue = 0xFFFF0000u;
  const uint32_t green = 0xFF00FF00u;
  const ColoredTriangleVertex greenCorners[4] = {
      {corners[0], green}, {corners[1], green}, {corners[2], green}, {corners[3], green}};
  // A program is built on its first use: each renderer builds its
  // vertex-colour program first, in its own context.
  context->runInContext([&] { first.drawColoredTriangles(greenCorners, indices, 6); });
  second.drawColoredTriangles(greenCorners, indices, 6);
  ASSERT_NE(nullptr, first.getProgram(PROGRAM_VERTEX_COLOR));
  ASSERT_NE(nullptr, second.getProgram(PROGRAM_VERTEX_COLOR));
  ASSERT_EQ(first.getProgram(PROGRAM_VERTEX_COLOR)->getName(), second.getProgram(PROGRAM_VERTEX_COLOR)->getName());

  // Each canvas draws once, which gives its renderer the screen's
  // projection.
  firstCanvas->fillRect(0, 0, 1, 1);
  firstCanvas->flush();
  secondCanvas->fillRect(0, 0, 1, 1);
  secondCanvas->flush();
  // The second context's screen.
  auto secondScreen = [&other] {
    tarvo::testing::Pixels pixels;
    pixels.width = 8;
    pixels.height = 8;
    pixels.rgba = other->readPixels();
    return pixels;
  };
  second.drawSolidTriangles(corners, indices, 6, &blue);
  EXPECT_TRUE(regionIs(secondScreen(), 0, 0, 8, 8, tarvo::testing::RGBA(0, 0, 255, 255)));

  context->runInContext([&] { first.drawColoredTriangles(greenCorners, indices, 6); });
  second.drawColoredTriangles(greenCorners, indices, 6);
  EXPECT_TRUE(regionIs(secondScreen(), 0, 0, 8, 8, tarvo::testing::RGBA(0, 255, 0, 255)));
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), second.getProgram(PROGRAM_VERTEX_COLOR)->getName());

  secondCanvas.reset();
  other.reset();
  context->runInContext([&] { firstCanvas.reset(); });
}

// Each GL context draws glyphs from a glyph atlas of its own: a string
// drawn glyph by glyph in the first context is drawn glyph by glyph again
// in the second (not found as drawn before), from pages that are textures
// of the second context, with the same pixels; the first context's atlas
// is left as it was.
TEST_F(DeviceGLTest, EachGLContextDrawsGlyphsFromItsOwnAtlas) {
  const GC::InitializationOptions options;
  const int32_t width = 64;
  const int32_t height = 32;
  auto screenOf = [&](const util::SPLinuxGLContext& glContext) {
    tarvo::testing::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba = glContext->readPixels();
    return pixels;
  };
  auto drawText = [&](GraphicsContextGLES2& canvas) {
    canvas.setFont(font);
    canvas.setFillColor(Color4<uint8_t>(255, 255, 255, 255));
    canvas.fillText("Hi 42", 3.4f, 22.7f);
    canvas.flush();
  };
  util::SPLinuxGLContext one = util::LinuxGLContext::newHeadless(width, height);
  auto firstCanvas = std::make_shared<GraphicsContextGLES2>(one);
  firstCanvas->initRenderToScreen(width, height, GC::DEFAULT_FRAMEBUFFER, options);
  drawText(*firstCanvas);
  const GlyphAtlas& firstAtlas = firstCanvas->getRenderer().getDevice().getTextCache().getGlyphAtlas();
  const size_t firstGlyphs = firstAtlas.size();
  ASSERT_GT(firstGlyphs, 0u);
  const tarvo::testing::Pixels firstScreen = screenOf(one);

  util::SPLinuxGLContext other = util::LinuxGLContext::newHeadless(width, height);
  auto secondCanvas = std::make_shared<GraphicsContextGLES2>(other);
  secondCanvas->initRenderToScreen(width, height, GC::DEFAULT_FRAMEBUFFER, options);
  TextRunCache& secondRuns = secondCanvas->getRenderer().getDevice().getTextCache();
  ASSERT_NE(&secondRuns, &firstCanvas->getRenderer().getDevice().getTextCache());
  drawText(*secondCanvas);
  EXPECT_EQ(secondRuns.getGlyphAtlas().size(), firstGlyphs) << "the same glyphs, kept again";
  EXPECT_FALSE(secondRuns.isCached(TextTextureCache::makeKey(0, "Hi 42", *font))) << "not found as drawn before";
  EXPECT_EQ(firstAtlas.size(), firstGlyphs);
  const tarvo::testing::Pixels secondScreen = screenOf(other);
  int ink = 0;
  int differing = 0;
  for (size_t i = 0; i < firstScreen.rgba.size(); ++i) {
    if (i % 4 == 3 && secondScreen.rgba[i] > 128) ++ink;
    if (firstScreen.rgba[i] != secondScreen.rgba[i]) ++differing;
  }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(differing, 0);

  secondCanvas.reset();
  other.reset();
  one->runInContext([&] { firstCanvas.reset(); });
  one.reset();
  context->runInContext([] {});
}

// Retained geometry's GL buffers go back to the renderer of the GL context
// that made them, whichever renderer was made last.
TEST_F(DeviceGLTest, RetainedBuffersGoBackToTheRendererThatMadeThem) {
  auto firstCanvas = std::make_shared<GraphicsContextGLES2>(context);
  firstCanvas->initRenderToScreen(8, 8, GC::DEFAULT_FRAMEBUFFER, GC::InitializationOptions());
  BatchRenderer& first = firstCanvas->getRenderer();
  std::unique_ptr<path::TessellationData> tessellation(new path::TessellationData());
  const uint32_t green = 0xFF00FF00u;
  tessellation->beginCoat();
  const uint16_t a = tessellation->addVertex(0, 0, &green);
  const uint16_t b = tessellation->addVertex(8, 0, &green);
  const uint16_t c = tessellation->addVertex(0, 8, &green);
  tessellation->addTriangle(a, b, c);
  first.drawGeometry(*tessellation, nullptr);
  const GLuint names[2] = {tessellation->vertexBuffer, tessellation->indexBuffer};
  ASSERT_TRUE(glIsBuffer(names[0]) && glIsBuffer(names[1]));

  util::SPLinuxGLContext other = util::LinuxGLContext::newHeadless(8, 8);
  auto secondCanvas = std::make_shared<GraphicsContextGLES2>(other);
  BatchRenderer& second = secondCanvas->getRenderer();
  context->runInContext([&] { tessellation.reset(); });
  EXPECT_EQ(second.getPendingBufferDeletionCount(), 0u);
  EXPECT_EQ(first.getPendingBufferDeletionCount(), 2u);
  context->runInContext([&] {
    first.flush();
    EXPECT_FALSE(glIsBuffer(names[0]));
    EXPECT_FALSE(glIsBuffer(names[1]));
  });

  secondCanvas.reset();
  other.reset();
  context->runInContext([&] { firstCanvas.reset(); });
}

TEST_F(DeviceGLTest, GLStateDirtMarksEveryDeviceTouchedBeforeTheListenersRun) {
  const std::shared_ptr<Device> device = Device::forGLContext(context);
  EXPECT_TRUE(device->isExternalGLStateTouched()) << "a new device knows nothing of the GL state";
  TouchedProbe probe;
  GC::addDirtyListener(&probe);
  device->setExternalGLStateTouched(false);
  GC::notifyGLStateDirty();
  EXPECT_TRUE(probe.touchedInside);
  EXPECT_TRUE(GC::isExternalGLStateTouched());
  device->setExternalGLStateTouched(false);
  GC::notifyTextureDirty();
  GC::notifyContextReset();
  EXPECT_FALSE(device->isExternalGLStateTouched()) << "only the GL state notification sets it";
  GC::removeDirtyListener(&probe);
}

TEST_F(DeviceGLTest, TheExternalRendererIsTheCurrentDevicesAndLeavesWithItsEnd) {
  const std::shared_ptr<Device> device = Device::forGLContext(context);
  ASSERT_EQ(GC::getExternalRendererDelegate(), nullptr);
  RecordingDelegate kept;
  {
    RecordingDelegate gone;
    GC::setExternalRendererDelegate(&gone);
    EXPECT_EQ(device->getExternalRenderer(), &gone);
  }
  EXPECT_EQ(GC::getExternalRendererDelegate(), nullptr);
  GC::setExternalRendererDelegate(&kept);
  { RecordingDelegate other; }
  EXPECT_EQ(GC::getExternalRendererDelegate(), &kept) << "another delegate's end leaves it";
  GC::setExternalRendererDelegate(nullptr);
}

// The renderer paces its draws as the device's GL context says; a device
// without a GL context service keeps the portable settings.
TEST_F(DeviceGLTest, TheRendererTakesItsGLContextsDriverSettings) {
  const util::GLDriverSettings linux = context->getDriverSettings();
  ASSERT_NE(linux.quadRunIndices, util::GLDriverSettings().quadRunIndices);
  {
    std::shared_ptr<Device> device = Device::forGLContext(context);
    EXPECT_EQ(device->getRenderer().getDriverSettings().quadRunIndices, linux.quadRunIndices);
    EXPECT_EQ(device->getRenderer().getDriverSettings().flushInterval, linux.flushInterval);
  }
  std::shared_ptr<Device> unnamed = Device::forGLContext(util::SPGLContext());
  EXPECT_EQ(unnamed->getRenderer().getDriverSettings().quadRunIndices, 0u);
  EXPECT_EQ(unnamed->getRenderer().getDriverSettings().flushInterval, util::GLDriverSettings().flushInterval);
}

// The engine asks nothing of the application: with none registered, a
// graphics context made for the GL context its owner passes draws, and so
// does its device's renderer. Only the no-argument factory, a wrapper onto
// the host's GL context, has nothing to make a context for.
TEST_F(DeviceGLTest, DrawsWithNoApplication) {
  framework::Application::setInstance(framework::SPApplication());
  EXPECT_THROW(GC::createGraphicsContext(), IllegalStateException);

  auto canvas = std::dynamic_pointer_cast<GraphicsContextGLES2>(GC::createGraphicsContext(context));
  ASSERT_TRUE(canvas);
  canvas->initRenderToScreen(8, 8, GC::DEFAULT_FRAMEBUFFER, GC::InitializationOptions());
  canvas->setFillColor(Color4<uint8_t>(255, 0, 0, 255));
  canvas->fillRect(0, 0, 4, 8);
  canvas->flush();
  // The right half through the renderer alone.
  BatchRenderer& renderer = canvas->getRenderer();
  const uint32_t green = 0xFF00FF00u;
  const ColoredTriangleVertex vertices[4] = {
      {Point2D(4, 0), green}, {Point2D(8, 0), green}, {Point2D(8, 8), green}, {Point2D(4, 8), green}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  renderer.addColoredTriangles(vertices, 4, indices, 6, 4);
  renderer.flush();

  EXPECT_TRUE(regionIs(0, 0, 4, 8, tarvo::testing::RGBA(255, 0, 0, 255)));
  EXPECT_TRUE(regionIs(4, 0, 4, 8, tarvo::testing::RGBA(0, 255, 0, 255)));
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

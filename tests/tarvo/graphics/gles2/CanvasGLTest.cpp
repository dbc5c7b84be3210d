/*
 * Gives each test a canvas of known size, small drawing helpers and a way to compare the pixels
 * they leave. SetUp builds upward from the GL context through the registered application to the
 * canvas, and TearDown goes back down, ending with the base fixture. The fill, stroke and clip
 * helpers change state on the one shared canvas, so their effect lasts into later drawing. They
 * and the pixel readers need that canvas, which stays null under CanvasSetup::NONE; the frame
 * makers need only the GL context.
 */
#include "graphics/gles2/CanvasGLTest.h"

#include "linux/util/LinuxFontManager.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

CanvasGLTest::CanvasGLTest(int32_t width, int32_t height, CanvasSetup setup)
    : GLTest(width, height), setup(setup) {}

void CanvasGLTest::SetUp() {
  GLTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so this one has to stop by
  // itself.
  if (HasFatalFailure()) return;
  application = std::make_shared<CanvasApplication>();
  application->setGLContext(context);
  if (setup == CanvasSetup::CANVAS_WITH_FONTS) application->setFontManager(std::make_shared<util::LinuxFontManager>());
  framework::Application::setInstance(application);
  if (setup == CanvasSetup::NONE) return;
  canvas = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
  // The cast yields null if the factory makes another kind of context; the assertion leaves before
  // canvas is dereferenced.
  ASSERT_NE(canvas, nullptr);
  GraphicsContext::InitializationOptions options;
  options.antialias = 0;
  options.multisampling = 0;
  options.supersampling = 1.0f;
  canvas->initRenderToTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), options);
}

void CanvasGLTest::TearDown() {
  canvas.reset();
  GradientTextureCache::clear();
  TextTextureCache::clearTextCache();
  framework::Application::setInstance(nullptr);
  GLTest::TearDown();
}

Pixels CanvasGLTest::read() {
  SPImageData data =
      canvas->getImageData(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false, nullptr);
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  // Four bytes per pixel, so 32 x 32 copies 4096 bytes; the copy outlives data.
  pixels.rgba.assign(data->getData(), data->getData() + static_cast<size_t>(width) * height * 4);
  return pixels;
}

void CanvasGLTest::expectProbes(const std::vector<ColorProbe>& probes, int tolerance) {
  const Pixels pixels = read();
  for (const ColorProbe& probe : probes) {
    SCOPED_TRACE(probe.label);
    EXPECT_TRUE(pixelIs(pixels, probe.x, probe.y, probe.expected, tolerance));
  }
}

void CanvasGLTest::setFill(const RGBA& color) { setFill(Color4<uint8_t>(color.r, color.g, color.b, color.a)); }

void CanvasGLTest::setFill(const Color4<uint8_t>& color) {
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
  canvas->setFillColor(color);
}

void CanvasGLTest::setStroke(const RGBA& color) {
  canvas->setStrokeStyleType(GraphicsContext::FILL_STYLE_COLOR);
  canvas->setStrokeColor(Color4<uint8_t>(color.r, color.g, color.b, color.a));
}

void CanvasGLTest::clipToRect(float x, float y, float w, float h) {
  // Starting a new path keeps shapes the test added earlier out of the clip.
  canvas->beginPath();
  canvas->rect(x, y, w, h);
  canvas->clip();
}

SPTextureFrame CanvasGLTest::makeFrame(int32_t width, int32_t height,
                                       const std::function<RGBA(int32_t, int32_t)>& texel) {
  std::vector<uint8_t> texels;
  // Texel (u, v) lands at byte (v * width + u) * 4: at width 16, (2, 1) starts at 72.
  for (int32_t v = 0; v < height; ++v) {
    for (int32_t u = 0; u < width; ++u) {
      const RGBA color = texel(u, v);
      texels.insert(texels.end(), {color.r, color.g, color.b, color.a});
    }
  }
  SPTexture2D texture = std::make_shared<Texture2D>();
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(texture->initWithData(texels.data(), Texture2D::RGBA8888, static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height),
                                    Dimension2D(static_cast<float>(width), static_cast<float>(height))));
  texture->setAliasTexParameters();
  GraphicsContext::notifyTextureDirty();
  return std::make_shared<TextureFrame>(texture);
}

SPTextureFrame CanvasGLTest::solidFrame(const RGBA& color, uint32_t size) {
  const int32_t side = static_cast<int32_t>(size);
  // Capturing by reference works because makeFrame calls texel only before it returns.
  SPTextureFrame frame = makeFrame(side, side, [&color](int32_t, int32_t) { return color; });
  frame->setOpaque(color.a == 255);
  return frame;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

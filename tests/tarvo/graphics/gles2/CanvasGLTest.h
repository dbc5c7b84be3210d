// GoogleTest fixture for tests that draw with the OpenGL ES 2 graphics
// context and check the pixels it leaves.
//
// SetUp makes the GL test's headless context, registers an application
// whose GL context service is that context, and (unless the test asks for
// none) creates a GraphicsContextGLES2 through the factory that renders to
// a texture of the fixture's size without antialiasing, multisampling or
// supersampling, so that every pixel is exact. read() takes it back with
// getImageData, top row first. TearDown drops the canvas, clears the text and
// gradient texture caches (their textures belong to this test's GL context)
// and unregisters the application. A derived fixture that overrides SetUp
// calls this one first and stops when it failed fatally.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

// The pixel types every canvas test speaks in.
using tarvo::testing::Pixels;
using tarvo::testing::RGBA;

// An application that only holds the services a canvas reaches: the GL
// context and, for text, a font manager.
class CanvasApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  void setGLContext(const util::SPGLContext& context) { glContext = context; }
  void setFontManager(const util::SPFontManager& manager) { fontManager = manager; }
};

const RGBA CLEAR(0, 0, 0, 0);
const RGBA RED(255, 0, 0, 255);
const RGBA GREEN(0, 255, 0, 255);
const RGBA BLUE(0, 0, 255, 255);
const RGBA WHITE(255, 255, 255, 255);

// A point of the canvas and the colour expected there.
struct ColorProbe {
  const char* label;
  int32_t x;
  int32_t y;
  RGBA expected;
};

class CanvasGLTest : public tarvo::testing::GLTest {
 protected:
  // What SetUp prepares besides the screen and the registered application.
  enum class CanvasSetup {
    // No canvas: the test makes its own graphics contexts.
    NONE,
    // A canvas of the fixture's size.
    CANVAS,
    // The Linux font manager in the application, then the canvas.
    CANVAS_WITH_FONTS,
  };

  // The screen and the canvas are width x height.
  CanvasGLTest(int32_t width, int32_t height, CanvasSetup setup = CanvasSetup::CANVAS);

  void SetUp() override;
  void TearDown() override;

  // The whole canvas as it is now.
  Pixels read();
  // Reads the canvas once and checks every probe, each channel within
  // tolerance; a failure names the probe.
  void expectProbes(const std::vector<ColorProbe>& probes, int tolerance = 0);

  // A solid fill or stroke colour, given as stored (8-bit channels).
  void setFill(const RGBA& color);
  void setFill(const Color4<uint8_t>& color);
  void setStroke(const RGBA& color);

  // Intersects the clip with the rectangle, through the current path.
  void clipToRect(float x, float y, float w, float h);

  // A frame of width x height texels given by texel(u, v), row 0 first,
  // sampled without filtering; the GL texture binding is marked dirty.
  SPTextureFrame makeFrame(int32_t width, int32_t height,
                           const std::function<RGBA(int32_t, int32_t)>& texel);
  // A frame of size x size texels of one colour, marked opaque only when
  // the colour is.
  SPTextureFrame solidFrame(const RGBA& color, uint32_t size);

  std::shared_ptr<CanvasApplication> application;
  std::shared_ptr<GraphicsContextGLES2> canvas;

 private:
  const CanvasSetup setup;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

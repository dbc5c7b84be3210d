// Every composite operation of the canvas, checked pixel by pixel against
// the compositing formula: a translucent destination rectangle, an
// overlapping translucent source (a filled rectangle, a filled path, an
// image), once without a clip and once with a clip rectangle that cuts the
// overlap. Expected colours are computed here from the operators'
// coefficients on premultiplied colours; GL rounds each blended channel to
// 8 bits, so a channel may differ by up to TOLERANCE. Also: the clip kept
// through the stencil passes and through clearDepthAndStencil, and shapes
// whose coats overlap themselves blending each pixel once per coat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/path/Path.h"
#include "tarvo/path/Shape.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

typedef GraphicsContext::BlendMode BlendMode;

const int TOLERANCE = 2;


// Premultiplied colours as the canvas stores them: rgba(0, 0, 255, 128)
// and rgba(255, 0, 0, 192).
const RGBA DESTINATION(0, 0, 128, 128);
const RGBA SOURCE(192, 0, 0, 192);

// The red sources of the formula test: the colour's alpha, the global
// alpha, and the premultiplied colour they make. An opaque source is drawn
// without blending where that gives the same pixels (source-over), so it
// is checked against every operation as the translucent ones are.
struct SourceColor {
  const char* label;
  uint8_t alpha;
  float globalAlpha;
  RGBA premultiplied;
};

const SourceColor SOURCE_COLORS[] = {
    {"translucent", 192, 1.0f, SOURCE},
    {"opaque", 255, 1.0f, RGBA(255, 0, 0, 255)},
    {"opaque at a global alpha of 0.75", 255, 0.75f, RGBA(191, 0, 0, 191)},
};

struct Region {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;

  bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

const Region DESTINATION_RECT{4, 4, 16, 16};
const Region SOURCE_RECT{12, 12, 16, 16};
// Cuts the overlap (x 12 to 19) in two.
const Region CLIP_RECT{0, 0, 16, 32};

struct Probe {
  const char* label;
  int32_t x;
  int32_t y;
};

// One pixel of each region, inside the clip rectangle and outside it.
const Probe PROBES[] = {
    {"destination only, inside the clip", 6, 6},   {"destination only, outside the clip", 18, 6},
    {"overlap, inside the clip", 14, 14},          {"overlap, outside the clip", 18, 14},
    {"source only, inside the clip", 14, 24},      {"source only, outside the clip", 24, 24},
    {"neither, inside the clip", 2, 28},           {"neither, outside the clip", 28, 2},
};

// The result of compositing the premultiplied source s over the
// destination d with the operation: Fa x s + Fb x d per channel, clamped.
// An absent source or destination is transparent black.
RGBA composite(BlendMode mode, const RGBA& source, const RGBA& destination) {
  const double as = source.a / 255.0;
  const double ad = destination.a / 255.0;
  double fa = 1;
  double fb = 1 - as;
  switch (mode) {
    case GraphicsContext::BLEND_SOURCE_OVER:
      break;
    case GraphicsContext::BLEND_SOURCE_IN:
      fa = ad, fb = 0;
      break;
    case GraphicsContext::BLEND_SOURCE_OUT:
      fa = 1 - ad, fb = 0;
      break;
    case GraphicsContext::BLEND_SOURCE_ATOP:
      fa = ad, fb = 1 - as;
      break;
    case GraphicsContext::BLEND_DESTINATION_OVER:
      fa = 1 - ad, fb = 1;
      break;
    case GraphicsContext::BLEND_DESTINATION_IN:
      fa = 0, fb = as;
      break;
    case GraphicsContext::BLEND_DESTINATION_OUT:
      fa = 0, fb = 1 - as;
      break;
    case GraphicsContext::BLEND_DESTINATION_ATOP:
      fa = 1 - ad, fb = as;
      break;
    case GraphicsContext::BLEND_LIGHTER:
      fa = 1, fb = 1;
      break;
    case GraphicsContext::BLEND_COPY:
      fa = 1, fb = 0;
      break;
    case GraphicsContext::BLEND_XOR:
      fa = 1 - ad, fb = 1 - as;
      break;
    case GraphicsContext::BLEND_DARKER:
      break;
    default:
      ADD_FAILURE() << "no formula for the operation " << static_cast<int>(mode);
  }
  const uint8_t s[4] = {source.r, source.g, source.b, source.a};
  const uint8_t d[4] = {destination.r, destination.g, destination.b, destination.a};
  uint8_t out[4];
  for (int channel = 0; channel < 4; ++channel) {
    const double sc = s[channel] / 255.0;
    const double dc = d[channel] / 255.0;
    // "darker" is no Porter-Duff operator: the source times the destination
    // plus what source-over keeps of the destination.
    if (mode == GraphicsContext::BLEND_DARKER) fa = dc;
    const double value = fa * sc + fb * dc;
    out[channel] = static_cast<uint8_t>(std::lround(std::min(1.0, value) * 255));
  }
  return RGBA(out[0], out[1], out[2], out[3]);
}

struct Operation {
  const char* keyword;
  BlendMode mode;
};

const Operation OPERATIONS[] = {
    {"source-over", GraphicsContext::BLEND_SOURCE_OVER},
    {"source-in", GraphicsContext::BLEND_SOURCE_IN},
    {"source-out", GraphicsContext::BLEND_SOURCE_OUT},
    {"source-atop", GraphicsContext::BLEND_SOURCE_ATOP},
    {"destination-over", GraphicsContext::BLEND_DESTINATION_OVER},
    {"destination-in", GraphicsContext::BLEND_DESTINATION_IN},
    {"destination-out", GraphicsContext::BLEND_DESTINATION_OUT},
    {"destination-atop", GraphicsContext::BLEND_DESTINATION_ATOP},
    {"lighter", GraphicsContext::BLEND_LIGHTER},
    {"copy", GraphicsContext::BLEND_COPY},
    {"xor", GraphicsContext::BLEND_XOR},
    {"darker", GraphicsContext::BLEND_DARKER},
};

// The operations that also clear the part of the clip region the source
// does not cover, drawn with stencil passes.
const Operation UNBOUNDED_OPERATIONS[] = {
    {"copy", GraphicsContext::BLEND_COPY},
    {"source-in", GraphicsContext::BLEND_SOURCE_IN},
    {"source-out", GraphicsContext::BLEND_SOURCE_OUT},
    {"destination-in", GraphicsContext::BLEND_DESTINATION_IN},
    {"destination-atop", GraphicsContext::BLEND_DESTINATION_ATOP},
};

enum class SourceKind { FILL_RECT, FILL_PATH, IMAGE };

struct Source {
  const char* label;
  SourceKind kind;
};

const Source SOURCES[] = {
    {"fillRect", SourceKind::FILL_RECT},
    {"fill of a path", SourceKind::FILL_PATH},
    {"drawImage", SourceKind::IMAGE},
};

// A 32 x 32 canvas texture, read back with getImageData, top row first.
class CompositeOperationsGLTest : public CanvasGLTest {
 protected:
  CompositeOperationsGLTest() : CanvasGLTest(32, 32) {}

  void clipTo(const Region& region) {
    clipToRect(static_cast<float>(region.x), static_cast<float>(region.y), static_cast<float>(region.width),
               static_cast<float>(region.height));
  }

  // Draws the source of the given kind over region with the current
  // composite operation.
  void drawSource(SourceKind kind, const Region& region) {
    const float x = static_cast<float>(region.x);
    const float y = static_cast<float>(region.y);
    const float w = static_cast<float>(region.width);
    const float h = static_cast<float>(region.height);
    switch (kind) {
      case SourceKind::FILL_RECT:
        setFill(Color4<uint8_t>(255, 0, 0, sourceAlpha));
        canvas->fillRect(x, y, w, h);
        break;
      case SourceKind::FILL_PATH:
        setFill(Color4<uint8_t>(255, 0, 0, sourceAlpha));
        canvas->beginPath();
        canvas->rect(x, y, w, h);
        canvas->fill();
        break;
      case SourceKind::IMAGE:
        canvas->drawImage(frame, x, y, w, h);
        break;
    }
  }

  SPTextureFrame frame;
  // The alpha of the filled sources' colour.
  uint8_t sourceAlpha = 192;
};

TEST_F(CompositeOperationsGLTest, EveryOperationFollowsItsFormulaWithAndWithoutAClip) {
  for (const SourceColor& color : SOURCE_COLORS) {
    sourceAlpha = color.alpha;
    frame = solidFrame(RGBA(color.alpha, 0, 0, color.alpha), 16);
    for (const Operation& operation : OPERATIONS) {
      for (const Source& source : SOURCES) {
        for (const bool clipped : {false, true}) {
          SCOPED_TRACE(std::string(color.label) + ", " + operation.keyword + ", " + source.label +
                       (clipped ? ", clipped" : ", no clip"));
          canvas->clear(Color4<float>(0, 0, 0, 0));
          setFill(Color4<uint8_t>(0, 0, 255, 128));
          canvas->fillRect(4, 4, 16, 16);
          canvas->save();
          if (clipped) clipTo(CLIP_RECT);
          canvas->setGlobalCompositeOperation(operation.mode);
          canvas->setGlobalAlpha(color.globalAlpha);
          drawSource(source.kind, SOURCE_RECT);
          canvas->restore();

          const Pixels pixels = read();
          for (const Probe& probe : PROBES) {
            SCOPED_TRACE(probe.label);
            const RGBA destination = DESTINATION_RECT.contains(probe.x, probe.y) ? DESTINATION : CLEAR;
            const RGBA sourceColor = SOURCE_RECT.contains(probe.x, probe.y) ? color.premultiplied : CLEAR;
            const bool drawnHere = !clipped || CLIP_RECT.contains(probe.x, probe.y);
            const RGBA expected = drawnHere ? composite(operation.mode, sourceColor, destination) : destination;
            EXPECT_TRUE(pixelIs(pixels, probe.x, probe.y, expected, TOLERANCE));
          }
        }
      }
    }
  }
}

// After an operation drawn with stencil passes, the clip still holds for
// what is drawn next in the same state.
TEST_F(CompositeOperationsGLTest, StencilOperationsKeepTheClipForLaterDrawing) {
  frame = solidFrame(SOURCE, 8);
  const Source sources[] = {{"fillRect", SourceKind::FILL_RECT}, {"drawImage", SourceKind::IMAGE}};
  for (const Operation& operation : UNBOUNDED_OPERATIONS) {
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(operation.keyword) + ", " + source.label);
      canvas->clear(Color4<float>(0, 0, 0, 0));
      setFill(Color4<uint8_t>(0, 0, 255, 255));
      canvas->fillRect(0, 0, 32, 32);
      canvas->save();
      clipTo(CLIP_RECT);
      canvas->setGlobalCompositeOperation(operation.mode);
      drawSource(source.kind, Region{4, 4, 8, 8});
      canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
      setFill(Color4<uint8_t>(0, 255, 0, 128));
      canvas->fillRect(0, 0, 32, 32);
      canvas->restore();

      const Pixels pixels = read();
      const RGBA halfGreen(0, 128, 0, 128);
      // Inside the clip and outside the source the operation cleared.
      EXPECT_TRUE(pixelIs(pixels, 8, 24, halfGreen, TOLERANCE)) << "inside the clip";
      EXPECT_TRUE(regionIs(pixels, 16, 0, 16, 32, RGBA(0, 0, 255, 255))) << "outside the clip";
    }
  }
}

// A shape of two translucent strokes: a blue one that turns a corner (its
// two pieces cover each other inside the turn) and a green one that crosses
// it. Each coat blends each pixel once, so the turn looks like the rest of
// the blue line; the green coat still blends over the blue one.
TEST_F(CompositeOperationsGLTest, FillShapeBlendsEachOverlappingCoatOncePerPixel) {
  auto corner = std::make_shared<path::Path>();
  corner->moveTo(2, 8);
  corner->lineTo(16, 8);
  corner->lineTo(16, 30);
  corner->strokeStyle = "rgba(0, 0, 255, 0.5)";
  corner->lineWidth = "4";
  auto crossing = std::make_shared<path::Path>();
  crossing->moveTo(4, 20);
  crossing->lineTo(30, 20);
  crossing->strokeStyle = "rgba(0, 255, 0, 0.5)";
  crossing->lineWidth = "4";
  auto shape = std::make_shared<path::Shape>();
  shape->addPath(corner);
  shape->addPath(crossing);

  struct Row {
    const char* label;
    bool clipped;
  };
  for (const Row& row : {Row{"no clip", false}, Row{"inside a clip", true}}) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    if (row.clipped) clipTo(Region{0, 0, 24, 32});
    canvas->fillShape(shape);
    canvas->restore();

    const Pixels pixels = read();
    const RGBA blue = pixels.at(8, 8);
    const RGBA green = pixels.at(21, 20);
    EXPECT_TRUE(blue.near(RGBA(0, 0, 128, 128), 1)) << blue;
    EXPECT_TRUE(green.near(RGBA(0, 128, 0, 128), 1)) << green;
    EXPECT_TRUE(pixelIs(pixels, 15, 9, blue, 1)) << "inside the turn, where the pieces overlap";
    EXPECT_TRUE(pixelIs(pixels, 16, 14, blue, 1)) << "the other arm";
    EXPECT_TRUE(pixelIs(pixels, 16, 20, composite(GraphicsContext::BLEND_SOURCE_OVER, green, blue), TOLERANCE))
        << "green over blue";
    EXPECT_TRUE(pixelIs(pixels, 8, 24, CLEAR));
    EXPECT_TRUE(pixelIs(pixels, 28, 20, row.clipped ? CLEAR : green, 1)) << "right of x = 24";
  }
}

// clearDepthAndStencil clears the stencil, which holds the clip: drawing
// after it must still be clipped, by the current state's clip and by the
// clips of saved states.
TEST_F(CompositeOperationsGLTest, ClearDepthAndStencilKeepsTheClip) {
  enum class ClipAt { NONE, CURRENT_STATE, SAVED_STATE };
  struct Row {
    const char* label;
    ClipAt clip;
  };
  const Row rows[] = {{"no clip", ClipAt::NONE},
                      {"clip of the current state", ClipAt::CURRENT_STATE},
                      {"clip of a saved state", ClipAt::SAVED_STATE}};
  const RGBA red(255, 0, 0, 255);
  const RGBA halfGreen(0, 128, 0, 128);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->save();
    if (row.clip != ClipAt::NONE) clipTo(CLIP_RECT);
    if (row.clip == ClipAt::SAVED_STATE) canvas->save();
    // Still pending in the batch when the buffers are cleared.
    setFill(Color4<uint8_t>(255, 0, 0, 255));
    canvas->fillRect(0, 0, 32, 16);
    canvas->clearDepthAndStencil();
    setFill(Color4<uint8_t>(0, 255, 0, 128));
    canvas->fillRect(0, 16, 32, 16);
    if (row.clip == ClipAt::SAVED_STATE) canvas->restore();
    canvas->restore();

    const Pixels pixels = read();
    const bool clipped = row.clip != ClipAt::NONE;
    EXPECT_TRUE(regionIs(pixels, 0, 0, 16, 16, red)) << "before the clear, inside the clip";
    EXPECT_TRUE(regionIs(pixels, 16, 0, 16, 16, clipped ? CLEAR : red)) << "before the clear, right half";
    EXPECT_TRUE(regionIs(pixels, 0, 16, 16, 16, halfGreen, 1)) << "after the clear, inside the clip";
    EXPECT_TRUE(regionIs(pixels, 16, 16, 16, 16, clipped ? CLEAR : halfGreen, 1)) << "after the clear, right half";
  }
}

// Clearing depth and stencil leaves the colour alone, also on a canvas that
// clears itself whenever it is bound again after another target.
TEST_F(CompositeOperationsGLTest, ClearDepthAndStencilKeepsTheColourOfAnAutoClearingCanvas) {
  canvas->setAutoClear(true);
  clipTo(Region{0, 0, 16, 32});
  setFill(Color4<uint8_t>(255, 0, 0, 255));
  canvas->fillRect(0, 0, 32, 32);

  // Another target takes the framebuffer binding.
  std::shared_ptr<GraphicsContextGLES2> other =
      std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
  ASSERT_NE(other, nullptr);
  GraphicsContext::InitializationOptions options;
  options.multisampling = 0;
  options.supersampling = 1.0f;
  other->initRenderToTexture(8, 8, options);
  other->setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
  other->setFillColor(Color4<uint8_t>(0, 0, 255, 255));
  other->fillRect(0, 0, 8, 8);
  other->flush();

  canvas->clearDepthAndStencil();
  const Pixels pixels = read();
  EXPECT_TRUE(regionIs(pixels, 0, 0, 16, 32, RGBA(255, 0, 0, 255)));
  EXPECT_TRUE(regionIs(pixels, 16, 0, 16, 32, CLEAR));
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

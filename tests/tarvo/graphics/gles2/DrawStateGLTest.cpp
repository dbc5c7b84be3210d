// The batch renderer's draw-state key and its flush rules, watched through
// the recording sink (GLCallRecorder), and the lifetime of the renderer of
// one GL context.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/path/Path.h"
#include "tarvo/path/Shape.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using testing::glCalls;
using testing::resetGLCalls;

uint32_t word(const RGBA& color) {
  const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

std::string joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
  return "[" + text + "]";
}

// A 16 x 16 texture canvas whose target is bound, so that the renderer can
// be driven directly.
class DrawStateGLTest : public CanvasGLTest {
 protected:
  DrawStateGLTest() : CanvasGLTest(16, 16) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    canvas->flush();
    renderer = &canvas->getRenderer();
    resetGLCalls();
  }

  // A rectangle of two coloured triangles left pending in the triangle
  // batch, in target pixels.
  void addPendingRect(float x, float y, float w, float h, const RGBA& color) {
    const uint32_t c = word(color);
    const ColoredTriangleVertex vertices[4] = {
        {Point2D(x, y), c}, {Point2D(x + w, y), c}, {Point2D(x, y + h), c}, {Point2D(x + w, y + h), c}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer->addColoredTriangles(vertices, 4, indices, 6, 4);
  }

  BatchRenderer* renderer = nullptr;
};

TEST_F(DrawStateGLTest, AChangeOfTheKeyDrawsThePendingBatchFirstAndAnUnchangedOneCostsNothing) {
  TransformationMatrix shifted = *renderer->getProjection();
  shifted.translate(1, 0);
  const TransformationMatrix original = *renderer->getProjection();
  const GLuint framebuffer = canvas->getFramebuffer();
  struct Row {
    const char* label;
    // The call that makes the change.
    std::function<void()> change;
    // The GL call the change must make after the pending draw.
    const char* stateCall;
    // Puts the key back as the fixture left it.
    std::function<void()> undo;
  } rows[] = {
      {"blend function",
       [&] { renderer->setBlendState(BlendState{true, GL_ONE, GL_ONE}); }, "blendFunc",
       [&] { renderer->setBlendState(BlendState()); }},
      {"blending off",
       [&] { renderer->setBlendState(BlendState{false, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}); }, "disable BLEND",
       [&] { renderer->setBlendState(BlendState()); }},
      {"stencil test",
       [&] {
         StencilMode mode;
         mode.test = true;
         renderer->setStencilMode(mode);
       },
       "enable STENCIL_TEST", [&] { renderer->setStencilMode(StencilMode()); }},
      {"stencil function",
       [&] {
         StencilMode mode;
         mode.function = GL_LEQUAL;
         mode.reference = 2;
         renderer->setStencilMode(mode);
       },
       "stencilFunc", [&] { renderer->setStencilMode(StencilMode()); }},
      {"colour writes off for a stencil pass",
       [&] {
         StencilMode mode;
         mode.colorWrites = false;
         renderer->setStencilMode(mode);
       },
       "colorMask", [&] { renderer->setStencilMode(StencilMode()); }},
      {"scissor rectangle", [&] { renderer->setScissorRect(Rect(0, 0, 8, 8)); }, "scissor",
       [&] { renderer->setScissorRect(Rect()); }},
      {"projection", [&] { renderer->setProjection(&shifted); }, nullptr,
       [&] { renderer->setProjection(&original); }},
      {"render target", [&] { renderer->setRenderTarget(framebuffer, 8, 8, false); }, nullptr,
       [&] { renderer->setRenderTarget(framebuffer, 16, 16, false); }},
  };
  // Translucent, so that the pending batch draws under the fixture's
  // blending: an opaque one turns blending off around its own draw.
  const RGBA translucentRed(255, 0, 0, 128);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    addPendingRect(0, 0, 4, 4, translucentRed);
    resetGLCalls();
    row.change();
    const std::vector<std::string> calls = glCalls().sequence;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("draw", calls.front()) << joined(calls);
    EXPECT_EQ(1, glCalls().drawElements) << joined(calls);
    if (row.stateCall != nullptr) {
      EXPECT_NE(std::find(calls.begin() + 1, calls.end(), row.stateCall), calls.end())
          << "expected " << row.stateCall << " after the draw, got " << joined(calls);
    }

    // The same key again: nothing to draw, nothing to tell GL.
    addPendingRect(0, 0, 4, 4, translucentRed);
    resetGLCalls();
    row.change();
    EXPECT_TRUE(glCalls().sequence.empty()) << joined(glCalls().sequence);
    renderer->flush();
    row.undo();
  }
}

TEST_F(DrawStateGLTest, ImmediateDrawsComeAfterThePendingBatch) {
  // Red is pending; green is drawn at once over the same pixels. Drawn in
  // submission order, green is on top.
  addPendingRect(0, 0, 8, 8, RED);
  const Point2D corners[4] = {Point2D(0, 0), Point2D(8, 0), Point2D(0, 8), Point2D(8, 8)};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  const uint32_t green = word(GREEN);
  renderer->drawSolidTriangles(corners, indices, 6, &green);
  EXPECT_EQ(2, glCalls().drawElements);
  renderer->flush();
  expectProbes({{"green over red", 4, 4, GREEN}, {"untouched", 12, 12, CLEAR}});
}

TEST_F(DrawStateGLTest, InvalidatedStateIsSetAgainOnItsNextUse) {
  renderer->setBlendState(BlendState{true, GL_ONE, GL_ONE});
  addPendingRect(0, 0, 8, 8, RED);
  resetGLCalls();
  renderer->invalidateGLState();
  EXPECT_EQ(1, glCalls().drawElements) << "the pending batch is drawn before GL is given away";

  // Another renderer moves blending behind the renderer's back.
  glBlendFunc(GL_ZERO, GL_ZERO);
  resetGLCalls();
  renderer->setBlendState(BlendState{true, GL_ONE, GL_ONE});
  EXPECT_EQ(1, std::count(glCalls().sequence.begin(), glCalls().sequence.end(), "blendFunc"))
      << joined(glCalls().sequence);
  addPendingRect(0, 0, 8, 8, RGBA(0, 0, 255, 255));
  renderer->flush();
  renderer->setBlendState(BlendState());
  // Red plus blue with additive blending; with GL_ZERO factors it would be
  // transparent.
  expectProbes({{"added", 4, 4, RGBA(255, 0, 255, 255)}});
}

// A sequence of clip, composite operation and texture changes on the
// canvas, with no flush of the caller's: each step lands in order.
TEST_F(DrawStateGLTest, ClipCompositeAndTextureChangesKeepDrawingOrder) {
  const SPTextureFrame red = solidFrame(RED, 2);
  const SPTextureFrame green = solidFrame(GREEN, 2);
  const SPTextureFrame white = solidFrame(WHITE, 2);
  setFill(BLUE);
  canvas->fillRect(0, 0, 16, 16);
  canvas->save();
  clipToRect(0, 0, 8, 16);
  canvas->drawImage(red, 0, 0, 16, 16);
  canvas->restore();
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_LIGHTER);
  canvas->drawImage(green, 0, 0, 16, 8);
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
  canvas->drawImage(red, 12, 12, 4, 4);
  canvas->drawImage(white, 8, 12, 4, 4);
  expectProbes({
      {"clipped red over blue, plus green", 2, 2, RGBA(255, 255, 0, 255)},
      {"blue outside the clip, plus green", 12, 2, RGBA(0, 255, 255, 255)},
      {"clipped red", 2, 12, RED},
      {"blue outside the clip", 9, 9, BLUE},
      {"red of the first texture again", 14, 14, RED},
      {"white of another texture", 10, 14, WHITE},
  });
}

// A read-back sees every draw still queued: shapes and images interleaved,
// the last one pending, and no flush by the caller.
TEST_F(DrawStateGLTest, AReadBackSeesEveryQueuedDraw) {
  const SPTextureFrame green = solidFrame(GREEN, 2);
  const SPTextureFrame white = solidFrame(WHITE, 2);
  setFill(RED);
  canvas->fillRect(0, 0, 16, 16);
  canvas->drawImage(green, 8, 0, 8, 16);
  setFill(BLUE);
  canvas->fillRect(8, 8, 8, 8);
  canvas->drawImage(white, 12, 12, 4, 4);
  expectProbes({
      {"the first shape", 2, 2, RED},
      {"the image over it", 10, 2, GREEN},
      {"the shape over the image", 9, 9, BLUE},
      {"the last image, still pending", 14, 14, WHITE},
  });
}

// Sprites each drawn between save and restore with their own alpha stay
// one batch: a restore that changes nothing of the draw-state key draws
// nothing.
TEST_F(DrawStateGLTest, SpritesBetweenSaveAndRestoreStayOneBatch) {
  const SPTextureFrame white = solidFrame(WHITE, 2);
  for (int i = 0; i < 8; ++i) {
    canvas->save();
    canvas->setGlobalAlpha(0.5f);
    canvas->drawImage(white, static_cast<float>(i * 2), 0, 2, 2);
    canvas->restore();
  }
  EXPECT_EQ(0, glCalls().drawElements);
  expectProbes({{"the first sprite", 0, 0, RGBA(127, 127, 127, 127)}, {"the last sprite", 15, 1, RGBA(127, 127, 127, 127)}},
               1);
  EXPECT_EQ(1, glCalls().drawElements);
}

// Every way of drawing that needs passes of its own (clips, stencil
// shapes, patterns, gradients, the unbounded composite operations, clears,
// retained geometry) between drawing still pending before it and drawing
// added after it, with no flush of the caller's: each lands in order. The
// way draws green over (0, 0, 12, 12) on red that covers the canvas; blue
// at (8, 8, 8, 8) comes after it.
TEST_F(DrawStateGLTest, EveryWayOfDrawingKeepsItsPlaceBetweenPendingDrawing) {
  const SPTextureFrame red = solidFrame(RED, 2);
  const SPTextureFrame green = solidFrame(GREEN, 2);
  const SPTextureFrame blue = solidFrame(BLUE, 2);
  const Pattern greenPattern(green, GraphicsContext::PATTERN_REPEAT);
  Gradient greenGradient(Point2D(0, 0), Point2D(12, 0));
  greenGradient.addColorStop(0, Color4<float>(0, 1, 0, 1));
  greenGradient.addColorStop(1, Color4<float>(0, 1, 0, 1));
  auto square = std::make_shared<path::Path>();
  square->rect(0, 0, 12, 12);
  // Crossing bars whose union is the square: beyond the tessellator's
  // budget, filled through the stencil.
  auto bars = std::make_shared<path::Path>();
  for (int i = 0; i < 40; ++i) {
    bars->rect(0, i * 0.2f, 12, 4);
    bars->rect(i * 0.2f, 0, 4, 12);
  }
  ASSERT_TRUE(bars->fillExceedsTessellationBudget());
  auto filledSquare = std::make_shared<path::Path>();
  filledSquare->rect(0, 0, 12, 12);
  filledSquare->fillStyle = "#00ff00";
  auto shape = std::make_shared<path::Shape>();
  shape->addPath(filledSquare);

  auto fillPattern = [&]() {
    canvas->setFillPattern(greenPattern);
    canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
  };
  auto strokePattern = [&]() {
    canvas->setStrokePattern(greenPattern);
    canvas->setStrokeStyleType(GraphicsContext::FILL_STYLE_PATTERN);
  };
  auto fillGradient = [&]() {
    canvas->setFillGradient(greenGradient);
    canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  };
  auto strokeGradient = [&]() {
    canvas->setStrokeGradient(greenGradient);
    canvas->setStrokeStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  };
  // The band of this stroke covers the square but its hole (4, 4, 4, 4).
  auto strokeBand = [&]() {
    canvas->setLineWidth(4);
    canvas->strokeRect(2, 2, 8, 8);
  };
  auto fillSquarePath = [&]() {
    canvas->beginPath();
    canvas->rect(0, 0, 12, 12);
    canvas->fill();
  };
  auto copying = [&](const std::function<void()>& draw) {
    return [&, draw]() {
      canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
      draw();
      canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
    };
  };

  struct Row {
    const char* label;
    std::function<void()> draw;
    RGBA inside;
    // Where only the red was.
    RGBA outside;
  };
  const std::vector<Row> rows = {
      {"a clip undone by restore",
       [&]() {
         canvas->save();
         clipToRect(0, 0, 12, 12);
         setFill(GREEN);
         canvas->fillRect(0, 0, 16, 16);
         canvas->restore();
       },
       GREEN, RED},
      {"a composite operation undone by restore",
       [&]() {
         canvas->save();
         canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_LIGHTER);
         canvas->drawImage(green, 0, 0, 12, 12);
         canvas->restore();
       },
       RGBA(255, 255, 0, 255), RED},
      {"a clip dropped by resetState",
       [&]() {
         canvas->save();
         clipToRect(0, 0, 12, 12);
         setFill(GREEN);
         canvas->fillRect(0, 0, 16, 16);
         canvas->resetState();
       },
       GREEN, RED},
      {"depth and stencil cleared under a clip",
       [&]() {
         canvas->save();
         clipToRect(0, 0, 12, 12);
         setFill(GREEN);
         canvas->fillRect(0, 0, 16, 16);
         canvas->clearDepthAndStencil();
         canvas->restore();
       },
       GREEN, RED},
      {"copy: fillRect", copying([&]() {
         setFill(GREEN);
         canvas->fillRect(0, 0, 12, 12);
       }),
       GREEN, CLEAR},
      {"copy: fill of a path", copying([&]() {
         setFill(GREEN);
         fillSquarePath();
       }),
       GREEN, CLEAR},
      {"copy: strokeRect", copying([&]() {
         setStroke(GREEN);
         strokeBand();
       }),
       GREEN, CLEAR},
      {"copy: drawImage", copying([&]() { canvas->drawImage(green, 0, 0, 12, 12); }), GREEN, CLEAR},
      {"copy: pattern fill of a path", copying([&]() {
         fillPattern();
         fillSquarePath();
       }),
       GREEN, CLEAR},
      {"pattern: fillRect",
       [&]() {
         fillPattern();
         canvas->fillRect(0, 0, 12, 12);
       },
       GREEN, RED},
      {"pattern: fill of a path",
       [&]() {
         fillPattern();
         fillSquarePath();
       },
       GREEN, RED},
      {"pattern: strokeRect",
       [&]() {
         strokePattern();
         strokeBand();
       },
       GREEN, RED},
      {"gradient: fillRect",
       [&]() {
         fillGradient();
         canvas->fillRect(0, 0, 12, 12);
       },
       GREEN, RED},
      {"gradient: fill of a path",
       [&]() {
         fillGradient();
         fillSquarePath();
       },
       GREEN, RED},
      {"gradient: strokeRect",
       [&]() {
         strokeGradient();
         strokeBand();
       },
       GREEN, RED},
      {"clearRect of a part", [&]() { canvas->clearRect(0, 0, 12, 12); }, CLEAR, RED},
      {"clearRect of the whole canvas", [&]() { canvas->clearRect(0, 0, 16, 16); }, CLEAR, CLEAR},
      {"retained path in a colour",
       [&]() {
         setFill(GREEN);
         canvas->fillPath(square);
       },
       GREEN, RED},
      {"retained path with a pattern",
       [&]() {
         fillPattern();
         canvas->fillPath(square);
       },
       GREEN, RED},
      {"retained path with a gradient",
       [&]() {
         fillGradient();
         canvas->fillPath(square);
       },
       GREEN, RED},
      {"a fill beyond the tessellator's budget",
       [&]() {
         setFill(GREEN);
         canvas->fillPath(bars);
       },
       GREEN, RED},
      {"a shape", [&]() { canvas->fillShape(shape); }, GREEN, RED},
  };
  struct Pending {
    const char* label;
    std::function<void()> before;
    std::function<void()> after;
  };
  const std::vector<Pending> pendings = {
      {"images pending",
       [&]() { canvas->drawImage(red, 0, 0, 16, 16); },
       [&]() { canvas->drawImage(blue, 8, 8, 8, 8); }},
      {"fills pending",
       [&]() {
         setFill(RED);
         canvas->fillRect(0, 0, 16, 16);
       },
       [&]() {
         setFill(BLUE);
         canvas->fillRect(8, 8, 8, 8);
       }},
  };
  for (const Pending& pending : pendings) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(pending.label) + ", " + row.label);
      canvas->resetState();
      canvas->clear(Color4<float>(0, 0, 0, 0));
      pending.before();
      row.draw();
      canvas->resetState();
      pending.after();
      expectProbes({{"the way's drawing over the red", 2, 2, row.inside},
                    {"only the red", 14, 2, row.outside},
                    {"only the red below", 2, 14, row.outside},
                    {"blue over the way's drawing", 10, 10, BLUE},
                    {"blue over the red", 14, 14, BLUE}});
    }
  }
}

class CanvasLifetimeGLTest : public CanvasGLTest {
 protected:
  CanvasLifetimeGLTest() : CanvasGLTest(16, 16, CanvasSetup::NONE) {}

  std::shared_ptr<GraphicsContextGLES2> textureCanvas() {
    auto created = std::dynamic_pointer_cast<GraphicsContextGLES2>(GraphicsContext::createGraphicsContext());
    GraphicsContext::InitializationOptions options;
    options.antialias = 0;
    options.multisampling = 0;
    options.supersampling = 1.0f;
    created->initRenderToTexture(16, 16, options);
    return created;
  }
};

TEST_F(CanvasLifetimeGLTest, ANewCanvasAfterTheOnlyOneWasDestroyedDraws) {
  canvas = textureCanvas();
  setFill(RED);
  canvas->fillRect(0, 0, 16, 16);
  expectProbes({{"first canvas", 8, 8, RED}});
  // Its framebuffer, bound until now, goes with it.
  canvas.reset();

  ASSERT_NO_THROW(canvas = textureCanvas());
  setFill(GREEN);
  canvas->fillRect(0, 0, 8, 16);
  expectProbes({{"drawn", 4, 8, GREEN}, {"new canvas starts transparent", 12, 8, CLEAR}});
}

TEST_F(CanvasLifetimeGLTest, CanvasesOfOneGLContextShareItsRendererWhichGoesWithTheLast) {
  std::shared_ptr<GraphicsContextGLES2> first = textureCanvas();
  std::shared_ptr<GraphicsContextGLES2> second = textureCanvas();
  EXPECT_EQ(&first->getRenderer(), &second->getRenderer());
  EXPECT_EQ(&first->getRenderer(), &Device::forGLContext(context)->getRenderer());

  std::weak_ptr<Device> renderer = Device::forGLContext(context);
  first.reset();
  EXPECT_FALSE(renderer.expired());
  second.reset();
  EXPECT_TRUE(renderer.expired());
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

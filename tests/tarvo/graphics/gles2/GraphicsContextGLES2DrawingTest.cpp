#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <memory>

#include "graphics/gles2/CanvasGLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/Font.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

// Each test draws into a 32 x 32 canvas texture and reads it back.
class GraphicsContextGLES2DrawingTest : public CanvasGLTest {
 protected:
  GraphicsContextGLES2DrawingTest() : CanvasGLTest(32, 32) {}

  // A frame of 2 x 2 texels: red, green / blue, transparent.
  SPTextureFrame quadrantFrame(bool transparentTexel = true) {
    const RGBA texels[4] = {RED, GREEN, BLUE, RGBA(0, 0, 0, static_cast<uint8_t>(transparentTexel ? 0 : 255))};
    return makeFrame(2, 2, [&texels](int32_t u, int32_t v) { return texels[v * 2 + u]; });
  }
};

TEST_F(GraphicsContextGLES2DrawingTest, FillRectPremultipliesTheColourAndFollowsTheTransform) {
  setFill(RED);
  canvas->fillRect(2, 2, 4, 4);
  canvas->setGlobalAlpha(0.5f);
  setFill(RGBA(0, 0, 255, 255));
  canvas->translate(10, 0);
  canvas->fillRect(2, 2, 4, 4);
  expectProbes({{"inside", 3, 3, RED},
                {"last pixel inside", 5, 5, RED},
                {"right of it", 6, 3, CLEAR},
                {"translated, half alpha", 13, 3, RGBA(0, 0, 127, 127)},
                {"left of the translated rect", 11, 3, CLEAR}},
               1);
}

TEST_F(GraphicsContextGLES2DrawingTest, StrokeRectCoversABandAroundTheEdges) {
  setStroke(GREEN);
  canvas->setLineWidth(2);
  canvas->strokeRect(8, 8, 10, 10);
  expectProbes({{"outer top-left corner", 7, 7, GREEN},
                {"outer bottom-right corner", 18, 18, GREEN},
                {"left band", 8, 12, GREEN},
                {"right band", 17, 12, GREEN},
                {"hole", 9, 9, CLEAR},
                {"hole centre", 12, 12, CLEAR},
                {"outside left", 6, 12, CLEAR},
                {"outside below", 12, 19, CLEAR}});
}

TEST_F(GraphicsContextGLES2DrawingTest, StrokeRectScalesTheLineWidthOnce) {
  setStroke(GREEN);
  canvas->scale(2, 2);
  canvas->setLineWidth(1);
  canvas->strokeRect(4, 4, 6, 6);
  // The band is 2 device pixels wide about x = 8: 7 and 8 are in, 6 and 9
  // are out.
  expectProbes({{"outer band pixel", 7, 12, GREEN},
                {"inner band pixel", 8, 12, GREEN},
                {"just outside", 6, 12, CLEAR},
                {"just inside", 9, 12, CLEAR}});
}

TEST_F(GraphicsContextGLES2DrawingTest, ClearRectClearsTheRotatedRectangleWithinTheClip) {
  setFill(BLUE);
  canvas->fillRect(0, 0, 32, 32);
  canvas->save();
  clipToRect(0, 0, 16, 32);
  // Rotated by 90 degrees about (16, 16), the rectangle (4, 12, 24, 8)
  // becomes (12, 4, 8, 24).
  canvas->translate(16, 16);
  canvas->rotate(static_cast<float>(M_PI / 2));
  canvas->translate(-16, -16);
  canvas->clearRect(4, 12, 24, 8);
  canvas->restore();
  expectProbes({{"cleared inside the clip", 13, 5, CLEAR},
                {"cleared near the bottom", 14, 26, CLEAR},
                {"rotated rect, outside the clip", 18, 5, BLUE},
                {"unrotated rect's corner", 5, 13, BLUE},
                {"beyond the rotated rect", 13, 29, BLUE}});
}

TEST_F(GraphicsContextGLES2DrawingTest, ClearRectOverTheWholeCanvasIsAClearAndAnyOtherAQuad) {
  // A rectangle that covers the whole canvas through a transform that keeps
  // the axes, with no clip, clears the colour buffer; any other is drawn.
  // Either way the canvas ends up the same.
  struct Row {
    const char* label;
    std::function<void()> setUp;
    float x, y, w, h;
    bool cleared;
    // A pixel the rectangle leaves blue (x < 0: none).
    int32_t keptX, keptY;
  };
  const Row rows[] = {
      {"exactly the canvas", [] {}, 0, 0, 32, 32, true, -1, -1},
      {"beyond the canvas", [] {}, -5, -7, 100, 90, true, -1, -1},
      {"scaled", [this] { canvas->scale(2, 2); }, 0, 0, 16, 16, true, -1, -1},
      {"flipped and negative sizes",
       [this] {
         canvas->translate(32, 0);
         canvas->scale(-1, 1);
       },
       32, 32, -32, -32, true, -1, -1},
      {"one column short", [] {}, 0, 0, 31, 32, false, 31, 5},
      {"half a pixel short", [] {}, 0, 0, 32, 31.5f, false, 4, 31},
      {"rotated", [this] { canvas->rotate(0.25f); }, 0, 0, 32, 32, false, 31, 0},
      {"under a clip", [this] { clipToRect(0, 0, 16, 32); }, 0, 0, 32, 32, false, 20, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->save();
    setFill(BLUE);
    canvas->fillRect(0, 0, 32, 32);
    row.setUp();
    canvas->flush();
    testing::resetGLCalls();
    canvas->clearRect(row.x, row.y, row.w, row.h);
    canvas->flush();
    const std::vector<std::string>& calls = testing::glCalls().sequence;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clear"), row.cleared ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw"), row.cleared ? 0 : 1);
    canvas->restore();
    // What is drawn after the clear stays.
    setFill(RED);
    canvas->fillRect(2, 2, 2, 2);
    const Pixels pixels = read();
    EXPECT_EQ(pixels.at(3, 3), RED);
    EXPECT_EQ(pixels.at(8, 8), CLEAR);
    if (row.keptX >= 0) {
      EXPECT_EQ(pixels.at(row.keptX, row.keptY), BLUE);
    } else {
      int notCleared = 0;
      for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) notCleared += (x < 2 || x > 3 || y < 2 || y > 3) && pixels.at(x, y) != CLEAR;
      }
      EXPECT_EQ(notCleared, 0);
    }
  }
}

TEST_F(GraphicsContextGLES2DrawingTest, FillAndStrokeTheCurrentPath) {
  setFill(RED);
  canvas->beginPath();
  canvas->arc(false, 10, 10, 6, 0, static_cast<float>(2 * M_PI));
  canvas->fill();
  setStroke(BLUE);
  canvas->setLineWidth(2);
  canvas->beginPath();
  canvas->moveTo(20, 2);
  canvas->lineTo(20, 30);
  canvas->stroke();
  expectProbes({{"arc centre", 10, 10, RED},
                {"inside the arc", 13, 10, RED},
                {"outside the arc's box corner", 5, 5, CLEAR},
                {"stroke", 20, 15, BLUE},
                {"stroke, left half", 19, 15, BLUE},
                {"beside the stroke", 22, 15, CLEAR}});
}

// The canvas's join and miter limit reach the stroke: a right-angled
// corner 8 wide is mitred under the default limit, bevelled under a limit
// below its miter ratio (about 1.41), and a closed rectangle is joined at
// the corner where it starts too.
TEST_F(GraphicsContextGLES2DrawingTest, StrokeJoinsFollowTheJoinAndMiterLimit) {
  struct Row {
    const char* label;
    GraphicsContext::LineJoin join;
    float miterLimit;
    RGBA tip;
  } rows[] = {
      {"miter under the default limit", GraphicsContext::LINE_JOIN_MITER, 10.0f, GREEN},
      {"miter over its limit bevels", GraphicsContext::LINE_JOIN_MITER, 1.2f, CLEAR},
      {"bevel", GraphicsContext::LINE_JOIN_BEVEL, 10.0f, CLEAR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->clearRect(0, 0, 32, 32);
    setStroke(GREEN);
    canvas->setLineWidth(8);
    canvas->setLineJoin(row.join);
    canvas->setMiterLimit(row.miterLimit);
    canvas->beginPath();
    canvas->rect(8, 8, 16, 16);
    canvas->stroke();
    // The outer corners reach (4, 4) and (28, 28) only with a miter; the
    // edge's band is covered with every join.
    expectProbes({{"top-left tip, where the rectangle starts", 5, 5, row.tip},
                  {"bottom-right tip", 26, 26, row.tip},
                  {"top edge band", 16, 5, GREEN},
                  {"inside", 16, 16, CLEAR}});
  }
}

// A translucent stroke whose pieces cover each other (two crossing lines, a
// sharp turn with a miter joint) must blend each pixel once: the crossing
// looks like the rest of the line.
TEST_F(GraphicsContextGLES2DrawingTest, TranslucentOverlappingStrokeBlendsEachPixelOnce) {
  struct Row {
    const char* label;
    GraphicsContext::BlendMode mode;
  };
  const Row rows[] = {{"source-over", GraphicsContext::BLEND_SOURCE_OVER},
                      {"lighter", GraphicsContext::BLEND_LIGHTER}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
    canvas->clear(Color4<float>(0, 0, 0, 0));
    canvas->setGlobalCompositeOperation(row.mode);
    setStroke(RGBA(0, 0, 255, 128));
    canvas->setLineWidth(4);
    canvas->beginPath();
    canvas->moveTo(2, 16);
    canvas->lineTo(30, 16);
    canvas->moveTo(16, 2);
    canvas->lineTo(16, 30);
    canvas->stroke();
    const Pixels pixels = read();
    const RGBA line = pixels.at(5, 16);
    EXPECT_TRUE(line.near(RGBA(0, 0, 128, 128), 1)) << line;
    EXPECT_TRUE(pixelIs(pixels, 16, 16, line, 1)) << "the crossing";
    EXPECT_TRUE(pixelIs(pixels, 16, 5, line, 1)) << "the other line";
    EXPECT_TRUE(pixelIs(pixels, 5, 5, CLEAR));
  }
}

// Translucent strokes that blend each pixel once wait together: the canvas
// has a depth buffer, so they are ordered by depth and drawn in one draw. A
// stroke over an earlier one still blends over it. (Targets without a depth
// buffer share mark and paint passes instead: BatchRendererTest.)
TEST_F(GraphicsContextGLES2DrawingTest, TranslucentStrokesShareOneDrawAndOverlappingOnesBlendInOrder) {
  // A cross of two lines 4 pixels wide centred at (x, y), 10 pixels across.
  auto cross = [this](float x, float y) {
    canvas->beginPath();
    canvas->moveTo(x - 5, y);
    canvas->lineTo(x + 5, y);
    canvas->moveTo(x, y - 5);
    canvas->lineTo(x, y + 5);
    canvas->stroke();
  };
  canvas->clear(Color4<float>(0, 0, 0, 0));
  canvas->flush();
  setStroke(RGBA(0, 0, 255, 128));
  canvas->setLineWidth(4);
  testing::resetGLCalls();
  cross(7, 7);
  cross(24, 7);
  cross(7, 24);
  canvas->flush();
  EXPECT_EQ(testing::glCalls().drawElements, 1) << "three crosses, one depth-ordered draw";

  setStroke(RGBA(255, 0, 0, 128));
  cross(24, 24);
  cross(26, 24);
  const Pixels pixels = read();
  const RGBA blue(0, 0, 128, 128);
  for (const int32_t x : {7, 24}) {
    EXPECT_TRUE(pixelIs(pixels, x, 7, blue, 1)) << "the centre of the cross at x " << x;
    EXPECT_TRUE(pixelIs(pixels, x - 4, 7, blue, 1)) << "an arm of the cross at x " << x;
  }
  EXPECT_TRUE(pixelIs(pixels, 7, 24, blue, 1));
  EXPECT_TRUE(pixelIs(pixels, 20, 24, RGBA(128, 0, 0, 128), 1)) << "the first red cross alone";
  EXPECT_TRUE(pixelIs(pixels, 25, 24, RGBA(191, 0, 0, 191), 1)) << "the second red cross over the first";
}

// Translucent strokes that meet keep their order in the one depth-ordered
// draw, however they are interleaved: the second cross of each pair blends
// over the first, and an opaque stroke between them joins the draw.
TEST_F(GraphicsContextGLES2DrawingTest, TranslucentStrokesThatMeetKeepTheirOrderInOneDraw) {
  auto cross = [this](float x, float y, const RGBA& color) {
    setStroke(color);
    canvas->beginPath();
    canvas->moveTo(x - 5, y);
    canvas->lineTo(x + 5, y);
    canvas->moveTo(x, y - 5);
    canvas->lineTo(x, y + 5);
    canvas->stroke();
  };
  const RGBA blue(0, 0, 255, 128);
  const RGBA red(255, 0, 0, 128);
  canvas->clear(Color4<float>(0, 0, 0, 0));
  canvas->flush();
  canvas->setLineWidth(4);
  testing::resetGLCalls();
  cross(7, 7, blue);
  cross(10, 7, red);
  cross(24, 24, blue);
  cross(16, 16, GREEN);
  cross(27, 24, red);
  canvas->flush();
  EXPECT_EQ(testing::glCalls().drawElements, 1) << "one depth-ordered draw, the opaque cross too";

  const Pixels pixels = read();
  for (const int32_t y : {7, 24}) {
    const int32_t x = y == 7 ? 7 : 24;
    SCOPED_TRACE("the pair at y " + std::to_string(y));
    EXPECT_TRUE(pixelIs(pixels, x - 4, y, RGBA(0, 0, 128, 128), 1)) << "the blue cross alone";
    EXPECT_TRUE(pixelIs(pixels, x + 7, y, RGBA(128, 0, 0, 128), 1)) << "the red cross alone";
    EXPECT_TRUE(pixelIs(pixels, x + 2, y, RGBA(128, 0, 64, 192), 2)) << "red over blue";
  }
  EXPECT_TRUE(pixelIs(pixels, 16, 16, GREEN)) << "the opaque cross";
}

TEST_F(GraphicsContextGLES2DrawingTest, DrawImageInItsThreeForms) {
  SPTextureFrame frame = quadrantFrame();
  canvas->drawImage(frame, false, 0, 0);            // 2 x 2 at the origin
  canvas->drawImage(frame, 10, 0, 8, 8);            // scaled to 8 x 8
  canvas->drawImage(frame, false, 1, 0, 1, 1, 20, 20, 4, 4);  // the green texel only
  expectProbes({{"natural size, red", 0, 0, RED},
                {"natural size, green", 1, 0, GREEN},
                {"natural size, blue", 0, 1, BLUE},
                {"natural size, transparent", 1, 1, CLEAR},
                {"scaled, red quadrant", 12, 2, RED},
                {"scaled, green quadrant", 16, 2, GREEN},
                {"scaled, blue quadrant", 12, 6, BLUE},
                {"beyond the scaled image", 18, 2, CLEAR},
                {"source rectangle", 21, 21, GREEN},
                {"source rectangle's last pixel", 23, 23, GREEN},
                {"beyond the source rectangle", 24, 21, CLEAR}});
}

// Batches of white images are drawn by the texture program, which leaves out
// the vertex colour; a batch that holds one tinted image draws them all with
// the vertex-colour program. Both must leave the same pixels: bilinear
// samples between translucent texels, blended over a translucent ground.
TEST_F(GraphicsContextGLES2DrawingTest, WhiteImagesWithoutTheVertexColourMatchThoseWithIt) {
  SPTextureFrame frame = makeFrame(8, 8, [](int32_t u, int32_t v) {
    const uint8_t a = static_cast<uint8_t>(255 - 23 * ((u + 2 * v) % 9));
    return RGBA(static_cast<uint8_t>(a * u / 7), static_cast<uint8_t>(a * v / 7), static_cast<uint8_t>(a / 3), a);
  });
  frame->getTexture()->setTexParameters(Texture2D::TexParams{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
  enum Scene { GROUND_ONLY, WHITE_BATCH, TINTED_BATCH };
  auto draw = [&](Scene scene) {
    canvas->clearRect(0, 0, 32, 32);
    setFill(RGBA(40, 160, 90, 170));
    canvas->fillRect(0, 0, 32, 32);
    if (scene != GROUND_ONLY) canvas->drawImage(frame, 2.3f, 1.6f, 19.5f, 17.25f);
    if (scene == TINTED_BATCH) {
      canvas->setGlobalAlpha(0.5f);
      canvas->drawImage(frame, 26, 26, 4, 4);
      canvas->setGlobalAlpha(1.0f);
    }
    canvas->flush();
    return read();
  };
  const Pixels ground = draw(GROUND_ONLY);
  const Pixels white = draw(WHITE_BATCH);
  const Pixels tinted = draw(TINTED_BATCH);
  auto samePixel = [](const Pixels& a, const Pixels& b, int32_t x, int32_t y) {
    const size_t at = static_cast<size_t>(y * a.width + x) * 4;
    return std::equal(a.rgba.begin() + at, a.rgba.begin() + at + 4, b.rgba.begin() + at);
  };
  int covered = 0;
  int differing = 0;
  // The image's pixels, away from the tinted one.
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 24; ++x) {
      if (!samePixel(white, ground, x, y)) ++covered;
      if (samePixel(white, tinted, x, y)) continue;
      if (differing++ == 0) {
        const size_t at = static_cast<size_t>(y * 32 + x) * 4;
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): alpha " << int(white.rgba[at + 3])
                      << " from the white batch, " << int(tinted.rgba[at + 3]) << " from the tinted one";
      }
    }
  }
  EXPECT_EQ(0, differing) << "pixels of the image that differ between the two programs";
  EXPECT_GT(covered, 300) << "pixels the image changes in the compared area";
  EXPECT_FALSE(samePixel(white, tinted, 27, 27)) << "the tinted image is drawn";
}

TEST_F(GraphicsContextGLES2DrawingTest, DrawImageAtHalfAlphaAndScaledFrames) {
  canvas->setGlobalAlpha(0.5f);
  canvas->drawImage(solidFrame(WHITE, 4), 0, 0, 4, 4);
  canvas->setGlobalAlpha(1.0f);
  SPTextureFrame scaled = solidFrame(RED, 8);
  scaled->setScale(2);
  canvas->drawImage(scaled, true, 10, 10);
  expectProbes({{"half alpha gives 127 everywhere", 1, 1, RGBA(127, 127, 127, 127)},
                {"scaled frame, inside", 13, 13, RED},
                {"scaled frame is 4 x 4", 14, 13, CLEAR}});
}

TEST_F(GraphicsContextGLES2DrawingTest, NestedClipsIntersectAndRestoreLiftsThem) {
  canvas->save();
  clipToRect(4, 4, 12, 12);
  canvas->save();
  clipToRect(10, 0, 20, 20);  // reaches outside the first clip
  setFill(RED);
  canvas->fillRect(0, 0, 32, 32);
  canvas->restore();
  setFill(GREEN);
  canvas->fillRect(0, 20, 32, 12);  // outside the first clip: nothing
  canvas->fillRect(4, 4, 2, 2);
  canvas->restore();
  setFill(BLUE);
  canvas->fillRect(28, 28, 4, 4);
  expectProbes({{"inside both clips", 12, 12, RED},
                {"inside the first clip only", 6, 12, CLEAR},
                {"inside the second clip only", 20, 12, CLEAR},
                {"outside both", 2, 2, CLEAR},
                {"first clip after the inner restore", 4, 4, GREEN},
                {"outside the first clip after the inner restore", 12, 24, CLEAR},
                {"no clip after the last restore", 30, 30, BLUE}});
}

// Far more nested clips than the stencil has levels: the levels are folded
// as they fill, each restore takes out only its own clip, and what is drawn
// at every depth is clipped by exactly the clips still in force.
TEST_F(GraphicsContextGLES2DrawingTest, TwentyThousandNestedClipsClipAndRestoreLevelByLevel) {
  const int DEPTH = 20000;
  // The clips that narrow the region; every other level clips to the whole
  // canvas.
  auto clipAt = [this](int depth) {
    switch (depth) {
      case 10:
        return clipToRect(0, 0, 16, 32);  // the left half
      case 200:
        return clipToRect(0, 0, 32, 16);  // the top half
      case DEPTH - 10:
        return clipToRect(0, 0, 8, 32);  // the left quarter
      default:
        return clipToRect(0, 0, 32, 32);
    }
  };
  for (int depth = 1; depth <= DEPTH; ++depth) {
    canvas->save();
    clipAt(depth);
  }
  setFill(RED);
  canvas->fillRect(0, 0, 32, 32);
  auto restoreTo = [this](int from, int to) {
    for (int depth = from; depth > to; --depth) canvas->restore();
  };
  restoreTo(DEPTH, DEPTH - 5);  // the quarter is still in force
  setFill(WHITE);
  canvas->fillRect(4, 0, 28, 32);
  restoreTo(DEPTH - 5, DEPTH - 11);  // the quarter's level restored
  setFill(GREEN);
  canvas->fillRect(8, 0, 24, 32);
  restoreTo(DEPTH - 11, 199);  // the top half's level restored
  setFill(BLUE);
  canvas->fillRect(12, 0, 20, 32);
  restoreTo(199, 0);
  setFill(Color4<uint8_t>(255, 255, 0, 255));
  canvas->fillRect(28, 0, 4, 32);
  expectProbes({{"inside every clip", 2, 2, RED},
                {"outside the top half, first fill", 2, 20, CLEAR},
                {"drawn with the quarter still in force", 5, 2, WHITE},
                {"past the quarter once it went", 9, 2, GREEN},
                {"outside the top half while it held", 9, 20, CLEAR},
                {"the left half once the top half went", 13, 20, BLUE},
                {"the left half, over the green", 13, 2, BLUE},
                {"outside the left half", 20, 20, CLEAR},
                {"no clip after the last restore", 30, 30, RGBA(255, 255, 0, 255)}});
}

TEST_F(GraphicsContextGLES2DrawingTest, TwoClipsInOneStateIntersectAndSurviveACompositeOperation) {
  setFill(BLUE);
  canvas->fillRect(0, 0, 32, 32);
  canvas->save();
  clipToRect(0, 0, 16, 32);
  clipToRect(0, 0, 32, 16);
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_COPY);
  setFill(RED);
  canvas->fillRect(2, 2, 4, 4);
  // The clip is still the intersection after the stencil composite.
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER);
  setFill(GREEN);
  canvas->fillRect(8, 0, 24, 32);
  canvas->restore();
  expectProbes({{"the copied rectangle", 3, 3, RED},
                {"cleared by copy inside the clip", 7, 1, CLEAR},
                {"cleared by copy, lower in the clip", 1, 12, CLEAR},
                {"drawn after, inside the clip", 12, 12, GREEN},
                {"outside the first clip", 20, 4, BLUE},
                {"outside the second clip", 4, 20, BLUE},
                {"outside both", 24, 24, BLUE}});
}

TEST_F(GraphicsContextGLES2DrawingTest, SourceInImageKeepsOnlyItsOpaqueTexelsInsideTheClip) {
  setFill(BLUE);
  canvas->fillRect(0, 0, 32, 32);
  canvas->save();
  clipToRect(0, 0, 16, 16);
  canvas->setGlobalCompositeOperation(GraphicsContext::BLEND_SOURCE_IN);
  canvas->drawImage(quadrantFrame(), 0, 0, 8, 8);
  canvas->restore();
  expectProbes({{"red texel over blue", 1, 1, RED},
                {"green texel", 5, 1, GREEN},
                {"transparent texel clears", 5, 5, CLEAR},
                {"rest of the clip is cleared", 12, 12, CLEAR},
                {"outside the clip untouched", 20, 20, BLUE}});
}

TEST_F(GraphicsContextGLES2DrawingTest, LinearGradientFillsTheRectangle) {
  Gradient gradient(Point2D(0, 0), Point2D(32, 0));
  gradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
  gradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
  canvas->setFillGradient(gradient);
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  canvas->fillRect(0, 8, 32, 8);
  canvas->beginPath();
  canvas->rect(0, 20, 16, 4);
  canvas->fill();
  const Pixels pixels = read();
  const RGBA left = pixels.at(1, 10);
  const RGBA right = pixels.at(30, 10);
  EXPECT_GT(left.r, 200) << left;
  EXPECT_LT(left.b, 55) << left;
  EXPECT_GT(right.b, 200) << right;
  EXPECT_LT(right.r, 55) << right;
  EXPECT_TRUE(pixelIs(pixels, 16, 4, CLEAR));
  EXPECT_TRUE(pixelIs(pixels, 1, 21, left, 8)) << "the path takes the same gradient";
  EXPECT_TRUE(pixelIs(pixels, 20, 21, CLEAR)) << "outside the path";
}

TEST_F(GraphicsContextGLES2DrawingTest, PatternsRepeatFromTheUserOrigin) {
  canvas->setFillPattern(Pattern(quadrantFrame(false), GraphicsContext::PATTERN_REPEAT));
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
  canvas->fillRect(0, 0, 4, 4);
  canvas->beginPath();
  canvas->rect(10, 10, 4, 4);
  canvas->fill();
  expectProbes({{"rect, first texel", 0, 0, RED},
                {"rect, second texel", 1, 0, GREEN},
                {"rect, repeated", 2, 0, RED},
                {"rect, second row", 0, 1, BLUE},
                {"rect, opaque black texel", 3, 3, RGBA(0, 0, 0, 255)},
                {"path, texel of (10, 10)", 10, 10, RED},
                {"path, texel of (11, 10)", 11, 10, GREEN},
                {"beyond the path", 14, 10, CLEAR}});
}

TEST_F(GraphicsContextGLES2DrawingTest, RetainedPathsDrawThroughTheTransform) {
  auto square = std::make_shared<path::Path>();
  square->rect(0, 0, 4, 4);
  auto line = std::make_shared<path::Path>();
  line->moveTo(0, 0);
  line->lineTo(8, 0);
  canvas->translate(10, 10);
  setFill(RED);
  canvas->fillPath(square);
  canvas->translate(10, 0);
  canvas->setFillPattern(Pattern(quadrantFrame(false), GraphicsContext::PATTERN_REPEAT));
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_PATTERN);
  canvas->fillPath(square);
  canvas->setTransform(TransformationMatrix());
  canvas->translate(0, 24);
  setStroke(BLUE);
  canvas->setLineWidth(2);
  canvas->strokePath(line);
  expectProbes({{"filled square", 12, 12, RED},
                {"before the square", 9, 12, CLEAR},
                {"patterned square, first texel", 20, 10, RED},
                {"patterned square, second texel", 21, 10, GREEN},
                {"stroked line above its axis", 4, 23, BLUE},
                {"stroked line below its axis", 4, 24, BLUE},
                {"outside the line", 4, 26, CLEAR}});
}

// The same run filled with a colour and with a gradient: the gradient shows
// exactly where the glyphs have alpha.
TEST_F(GraphicsContextGLES2DrawingTest, GradientTextShowsOnlyWhereTheGlyphsAre) {
  application->setFontManager(std::make_shared<util::LinuxFontManager>());
  canvas->setFont(std::make_shared<Font>("DejaVu Sans", 0, 24));
  canvas->setTextBaseline(GraphicsContext::TEXT_BASELINE_MIDDLE);
  setFill(WHITE);
  canvas->fillText("W", 2, 16);
  const Pixels solid = read();
  canvas->clear(Color4<float>(0, 0, 0, 0));
  Gradient gradient(Point2D(0, 0), Point2D(32, 0));
  gradient.addColorStop(0, Color4<float>(0, 1, 0, 1));
  gradient.addColorStop(1, Color4<float>(0, 1, 0, 1));
  canvas->setFillGradient(gradient);
  canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  canvas->fillText("W", 2, 16);
  const Pixels graded = read();
  int glyphPixels = 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const RGBA before = solid.at(x, y);
      const RGBA after = graded.at(x, y);
      if (before.a == 0) {
        EXPECT_EQ(after, CLEAR) << "at (" << x << ", " << y << ")";
      } else if (before.a > 3) {
        EXPECT_EQ(after.r, 0) << "at (" << x << ", " << y << ")";
        EXPECT_GT(after.g, 0) << "at (" << x << ", " << y << ")";
      }
      if (before.a == 255) ++glyphPixels;
    }
  }
  EXPECT_GT(glyphPixels, 10);
}

// A canvas large enough that a frame of translucent layers keeps the
// software rasteriser busy well after the calls were made.
class FramePacingGLTest : public CanvasGLTest {
 protected:
  FramePacingGLTest() : CanvasGLTest(512, 512) {}

  void drawHeavyFrame() {
    for (int layer = 0; layer < 60; ++layer) {
      setFill(RGBA(static_cast<uint8_t>(layer * 4), 80, 160, 100));
      canvas->fillRect(0, 0, 512, 512);
      canvas->flush();
    }
  }
};

TEST_F(FramePacingGLTest, AFrameEndsOnlyOnceTheFrameBeforeItIsDrawn) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    drawHeavyFrame();
    // Marks the end of this frame's GL work for the test.
    const GLsync firstFrameDone = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(firstFrameDone, nullptr);
    testing::resetGLCalls();
    canvas->endFrame();
    EXPECT_GE(testing::glCalls().flush, 1) << "the frame is handed to the GL as it ends";
    drawHeavyFrame();
    canvas->endFrame();
    EXPECT_EQ(testing::glCalls().finish, 0) << "frames are paced by fences, not by waiting for all of the GL's work";
    // Once the second frame ended, the first is drawn: polled, not waited for.
    EXPECT_EQ(glClientWaitSync(firstFrameDone, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED));
    glDeleteSync(firstFrameDone);
  }
  glFinish();
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

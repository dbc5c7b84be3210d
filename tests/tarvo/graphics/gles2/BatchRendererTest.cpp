#include "tarvo/graphics/gles2/BatchRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gl/GLTest.h"
#include "graphics/gles2/GLCallRecorder.h"
#include "tarvo/Image.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/graphics/gles2/StencilClip.h"
#include "tarvo/path/Path.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
namespace {

using path::TessellationData;
using testing::glCalls;
using testing::GLTest;
using testing::Pixels;
using testing::resetGLCalls;
using testing::RGBA;

const RGBA BACKGROUND(0, 0, 255, 255);
const RGBA WHITE(255, 255, 255, 255);
const RGBA RED(255, 0, 0, 255);
const RGBA GREEN(0, 255, 0, 255);

// The 32-bit colour word of the renderer: bytes R, G, B, A in memory.
uint32_t word(const RGBA& color) {
  const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

// A 16 x 16 screen with the renderer of the test, whose projection puts
// (0, 0) at the top-left corner and (16, 16) at the bottom-right.
class BatchRendererTest : public GLTest {
 protected:
  static constexpr int SIZE = 16;

  BatchRendererTest() : GLTest(SIZE, SIZE) {}

  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    glViewport(0, 0, SIZE, SIZE);
    renderer = BatchRenderer::getInstance();
    // The renderer of the context current on the thread (no application
    // names it) paces its draws as the platform layer says for this context.
    renderer->setDriverSettings(context->getDriverSettings());
    projection.setOrthographic(0, SIZE, SIZE, 0, -1, 1);
    renderer->setProjection(&projection);
    clearTo(BACKGROUND);
    white = frameOf(makeTexture(1, 1, {WHITE}));
    resetGLCalls();
  }

  void TearDown() override {
    // Textures are deleted in GL, so they go while the context lives.
    white.reset();
    if (renderer != nullptr) BatchRenderer::releaseInstance();
    renderer = nullptr;
    GLTest::TearDown();
  }

  void clearTo(const RGBA& color) {
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // A texture of width x height texels, rows top first, nearest filtering.
  SPTexture2D makeTexture(uint32_t width, uint32_t height, const std::vector<RGBA>& texels) {
    SPTexture2D texture = std::make_shared<Texture2D>();
    EXPECT_TRUE(texture->initWithData(texels.data(), Texture2D::RGBA8888, width, height,
                                      Dimension2D(static_cast<float>(width), static_cast<float>(height))));
    texture->setAliasTexParameters();
    // Bound behind the renderer's back.
    renderer->onTextureDirty();
    return texture;
  }

  static SPTextureFrame frameOf(const SPTexture2D& texture) { return std::make_shared<TextureFrame>(texture); }

  // The whole frame drawn over (x, y, w, h).
  void addQuad(const SPTextureFrame& frame, float x, float y, float w, float h, const RGBA& color,
               bool opaque = false) {
    const uint32_t colorWord = word(color);
    renderer->addTexturedQuad(frame, TransformationMatrix::identity, &colorWord, opaque, 0, 0, frame->getRect().width,
                              frame->getRect().height, x, y, w, h);
  }

  // A rectangle of two coloured triangles.
  static void appendRectangle(std::vector<ColoredTriangleVertex>& vertices, std::vector<uint16_t>& indices, float x,
                              float y, float w, float h, const RGBA& color) {
    const uint16_t n = static_cast<uint16_t>(vertices.size());
    const uint32_t colorWord = word(color);
    vertices.emplace_back(Point2D(x, y), colorWord);
    vertices.emplace_back(Point2D(x + w, y), colorWord);
    vertices.emplace_back(Point2D(x, y + h), colorWord);
    vertices.emplace_back(Point2D(x + w, y + h), colorWord);
    const uint16_t quad[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                              static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3)};
    indices.insert(indices.end(), quad, quad + 6);
  }

  BatchRenderer* renderer = nullptr;
  TransformationMatrix projection;
  SPTextureFrame white;
};

constexpr int BatchRendererTest::SIZE;

// The quad run length of the Linux layer's settings (Mesa's whole-draw
// limit of 1,020 indices).
constexpr GLsizei RUN_INDICES = 1020;

// The draws that quad batches of the given index counts go out in: runs
// of at most RUN_INDICES indices each.
std::vector<GLsizei> inRuns(const std::vector<GLsizei>& batches) {
  std::vector<GLsizei> draws;
  for (GLsizei batch : batches) {
    for (GLsizei done = 0; done < batch; done += RUN_INDICES) {
      draws.push_back(std::min<GLsizei>(RUN_INDICES, batch - done));
    }
  }
  return draws;
}

TEST_F(BatchRendererTest, QuadBatchesFlushAtTheirLimits) {
  ASSERT_EQ(static_cast<GLsizei>(renderer->getDriverSettings().quadRunIndices), RUN_INDICES);
  struct Row {
    const char* label;
    int quads;
    std::vector<GLsizei> drawIndexCounts;
  } rows[] = {
      {"one quad", 1, {6}},
      // The check before the 10,001st quad sees exactly 60,000 indices.
      {"10,001 quads are one batch (40,004 vertices)", 10001, {60006}},
      {"the 10,002nd quad flushes the full batch first", 10002, {60006, 6}},
      {"16,384 quads, 65,536 vertices: never one batch", 16384, {60006, 38298}},
      {"20,003 quads make three batches", 20003, {60006, 60006, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(BACKGROUND);
    resetGLCalls();
    for (int i = 0; i < row.quads - 1; ++i) addQuad(white, 0, 0, 1, 1, WHITE);
    // The last quad alone marks its pixel: its indices must point at its
    // own vertices in whichever batch it lands.
    addQuad(white, SIZE - 1, SIZE - 1, 1, 1, RED);
    renderer->flush();
    EXPECT_EQ(static_cast<int>(inRuns(row.drawIndexCounts).size()), glCalls().drawElements);
    EXPECT_EQ(inRuns(row.drawIndexCounts), glCalls().drawIndexCounts);
    const Pixels pixels = readScreen();
    EXPECT_TRUE(pixelIs(pixels, SIZE - 1, SIZE - 1, RED));
    EXPECT_TRUE(pixelIs(pixels, 0, 0, row.quads > 1 ? WHITE : BACKGROUND));
    EXPECT_TRUE(pixelIs(pixels, SIZE - 2, SIZE - 1, BACKGROUND));
  }
}

// Quads go out in draws of at most the settings' run length, and quads
// reaching outside the target in draws apart, in the order they came:
// the last of the overlapping quads still covers the pixel they share.
// With the portable settings (no run length) a batch is one draw.
TEST_F(BatchRendererTest, QuadsGoOutInRunsAndApartWhereTheyLeaveTheTarget) {
  struct Row {
    const char* label;
    uint32_t runIndices;
    int quads;
    // Quads drawn from x = SIZE - 1 over the right edge, by position.
    std::vector<int> outside;
    bool opaque;
    std::vector<GLsizei> drawIndexCounts;
  } rows[] = {
      {"one run", 1020, 170, {}, false, {1020}},
      {"runs of 170 quads", 1020, 400, {}, false, {1020, 1020, 360}},
      {"opaque quads too", 1020, 400, {}, true, {1020, 1020, 360}},
      {"a quad over the edge alone", 1020, 10, {4}, false, {24, 6, 30}},
      {"first and last over the edge", 1020, 10, {0, 9}, false, {6, 48, 6}},
      {"neighbours over the edge share a draw", 1020, 10, {3, 4, 5}, false, {18, 18, 24}},
      {"a full run, then one over the edge", 1020, 171, {170}, false, {1020, 6}},
      {"a run length that is no multiple of 6 holds whole quads", 1000, 400, {}, false, {996, 996, 408}},
      {"no run length: one draw", 0, 400, {4}, false, {2400}},
      {"no run length: opaque quads too", 0, 400, {}, true, {2400}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    util::GLDriverSettings settings = context->getDriverSettings();
    settings.quadRunIndices = row.runIndices;
    renderer->setDriverSettings(settings);
    clearTo(BACKGROUND);
    resetGLCalls();
    for (int i = 0; i < row.quads; ++i) {
      const bool out = std::find(row.outside.begin(), row.outside.end(), i) != row.outside.end();
      // Every quad covers pixel (SIZE - 1, 0); the last one is tinted red
      // (opaque quads take no tint: there it stays white over the blue).
      const bool last = i == row.quads - 1;
      addQuad(white, out ? SIZE - 1 : SIZE - 1.5f, 0, out ? 2 : 1.5f, 1, last ? RED : WHITE, row.opaque);
    }
    renderer->flush();
    EXPECT_EQ(row.drawIndexCounts, glCalls().drawIndexCounts);
    EXPECT_TRUE(pixelIs(readScreen(), SIZE - 1, 0, row.opaque ? WHITE : RED));
  }
}

// A stretch of drawing longer than the flush interval is handed to the GL
// before the next draw; the pixels are those of a frame drawn in one go.
TEST_F(BatchRendererTest, LongStretchesOfDrawingAreFlushedWithoutChangingPixels) {
  struct Row {
    const char* label;
    std::chrono::nanoseconds interval;
    bool flushes;
  } rows[] = {
      {"a stretch shorter than the interval", std::chrono::hours(1), false},
      {"a flush before every draw", std::chrono::nanoseconds(0), true},
      {"the portable settings never flush", util::GLDriverSettings().flushInterval, false},
  };
  std::vector<Pixels> results;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    util::GLDriverSettings settings = context->getDriverSettings();
    settings.flushInterval = row.interval;
    renderer->setDriverSettings(settings);
    clearTo(BACKGROUND);
    resetGLCalls();
    // Three draws of overlapping translucent quads.
    for (int i = 0; i < 400; ++i) {
      addQuad(white, static_cast<float>(i % (SIZE - 1)), static_cast<float>(i / 7 % (SIZE - 1)), 2, 2,
              i % 3 == 0 ? RGBA(200, 40, 40, 160) : RGBA(40, 200, 90, 120));
    }
    renderer->flush();
    EXPECT_EQ(3, glCalls().drawElements);
    EXPECT_EQ(row.flushes, glCalls().flush >= 2) << glCalls().flush << " flushes";
    if (!row.flushes) {
      EXPECT_EQ(0, glCalls().flush);
    }
    results.push_back(readScreen());
  }
  EXPECT_TRUE(results[0].rgba == results[1].rgba);
}

// Paced by a flush interval, triangles that have been pending for a
// quarter of it after a flush are drawn and handed to the GL before more
// are added, so the driver starts on them while the frame goes on; the
// next such draw waits twice as long. The pixels are those of one draw. A
// few pending triangles are not worth a draw of their own and wait on.
TEST_F(BatchRendererTest, PendingTrianglesWaitNoLongerThanTheFlushInterval) {
  const uint32_t many = BatchRenderer::PACED_MIN_INDICES / 6;
  struct Row {
    const char* label;
    std::chrono::nanoseconds interval;
    // Times each rectangle's two triangles are indexed.
    uint32_t repeats;
    // How long the first rectangle waits before the second is added.
    std::chrono::milliseconds pause;
    std::vector<GLsizei> drawIndexCounts;
  } rows[] = {
      {"every addition finds the pending ones due", std::chrono::nanoseconds(0), many, {},
       {GLsizei(6 * many), GLsizei(6 * many), GLsizei(6 * many)}},
      {"an interval longer than the frame", std::chrono::hours(1), many, {}, {GLsizei(18 * many)}},
      {"the portable settings never pace", util::GLDriverSettings().flushInterval, many, {}, {GLsizei(18 * many)}},
      {"too few pending to pace", std::chrono::nanoseconds(0), 1, {}, {18}},
      // 600 ms is past a quarter of the interval but short of all of it;
      // the third rectangle then comes long before the doubled wait of a
      // second, however slowly the paced draw runs.
      {"a quarter of the interval paces the frame's first draw", std::chrono::seconds(2), many,
       std::chrono::milliseconds(600), {GLsizei(6 * many), GLsizei(12 * many)}},
  };
  std::vector<Pixels> results;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    util::GLDriverSettings settings = context->getDriverSettings();
    settings.flushInterval = row.interval;
    renderer->setDriverSettings(settings);
    clearTo(BACKGROUND);
    resetGLCalls();
    // Three overlapping opaque rectangles of different colours: where they
    // overlap, the one added last shows.
    const RGBA colors[3] = {RED, GREEN, WHITE};
    for (int i = 0; i < 3; ++i) {
      std::vector<ColoredTriangleVertex> vertices;
      std::vector<uint16_t> indices;
      appendRectangle(vertices, indices, 2.0f + 3 * i, 2.0f + 2 * i, 8, 8, colors[i]);
      for (uint32_t r = 1; r < row.repeats; ++r) indices.insert(indices.end(), indices.begin(), indices.begin() + 6);
      if (i == 1) std::this_thread::sleep_for(row.pause);
      renderer->addColoredTriangles(vertices.data(), 4, indices.data(), static_cast<uint32_t>(indices.size()), 4);
    }
    const int flushesBeforeTheEnd = glCalls().flush;
    renderer->flush();
    EXPECT_EQ(row.drawIndexCounts, glCalls().drawIndexCounts);
    // Each paced draw was handed over at once.
    EXPECT_GE(flushesBeforeTheEnd, static_cast<int>(row.drawIndexCounts.size()) - 1);
    const Pixels pixels = readScreen();
    EXPECT_TRUE(pixelIs(pixels, 3, 3, RED));
    EXPECT_TRUE(pixelIs(pixels, 6, 5, GREEN));
    EXPECT_TRUE(pixelIs(pixels, 9, 7, WHITE));
    results.push_back(pixels);
  }
  for (const Pixels& result : results) EXPECT_TRUE(result.rgba == results[0].rgba);
}

// Quads, triangles and key changes added in any interleaving come out in
// the order they were added, with no flush between them: every step covers
// the same pixels, so the last step (blended over what came before) shows.
TEST_F(BatchRendererTest, InterleavedQuadsTrianglesAndKeyChangesKeepTheirOrder) {
  BlendState additive;
  additive.source = GL_ONE;
  additive.destination = GL_ONE;
  const RGBA BLUE(0, 0, 255, 255);
  const RGBA YELLOW(255, 255, 0, 255);
  enum Step { QUAD_GREEN, QUAD_BLUE, TRIANGLES_RED, TRIANGLES_BLUE, ADDITIVE, SOURCE_OVER };
  struct Row {
    const char* label;
    std::vector<Step> steps;
    RGBA expected;
  } rows[] = {
      // The second quad has a batch of its texture open already.
      {"quad, triangles, quad of the same texture", {QUAD_GREEN, TRIANGLES_RED, QUAD_BLUE}, BLUE},
      {"triangles, quad, triangles", {TRIANGLES_RED, QUAD_GREEN, TRIANGLES_BLUE}, BLUE},
      {"quad, blending changed, triangles", {QUAD_GREEN, ADDITIVE, TRIANGLES_RED}, YELLOW},
      {"triangles, blending changed, quad, blending back, triangles",
       {TRIANGLES_RED, ADDITIVE, QUAD_GREEN, SOURCE_OVER, TRIANGLES_BLUE},
       BLUE},
      {"triangles, quad, blending changed, triangles", {TRIANGLES_BLUE, QUAD_GREEN, ADDITIVE, TRIANGLES_RED}, YELLOW},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Black, so that a step that never reaches the pixels shows.
    clearTo(RGBA(0, 0, 0, 255));
    renderer->setBlendState(BlendState());
    for (Step step : row.steps) {
      std::vector<ColoredTriangleVertex> vertices;
      std::vector<uint16_t> indices;
      switch (step) {
        case QUAD_GREEN:
        case QUAD_BLUE:
          addQuad(white, 0, 0, 4, 4, step == QUAD_GREEN ? GREEN : BLUE);
          break;
        case TRIANGLES_RED:
        case TRIANGLES_BLUE:
          appendRectangle(vertices, indices, 0, 0, 4, 4, step == TRIANGLES_RED ? RED : BLUE);
          renderer->addColoredTriangles(vertices.data(), static_cast<uint32_t>(vertices.size()), indices.data(),
                                        static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(vertices.size()));
          break;
        case ADDITIVE:
          renderer->setBlendState(additive);
          break;
        case SOURCE_OVER:
          renderer->setBlendState(BlendState());
          break;
      }
    }
    renderer->flush();
    EXPECT_TRUE(regionIs(0, 0, 4, 4, row.expected));
  }
  renderer->setBlendState(BlendState());
}

// A batch of triangles whose every colour is opaque is drawn without
// blending under source-over (the destination would be weighted by zero),
// which spares the rasteriser reading and blending it; any other batch or
// blend state blends. The pixels are those of blending either way.
TEST_F(BatchRendererTest, OpaqueTriangleBatchesUnderSourceOverAreDrawnWithoutBlending) {
  BlendState additive;
  additive.source = GL_ONE;
  additive.destination = GL_ONE;
  // Premultiplied, over the translucent destination (0, 0, 128, 128).
  const RGBA destination(0, 0, 128, 128);
  const RGBA halfGreen(0, 128, 0, 128);
  struct Row {
    const char* label;
    BlendState blend;
    RGBA left;
    RGBA right;
    bool unblended;
    RGBA expectedLeft;
    RGBA expectedRight;
  } rows[] = {
      {"opaque colours, source-over", BlendState(), RED, GREEN, true, RED, GREEN},
      {"an opaque and a translucent colour, source-over", BlendState(), RED, halfGreen, false, RED,
       RGBA(0, 128, 64, 192)},
      {"opaque colours, additive", additive, RED, GREEN, false, RGBA(255, 0, 128, 255), RGBA(0, 255, 128, 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(destination);
    renderer->setBlendState(row.blend);
    std::vector<ColoredTriangleVertex> vertices;
    std::vector<uint16_t> indices;
    appendRectangle(vertices, indices, 0, 0, 4, 4, row.left);
    appendRectangle(vertices, indices, 4, 0, 4, 4, row.right);
    renderer->addColoredTriangles(vertices.data(), static_cast<uint32_t>(vertices.size()), indices.data(),
                                  static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(vertices.size()));
    resetGLCalls();
    renderer->flush();
    const std::vector<std::string> unblended = {"disable BLEND", "draw", "enable BLEND"};
    const std::vector<std::string> blended = {"draw"};
    EXPECT_EQ(row.unblended ? unblended : blended, glCalls().sequence);
    const Pixels pixels = readScreen();
    EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 4, row.expectedLeft, 1));
    EXPECT_TRUE(regionIs(pixels, 4, 0, 4, 4, row.expectedRight, 1));
    EXPECT_TRUE(regionIs(pixels, 8, 0, SIZE - 8, SIZE, destination, 1));
  }
  // The next batch, translucent, blends again.
  renderer->setBlendState(BlendState());
  clearTo(destination);
  std::vector<ColoredTriangleVertex> vertices;
  std::vector<uint16_t> indices;
  appendRectangle(vertices, indices, 0, 0, 4, 4, halfGreen);
  renderer->addColoredTriangles(vertices.data(), static_cast<uint32_t>(vertices.size()), indices.data(),
                                static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(vertices.size()));
  renderer->flush();
  EXPECT_TRUE(regionIs(0, 0, 4, 4, RGBA(0, 128, 64, 192), 1));
}

TEST_F(BatchRendererTest, TriangleBatchesNeverPass65535Vertices) {
  struct Piece {
    uint32_t vertices;
    // Times the piece's rectangle is indexed (6 indices each).
    uint32_t repeats;
  };
  struct Row {
    const char* label;
    std::vector<Piece> pieces;
    int draws;
  } rows[] = {
      {"65,535 vertices in three pieces are one batch", {{30000, 1}, {30000, 1}, {5535, 1}}, 1},
      {"a piece that would make 65,536 vertices flushes first", {{30000, 1}, {30000, 1}, {5536, 1}}, 2},
      {"geometry of 65,536 vertices is drawn on its own", {{4, 1}, {65536, 1}, {4, 1}}, 3},
      {"more than 60,000 pending indices flush before the next piece", {{4, 10001}, {4, 1}}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(BACKGROUND);
    resetGLCalls();
    std::vector<RGBA> colors;
    for (size_t i = 0; i < row.pieces.size(); ++i) {
      const Piece& piece = row.pieces[i];
      // Every vertex but the last four lies off screen and is never indexed;
      // the last four make column i, in a colour of the piece's own.
      const RGBA color(static_cast<uint8_t>(60 * (i + 1)), static_cast<uint8_t>(255 - 60 * i), 90, 255);
      colors.push_back(color);
      std::vector<ColoredTriangleVertex> vertices(piece.vertices - 4, ColoredTriangleVertex(Point2D(-10, -10), 0));
      std::vector<uint16_t> indices;
      appendRectangle(vertices, indices, static_cast<float>(i), 0, 1, SIZE, color);
      for (uint32_t r = 1; r < piece.repeats; ++r) indices.insert(indices.end(), indices.end() - 6, indices.end());
      renderer->addColoredTriangles(vertices.data(), piece.vertices, indices.data(),
                                    static_cast<uint32_t>(indices.size()), piece.vertices);
    }
    renderer->flush();
    EXPECT_EQ(row.draws, glCalls().drawElements);
    const Pixels pixels = readScreen();
    for (size_t i = 0; i < colors.size(); ++i) {
      EXPECT_TRUE(regionIs(pixels, static_cast<int32_t>(i), 0, 1, SIZE, colors[i])) << "column " << i;
    }
    EXPECT_TRUE(pixelIs(pixels, static_cast<int32_t>(colors.size()), 0, BACKGROUND));
  }
}

// A tessellation of two batches: the first full (65,535 vertices, a red
// rectangle at its end), the second a green rectangle whose indices count
// from the second batch's first vertex.
void buildTwoBatchTessellation(TessellationData& tessellation) {
  const uint32_t red = word(RED);
  const uint32_t green = word(GREEN);
  tessellation.reserveBatchVertices(TessellationData::MAX_BATCH_VERTICES);
  for (uint32_t i = 0; i < TessellationData::MAX_BATCH_VERTICES - 4; ++i) tessellation.addVertex(-10, -10, &red);
  const uint32_t* colors[2] = {&red, &green};
  for (int column = 0; column < 2; ++column) {
    if (column == 1) {
      ASSERT_TRUE(tessellation.reserveBatchVertices(4));
    }
    const float x = static_cast<float>(column);
    const uint16_t a = tessellation.addVertex(x, 0, colors[column]);
    const uint16_t b = tessellation.addVertex(x + 1, 0, colors[column]);
    const uint16_t c = tessellation.addVertex(x, 16, colors[column]);
    const uint16_t d = tessellation.addVertex(x + 1, 16, colors[column]);
    tessellation.addTriangle(a, b, c);
    tessellation.addTriangle(c, b, d);
  }
  tessellation.setColor(nullptr);
}

TEST_F(BatchRendererTest, TessellationsAreDrawnBatchByBatch) {
  TessellationData tessellation;
  buildTwoBatchTessellation(tessellation);
  ASSERT_EQ(2u, tessellation.getBatches().size());
  struct Row {
    const char* label;
    void (*draw)(BatchRenderer&, TessellationData&);
  } rows[] = {
      {"batched", [](BatchRenderer& r, TessellationData& t) { r.addColoredTriangles(t); r.flush(); }},
      {"drawn at once", [](BatchRenderer& r, TessellationData& t) { r.drawTessellation(t); }},
      {"retained in GL buffers", [](BatchRenderer& r, TessellationData& t) { r.drawGeometry(t, nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(BACKGROUND);
    resetGLCalls();
    row.draw(*renderer, tessellation);
    EXPECT_EQ(2, glCalls().drawElements);
    const Pixels pixels = readScreen();
    EXPECT_TRUE(regionIs(pixels, 0, 0, 1, SIZE, RED));
    EXPECT_TRUE(regionIs(pixels, 1, 0, 1, SIZE, GREEN));
    EXPECT_TRUE(regionIs(pixels, 2, 0, SIZE - 2, SIZE, BACKGROUND));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

// A framebuffer of SIDE x SIDE with a colour texture and, in the formats
// given (0: none), a depth buffer and a stencil buffer; one renderbuffer
// serves both when depth is GL_DEPTH24_STENCIL8_OES.
class OffscreenTarget {
 public:
  static constexpr int SIDE = 32;

  OffscreenTarget(GLenum depth, GLenum stencil) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, SIDE, SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depth != 0) attach(depth, depth == GL_DEPTH24_STENCIL8_OES);
    if (stencil != 0) attach(stencil, false, GL_STENCIL_ATTACHMENT);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~OffscreenTarget() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
    glDeleteTextures(1, &texture);
  }

  // The pixels, top row first.
  Pixels read() const {
    Pixels pixels;
    pixels.width = SIDE;
    pixels.height = SIDE;
    pixels.rgba.resize(SIDE * SIDE * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Row by row, the top (y = 0 under the test's projection) first.
    for (int row = 0; row < SIDE; ++row) {
      glReadPixels(0, SIDE - 1 - row, SIDE, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data() + row * SIDE * 4);
    }
    return pixels;
  }

  GLuint framebuffer = 0;
  bool complete = false;

 private:
  void attach(GLenum format, bool alsoStencil, GLenum attachment = GL_DEPTH_ATTACHMENT) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, format, SIDE, SIDE);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
    if (alsoStencil) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, name);
    renderbuffers.push_back(name);
  }

  GLuint texture = 0;
  std::vector<GLuint> renderbuffers;
};

// A shape of two crossing bars (9 x 3 and 3 x 8.5) from (x, y), whose coat
// overlaps itself, in one colour (premultiplied).
std::unique_ptr<TessellationData> crossShape(float x, float y, const RGBA& color) {
  std::unique_ptr<TessellationData> shape(new TessellationData());
  const uint32_t colorWord = word(color);
  shape->beginCoat();
  shape->markCoatOverlapping();
  shape->reserveBatchVertices(8);
  const float bars[2][4] = {{x, y + 2, 9, 3}, {x + 3, y, 3, 8.5f}};
  for (const float* bar : bars) {
    const uint16_t a = shape->addVertex(bar[0], bar[1], &colorWord);
    const uint16_t b = shape->addVertex(bar[0] + bar[2], bar[1], &colorWord);
    const uint16_t c = shape->addVertex(bar[0], bar[1] + bar[3], &colorWord);
    const uint16_t d = shape->addVertex(bar[0] + bar[2], bar[1] + bar[3], &colorWord);
    shape->addTriangle(a, b, c);
    shape->addTriangle(c, b, d);
  }
  return shape;
}

// Draws shapes into target as a graphics context draws shapes that blend
// each pixel once (under a clip of (4, 6, 20, 18) with clip) and reads it
// back; draws counts the draws the shapes took.
Pixels drawBlendingOnce(BatchRenderer& renderer, const OffscreenTarget& target,
                        const std::vector<std::unique_ptr<TessellationData>>& shapes, bool clip, int& draws) {
  TransformationMatrix projection;
  projection.setOrthographic(0, OffscreenTarget::SIDE, OffscreenTarget::SIDE, 0, -1, 1);
  renderer.setRenderTarget(target.framebuffer, OffscreenTarget::SIDE, OffscreenTarget::SIDE, true);
  renderer.setProjection(&projection);
  renderer.clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                       Color4<float>(0.2f, 0.4f, 0.6f, 1), true);
  StencilClip stencil(renderer, [] {}, [] {});
  if (clip) {
    const path::SPPath clipPath = std::make_shared<path::Path>();
    clipPath->rect(4, 6, 20, 18);
    stencil.addClip(1, clipPath, false);
  }
  StencilMode mark;
  StencilMode paint;
  StencilMode end;
  stencil.prepareBlendingOnce(clip, mark, paint, end);
  renderer.flush();
  resetGLCalls();
  for (const std::unique_ptr<TessellationData>& shape : shapes) {
    renderer.setStencilMode(end);
    renderer.addColoredTrianglesBlendingOnce(*shape, mark, paint);
  }
  renderer.flush();
  draws = glCalls().drawElements;
  renderer.setStencilMode(StencilMode());
  return target.read();
}

// Shapes that blend each pixel once (each two crossing bars, translucent,
// over each other and over themselves) come out the same ordered by depth
// in one draw, on a target with a depth buffer, as in layers of mark and
// paint passes on a target with only a stencil buffer: with and without a
// clip, and when a 16-bit depth buffer runs out of depths and is cleared
// between batches.
TEST_F(BatchRendererTest, ShapesBlendingOnceOrderedByDepthMatchTheLayeredPasses) {
  struct Row {
    const char* label;
    GLenum depth;     // of the depth-ordered target
    GLenum stencil;   // beside that depth buffer
    int shapes;
    bool clip;        // to (4, 6, 20, 18)
    int depthDraws;   // expected on the depth-ordered target
  } rows[] = {
      {"scattered", GL_DEPTH24_STENCIL8_OES, 0, 60, false, 1},
      {"scattered, clipped", GL_DEPTH24_STENCIL8_OES, 0, 60, true, 1},
      // 16 units of 2^-16 apart, a cleared buffer holds 4095 shapes.
      {"more shapes than a 16-bit buffer has depths", GL_DEPTH_COMPONENT16, 0, 4200, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Made before they are drawn: each shape's own tessellation.
    std::vector<std::unique_ptr<TessellationData>> shapes;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % range;
    };
    for (int i = 0; i < row.shapes; ++i) {
      const RGBA color(static_cast<uint8_t>(next(128)), static_cast<uint8_t>(next(128)),
                       static_cast<uint8_t>(next(128)), static_cast<uint8_t>(128 + next(100)));
      // Premultiplied.
      const RGBA premultiplied(static_cast<uint8_t>(color.r * color.a / 255), static_cast<uint8_t>(color.g * color.a / 255),
                               static_cast<uint8_t>(color.b * color.a / 255), color.a);
      const float x = static_cast<float>(next(24)) + 0.3f;
      const float y = static_cast<float>(next(24)) + 0.6f;
      shapes.push_back(crossShape(x, y, premultiplied));
    }
    const OffscreenTarget ordered(row.depth, row.stencil);
    const OffscreenTarget layered(0, GL_STENCIL_INDEX8);
    ASSERT_TRUE(ordered.complete && layered.complete);
    int orderedDraws = 0;
    int layeredDraws = 0;
    const Pixels expected = drawBlendingOnce(*renderer, layered, shapes, row.clip, layeredDraws);
    const Pixels got = drawBlendingOnce(*renderer, ordered, shapes, row.clip, orderedDraws);
    EXPECT_EQ(orderedDraws, row.depthDraws);
    EXPECT_GT(layeredDraws, 2) << "the layered passes are the other way";
    for (int32_t y = 0; y < OffscreenTarget::SIDE; ++y) {
      for (int32_t x = 0; x < OffscreenTarget::SIDE; ++x) {
        ASSERT_EQ(got.at(x, y), expected.at(x, y)) << "at " << x << ", " << y;
      }
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

// On a target without a depth buffer, shapes that blend once wait in layers:
// each goes one layer above the shapes it meets, and each layer costs a mark
// and a paint pass. A shape over an earlier one blends over it.
TEST_F(BatchRendererTest, WithoutADepthBufferShapesBlendingOnceWaitInLayers) {
  const RGBA blue(0, 0, 128, 128);
  const RGBA red(128, 0, 0, 128);
  struct Row {
    const char* label;
    std::vector<Point2D> crosses;  // blue, red, blue, red, ...
    int draws;
    // Where the bars of the first cross cross: the background (51, 102,
    // 153) under each shape there once.
    RGBA firstCrossing;
  } rows[] = {
      {"three apart share one layer", {Point2D(1, 1), Point2D(20, 1), Point2D(1, 20)}, 2, RGBA(25, 51, 204, 255)},
      {"two pairs that meet within each pair, interleaved",
       {Point2D(1, 1), Point2D(4, 1), Point2D(20, 20), Point2D(23, 20)}, 4, RGBA(140, 25, 102, 255)},
  };
  const OffscreenTarget layered(0, GL_STENCIL_INDEX8);
  ASSERT_TRUE(layered.complete);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<std::unique_ptr<TessellationData>> shapes;
    for (size_t i = 0; i < row.crosses.size(); ++i) {
      shapes.push_back(crossShape(row.crosses[i].x, row.crosses[i].y, i % 2 == 0 ? blue : red));
    }
    int draws = 0;
    const Pixels pixels = drawBlendingOnce(*renderer, layered, shapes, false, draws);
    EXPECT_EQ(draws, row.draws);
    const RGBA got = pixels.at(5, 4);
    EXPECT_TRUE(got.near(row.firstCrossing, 2)) << got;
  }
}

TEST_F(BatchRendererTest, OpaqueQuadsWriteTheTexelExactly) {
  const RGBA texel(10, 20, 30, 128);
  SPTextureFrame frame = frameOf(makeTexture(1, 1, {texel}));
  const RGBA under(200, 100, 50, 255);
  clearTo(under);
  addQuad(frame, 0, 0, 8, SIZE, WHITE, true);
  addQuad(frame, 8, 0, 8, SIZE, WHITE, false);
  renderer->flush();
  EXPECT_EQ(2, glCalls().drawElements);

  const Pixels pixels = readScreen();
  // Opaque: blending off and colour 1, whatever the texel's alpha.
  EXPECT_TRUE(regionIs(pixels, 0, 0, 8, SIZE, texel));
  // Coloured: premultiplied source-over.
  const float keep = 1 - 128 / 255.0f;
  const RGBA blended(static_cast<uint8_t>(10 + 200 * keep + 0.5f), static_cast<uint8_t>(20 + 100 * keep + 0.5f),
                     static_cast<uint8_t>(30 + 50 * keep + 0.5f), 255);
  EXPECT_TRUE(regionIs(pixels, 8, 0, 8, SIZE, blended, 1));
  GLboolean blending = GL_FALSE;
  glGetBooleanv(GL_BLEND, &blending);
  EXPECT_EQ(GL_TRUE, blending);
}

TEST_F(BatchRendererTest, QuadsFlushWhenTheirBatchKeyChanges) {
  SPTexture2D textureA = makeTexture(2, 1, {RED, GREEN});
  SPTexture2D textureB = makeTexture(1, 1, {GREEN});
  const SPTextureFrame frames[3] = {frameOf(textureA), std::make_shared<TextureFrame>(textureA, Rect(1, 0, 1, 1)),
                                    frameOf(textureB)};
  struct Step {
    // A frame index, or -1 for a coloured rectangle of triangles.
    int frame;
    bool opaque;
  };
  struct Row {
    const char* label;
    std::vector<Step> steps;
    int draws;
  } rows[] = {
      {"frames on one texture share a batch", {{0, false}, {1, false}}, 1},
      {"a frame on another texture flushes", {{0, false}, {2, false}}, 2},
      {"an opaque quad after coloured ones flushes them", {{0, false}, {0, true}}, 2},
      {"a coloured quad after opaque ones flushes them", {{0, true}, {1, false}}, 2},
      {"opaque quads of one texture share a batch", {{0, true}, {1, true}}, 1},
      {"another texture flushes the pending triangles too", {{0, false}, {-1, false}, {2, false}}, 3},
      // The quad goes over the triangles added before it, not into the
      // earlier batch of its texture under them.
      {"the same texture after triangles draws them first", {{0, false}, {-1, false}, {1, false}}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    renderer->setTextureFrame(nullptr);
    resetGLCalls();
    for (const Step& step : row.steps) {
      if (step.frame < 0) {
        std::vector<ColoredTriangleVertex> vertices;
        std::vector<uint16_t> indices;
        appendRectangle(vertices, indices, 0, 0, 4, 4, RED);
        renderer->addColoredTriangles(vertices.data(), 4, indices.data(), 6, 4);
      } else {
        addQuad(frames[step.frame], 0, 0, 4, 4, WHITE, step.opaque);
      }
    }
    renderer->flush();
    EXPECT_EQ(row.draws, glCalls().drawElements);
  }
}

// Coloured quads of several textures wait in one batch per texture where
// that keeps every pixel's order: a quad joins its texture's batch unless a
// later batch has a quad in the same grid cells. The screen shows 128 x 128
// units here, so a grid cell (32 units) is 4 pixels and a quad of 24 units
// stays in one cell.
TEST_F(BatchRendererTest, QuadsOfSeveralTexturesShareBatchesWhereTheyCannotOverlap) {
  const SPTextureFrame red = frameOf(makeTexture(1, 1, {RED}));
  const SPTextureFrame green = frameOf(makeTexture(1, 1, {GREEN}));
  TransformationMatrix wide;
  wide.setOrthographic(0, 128, 128, 0, -1, 1);
  renderer->setProjection(&wide);
  struct Quad {
    const SPTextureFrame* frame;
    float x;
    float y;
  };
  struct Probe {
    int x;
    int y;
    RGBA expected;
  };
  struct Row {
    const char* label;
    std::vector<Quad> quads;
    int draws;
    std::vector<Probe> probes;
  } rows[] = {
      {"a quad apart from the later batch joins its texture's batch",
       {{&red, 0, 0}, {&green, 64, 64}, {&red, 64, 0}},
       2,
       {{1, 1, RED}, {9, 9, GREEN}, {9, 1, RED}}},
      {"a quad over a later batch's quad opens a batch and lands on top",
       {{&red, 0, 0}, {&green, 64, 64}, {&red, 64, 64}},
       3,
       {{1, 1, RED}, {9, 9, RED}}},
      {"a quad under its own texture's batch only joins it",
       {{&red, 0, 0}, {&green, 64, 64}, {&green, 0, 0}, {&red, 96, 96}},
       2,
       {{1, 1, GREEN}, {9, 9, GREEN}, {13, 13, RED}}},
      {"quads in a neighbouring cell of a later batch still join",
       {{&red, 0, 0}, {&green, 32, 0}, {&red, 0, 32}},
       2,
       {{1, 1, RED}, {5, 1, GREEN}, {1, 5, RED}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(BACKGROUND);
    resetGLCalls();
    for (const Quad& quad : row.quads) addQuad(*quad.frame, quad.x, quad.y, 24, 24, WHITE);
    renderer->flush();
    EXPECT_EQ(row.draws, glCalls().drawElements);
    const Pixels pixels = readScreen();
    for (const Probe& probe : row.probes) {
      EXPECT_TRUE(pixelIs(pixels, probe.x, probe.y, probe.expected)) << "at (" << probe.x << ", " << probe.y << ")";
    }
  }
  renderer->setProjection(&projection);
}

TEST_F(BatchRendererTest, TextureCoordinatesComeFromTheFrameAndSourceRectangle) {
  // Texels red, green in the top row; the frame is the right column.
  SPTexture2D texture = makeTexture(2, 2, {RED, GREEN, WHITE, BACKGROUND});
  SPTextureFrame frame = std::make_shared<TextureFrame>(texture, Rect(1, 0, 1, 2));
  clearTo(RGBA(0, 0, 0, 255));
  const uint32_t white = word(WHITE);
  // Source (0, 0, 1, 1) of the frame: its top texel, green.
  renderer->addTexturedQuad(frame, TransformationMatrix::identity, &white, false, 0, 0, 1, 1, 0, 0, 4, 4);
  // Source (0, 1, 1, 1): its bottom texel, the background colour.
  TransformationMatrix moved;
  moved.translate(8, 0);
  renderer->addTexturedQuad(frame, moved, &white, false, 0, 1, 1, 1, 0, 0, 4, 4);
  renderer->flush();
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 4, GREEN));
  EXPECT_TRUE(regionIs(pixels, 8, 0, 4, 4, BACKGROUND));
  EXPECT_TRUE(regionIs(pixels, 4, 0, 4, 4, RGBA(0, 0, 0, 255)));
}

TEST_F(BatchRendererTest, TopOfTheCanvasIsTheFirstRowReadBack) {
  addQuad(white, 0, 0, SIZE, 1, RED);
  renderer->flush();
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 0, 0, SIZE, 1, RED));
  EXPECT_TRUE(regionIs(pixels, 0, 1, SIZE, SIZE - 1, BACKGROUND));
}

TEST_F(BatchRendererTest, DiscardedGeometryNeverReappears) {
  // Quads, then triangles: each kind is discarded while it is the one
  // pending (adding the other kind would draw it).
  addQuad(white, 0, 0, 4, 4, RED);
  renderer->discardPending();
  std::vector<ColoredTriangleVertex> vertices;
  std::vector<uint16_t> indices;
  appendRectangle(vertices, indices, 0, 8, 4, 4, RED);
  renderer->addColoredTriangles(vertices.data(), 4, indices.data(), 6, 4);
  renderer->discardPending();

  addQuad(white, 12, 12, 4, 4, GREEN);
  renderer->flush();
  EXPECT_EQ(1, glCalls().drawElements);
  EXPECT_EQ(std::vector<GLsizei>{6}, glCalls().drawIndexCounts);
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 12, 12, 4, 4, GREEN));
  EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 12, BACKGROUND));
}

TEST_F(BatchRendererTest, AlphaTestDiscardsTexelsAtOrBelowTheThreshold) {
  // Alphas 1/255 (about 0.004) and 5/255 (about 0.02) against 0.01.
  SPTextureFrame frame = frameOf(makeTexture(2, 1, {RGBA(1, 1, 1, 1), RGBA(5, 5, 5, 5)}));
  glDisable(GL_BLEND);
  const uint32_t white = word(WHITE);
  renderer->drawAlphaTestedQuad(frame, TransformationMatrix::identity, &white, 0, 0, frame->getRect().width,
                                frame->getRect().height, 0, 0, SIZE, SIZE, 0.01f);
  glEnable(GL_BLEND);
  EXPECT_EQ(1, glCalls().drawElements);
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 0, 0, SIZE / 2, SIZE, BACKGROUND));
  EXPECT_TRUE(regionIs(pixels, SIZE / 2, 0, SIZE / 2, SIZE, RGBA(5, 5, 5, 5)));
}

TEST_F(BatchRendererTest, PatternBoundsAreTheFrameEdgesInTextureCoordinates) {
  SPTexture2D texture = makeTexture(8, 8, std::vector<RGBA>(64, RED));
  struct Row {
    const char* label;
    Rect frame;
    float boundX;
    float boundY;
  } rows[] = {
      {"the whole texture", Rect(0, 0, 8, 8), 1, 1},
      {"the left half", Rect(0, 0, 4, 8), 4 / 8.0f, 1},
      {"the top-right quarter, at the right edge", Rect(4, 0, 4, 4), 1, 4 / 8.0f},
  };
  const Point2D corners[4] = {Point2D(0, 0), Point2D(4, 0), Point2D(0, 4), Point2D(4, 4)};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Pattern pattern(std::make_shared<TextureFrame>(texture, row.frame), GraphicsContext::PATTERN_NO_REPEAT);
    renderer->drawPatternTriangles(corners, indices, 6, pattern, TransformationMatrix::identity, 1);
    const ShaderProgram& program = *renderer->getProgram(PROGRAM_PATTERN_NO_REPEAT);
    GLfloat bounds[2] = {};
    glGetUniformfv(program.getName(), program.getUniformLocation(ShaderProgram::UNIFORM_COORD_BOUNDS), bounds);
    EXPECT_FLOAT_EQ(row.boundX, bounds[0]);
    EXPECT_FLOAT_EQ(row.boundY, bounds[1]);
    GLfloat size[2] = {};
    glGetUniformfv(program.getName(), program.getUniformLocation(ShaderProgram::UNIFORM_PATTERN), size);
    EXPECT_EQ(row.frame.width, size[0]);
    EXPECT_EQ(row.frame.height, size[1]);
  }
  // The last pattern, 4 x 4 pixels, covers exactly its quad.
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 4, RED));
  EXPECT_TRUE(regionIs(pixels, 4, 0, 4, 4, BACKGROUND));
}

TEST_F(BatchRendererTest, RepeatedPatternOfAnImageWithOddSidesShowsEveryTexel) {
  // A 3 x 3 image lives in a 4 x 4 texture; each copy must show its three
  // columns and three rows, never fewer texels stretched over the copy.
  const RGBA columns[3] = {RED, GREEN, WHITE};
  std::vector<RGBA> texels;
  for (int y = 0; y < 3; ++y) texels.insert(texels.end(), columns, columns + 3);
  SPImage image = std::make_shared<Image>();
  ASSERT_TRUE(image->initWithBytes(texels.data(), static_cast<int64_t>(texels.size() * 4), Image::IMAGE_FORMAT_RAW, 3,
                                   3, 8));
  SPTexture2D texture = std::make_shared<Texture2D>();
  ASSERT_TRUE(texture->initWithImage(image));
  ASSERT_EQ(4u, texture->getPixelsWide());
  texture->setAliasTexParameters();
  renderer->onTextureDirty();

  Pattern pattern(std::make_shared<TextureFrame>(texture), GraphicsContext::PATTERN_REPEAT);
  const Point2D corners[4] = {Point2D(0, 0), Point2D(9, 0), Point2D(0, 6), Point2D(9, 6)};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  renderer->drawPatternTriangles(corners, indices, 6, pattern, TransformationMatrix::identity, 1);
  const Pixels pixels = readScreen();
  for (int x = 0; x < 9; ++x) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(regionIs(pixels, x, 0, 1, 6, columns[x % 3]));
  }
  EXPECT_TRUE(regionIs(pixels, 9, 0, 1, 6, BACKGROUND));
}

TEST_F(BatchRendererTest, RetainedGeometryIsRewrittenWhenItsLayoutChanges) {
  // Plain positions for a fill colour, coloured vertices for per-vertex
  // colours: a buffer holding one must not be drawn as the other, even when
  // the geometry itself did not change.
  TessellationData tessellation;
  const uint32_t green = word(GREEN);
  tessellation.beginCoat();
  const uint16_t a = tessellation.addVertex(0, 0, &green);
  const uint16_t b = tessellation.addVertex(8, 0, &green);
  const uint16_t c = tessellation.addVertex(0, 8, &green);
  const uint16_t d = tessellation.addVertex(8, 8, &green);
  tessellation.addTriangle(a, b, c);
  tessellation.addTriangle(c, b, d);
  tessellation.setColor(nullptr);

  const uint32_t red = word(RED);
  struct Row {
    const char* label;
    const uint32_t* color;
    RGBA expected;
  } rows[] = {
      {"a fill colour", &red, RED},
      {"the vertex colours, unchanged geometry", nullptr, GREEN},
      {"a fill colour again", &red, RED},
      {"the vertex colours again", nullptr, GREEN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    clearTo(BACKGROUND);
    renderer->drawGeometry(tessellation, row.color);
    tessellation.setChanged(false);
    const Pixels pixels = readScreen();
    EXPECT_TRUE(regionIs(pixels, 0, 0, 8, 8, row.expected));
    EXPECT_TRUE(regionIs(pixels, 8, 0, 8, 8, BACKGROUND));
  }
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound);
}

TEST_F(BatchRendererTest, RetainedBuffersAreDeletedAfterTheirGeometryDies) {
  const uint32_t green = word(GREEN);
  GLuint names[2] = {0, 0};
  {
    TessellationData tessellation;
    tessellation.beginCoat();
    const uint16_t a = tessellation.addVertex(0, 0, &green);
    const uint16_t b = tessellation.addVertex(8, 0, &green);
    const uint16_t c = tessellation.addVertex(0, 8, &green);
    tessellation.addTriangle(a, b, c);
    renderer->drawGeometry(tessellation, nullptr);
    names[0] = tessellation.vertexBuffer;
    names[1] = tessellation.indexBuffer;
    ASSERT_TRUE(glIsBuffer(names[0]));
    ASSERT_TRUE(glIsBuffer(names[1]));
  }
  // Deleted while drawing goes on, not behind the renderer's back.
  EXPECT_EQ(2u, renderer->getPendingBufferDeletionCount());
  renderer->flush();
  EXPECT_EQ(0u, renderer->getPendingBufferDeletionCount());
  EXPECT_FALSE(glIsBuffer(names[0]));
  EXPECT_FALSE(glIsBuffer(names[1]));

  // A copy holds no names of its own, and names made under another
  // renderer's watch are never deleted by this one.
  TessellationData stranger;
  stranger.vertexBuffer = 12345;
  stranger.indexBuffer = 12346;
  renderer->releaseBuffers(&stranger, stranger.vertexBuffer, stranger.indexBuffer);
  EXPECT_EQ(0u, renderer->getPendingBufferDeletionCount());
  stranger.vertexBuffer = 0;
  stranger.indexBuffer = 0;
}

TEST_F(BatchRendererTest, UnchangedStateCostsNoGLCall) {
  addQuad(white, 0, 0, 4, 4, WHITE);
  renderer->flush();
  resetGLCalls();
  addQuad(white, 4, 0, 4, 4, WHITE);
  renderer->flush();
  EXPECT_EQ(1, glCalls().drawElements);
  EXPECT_EQ(0, glCalls().useProgram);
  EXPECT_EQ(0, glCalls().bindTexture);
  EXPECT_EQ(0, glCalls().uniformMatrix4fv);

  // A texture bound behind the renderer's back is bound again after the
  // notification.
  GraphicsContext::notifyTextureDirty();
  addQuad(white, 8, 0, 4, 4, WHITE);
  renderer->flush();
  EXPECT_EQ(1, glCalls().bindTexture);
}

// A program is built when a draw first needs it, in the middle of whatever
// else shares the GL context: an error that other code left in GL stays for
// that code to read, and the draw goes out.
TEST_F(BatchRendererTest, ProgramsAreBuiltOnFirstUseAndLeaveOtherCodesErrorsAlone) {
  for (int kind = 0; kind < PROGRAM_COUNT; ++kind) {
    EXPECT_EQ(nullptr, renderer->getProgram(static_cast<ShaderProgramKind>(kind)));
  }
  glEnable(0xFFFF);
  std::vector<ColoredTriangleVertex> vertices;
  std::vector<uint16_t> indices;
  appendRectangle(vertices, indices, 0, 0, 8, 8, RED);
  renderer->drawColoredTriangles(vertices.data(), indices.data(), static_cast<uint32_t>(indices.size()));
  renderer->flush();
  ASSERT_NE(nullptr, renderer->getProgram(PROGRAM_VERTEX_COLOR));
  EXPECT_EQ(nullptr, renderer->getProgram(PROGRAM_GRADIENT));
  EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), glGetError());
  EXPECT_TRUE(regionIs(readScreen(), 0, 0, 8, 8, RED));
}

TEST_F(BatchRendererTest, ContextResetRebuildsProgramsAndForgetsTheCaches) {
  addQuad(white, 0, 0, 4, 4, WHITE);
  renderer->flush();
  addQuad(white, 0, 0, 4, 4, RED);
  GraphicsContext::notifyContextReset();
  resetGLCalls();

  addQuad(white, 4, 4, 4, 4, GREEN);
  renderer->flush();
  EXPECT_EQ(1, glCalls().drawElements);
  EXPECT_GE(glCalls().useProgram, 1);
  EXPECT_EQ(1, glCalls().bindTexture);
  EXPECT_EQ(1, glCalls().uniformMatrix4fv);
  // The program the quad needs was built anew; the others wait for a use.
  int made = 0;
  for (int kind = 0; kind < PROGRAM_COUNT; ++kind) {
    const ShaderProgram* program = renderer->getProgram(static_cast<ShaderProgramKind>(kind));
    if (program == nullptr) continue;
    ++made;
    EXPECT_NE(0u, program->getName());
  }
  EXPECT_EQ(1, made);
  // The reset cleared with the initial state; the pending red quad is gone.
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 4, 4, 4, 4, GREEN));
  EXPECT_TRUE(regionIs(pixels, 0, 0, 4, 4, RGBA(0, 0, 0, 255)));
}

TEST_F(BatchRendererTest, TheLastUserDestroysTheRendererAndANewOneStartsFresh) {
  EXPECT_EQ(renderer, BatchRenderer::getInstance());
  BatchRenderer::releaseInstance();
  // Still one user: the renderer lives and draws.
  addQuad(white, 0, 0, 4, 4, RED);
  renderer->flush();
  EXPECT_TRUE(pixelIs(0, 0, RED));

  BatchRenderer::releaseInstance();
  renderer = nullptr;

  renderer = BatchRenderer::getInstance();
  renderer->setProjection(&projection);
  resetGLCalls();
  addQuad(white, 8, 8, 4, 4, GREEN);
  renderer->flush();
  EXPECT_GE(glCalls().useProgram, 1);
  EXPECT_TRUE(pixelIs(8, 8, GREEN));
}

TEST_F(BatchRendererTest, GLStateDirtFlushesOnlyWithACurrentContext) {
  addQuad(white, 0, 0, 4, 4, RED);
  GraphicsContext::notifyGLStateDirty();
  EXPECT_EQ(0, glCalls().drawElements);
  EXPECT_TRUE(renderer->getDevice().isExternalGLStateTouched());

  // The renderer only compares the current context with null.
  int notAContext = 0;
  renderer->setCurrentContext(reinterpret_cast<GraphicsContext*>(&notAContext));
  renderer->setStencilTestEnabled(true);
  GraphicsContext::notifyGLStateDirty();
  renderer->setCurrentContext(nullptr);
  EXPECT_EQ(1, glCalls().drawElements);
  EXPECT_FALSE(renderer->isStencilTestEnabled());
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint enabled = 0;
  glGetVertexAttribiv(ShaderProgram::ATTRIBUTE_COLOR, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(1, enabled);
  glGetVertexAttribiv(ShaderProgram::ATTRIBUTE_TEXCOORD, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(1, enabled);
  EXPECT_TRUE(pixelIs(0, 0, RED));

  renderer->restoreGLState();
  EXPECT_FALSE(renderer->getDevice().isExternalGLStateTouched());
}

TEST_F(BatchRendererTest, CachesFollowGLAfterAnExternalRendererGivesItBack) {
  SPTextureFrame green = frameOf(makeTexture(1, 1, {GREEN}));
  // The left half of the screen, in window coordinates.
  const Rect leftHalf(0, 0, SIZE / 2, SIZE);
  renderer->setScissorRect(leftHalf);
  addQuad(green, 0, 0, SIZE, 1, WHITE);
  renderer->flush();

  // What an external renderer leaves behind once it has given GL back:
  // another program and texture, the scissor test off.
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_COLOR);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_TEXCOORD);
  renderer->getDevice().setExternalGLStateTouched(true);
  renderer->syncAfterExternalRenderer();
  EXPECT_FALSE(renderer->getDevice().isExternalGLStateTouched());
  EXPECT_EQ(-1, renderer->getBoundTexture());

  renderer->setScissorRect(leftHalf);
  addQuad(green, 0, 4, SIZE, 4, WHITE);
  renderer->flush();
  const Pixels pixels = readScreen();
  EXPECT_TRUE(regionIs(pixels, 0, 4, SIZE / 2, 4, GREEN));
  EXPECT_TRUE(regionIs(pixels, SIZE / 2, 4, SIZE / 2, 4, BACKGROUND));
  renderer->setScissorRect(Rect());
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  glDeleteTextures(1, &other);
  renderer->onTextureDirty();
}

}  // namespace
}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

#include "tarvo/graphics/gles2/BatchRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/HostServices.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The device holds that getInstance took and releaseInstance lets go,
// newest last.
std::vector<std::shared_ptr<Device>>& heldDevices() {
  static std::vector<std::shared_ptr<Device>>* held = new std::vector<std::shared_ptr<Device>>();
  return *held;
}

const uint32_t WHITE = 0xFFFFFFFFu;

typedef path::TessellationData::Batch TessellationBatch;

// Calls draw for each batch of the tessellation; a tessellation that
// recorded no batches is one batch from its first vertex.
template <class F>
void forEachBatch(const path::TessellationData& tessellation, uint32_t vertexCount, F draw) {
  const std::vector<TessellationBatch>& batches = tessellation.getBatches();
  if (batches.empty()) {
    draw(TessellationBatch{0, vertexCount, 0, tessellation.getIndexCount(), 0, false});
    return;
  }
  for (const TessellationBatch& batch : batches) {
    if (batch.indexCount > 0) draw(batch);
  }
}

const void* bufferOffset(size_t offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)); }

const uint8_t* bytesOf(const uint32_t* color) { return reinterpret_cast<const uint8_t*>(color); }

// Whether every vertex's colour has an alpha of 255.
bool allOpaque(const std::vector<ColoredTriangleVertex>& vertices) {
  for (const ColoredTriangleVertex& vertex : vertices) {
    if (bytesOf(&vertex.color)[3] != 0xFF) return false;
  }
  return true;
}

}  // namespace

BatchRenderer* BatchRenderer::getInstance() {
  heldDevices().push_back(Device::forGLContext(util::HostServices::getGLContext()));
  return &heldDevices().back()->getRenderer();
}

void BatchRenderer::releaseInstance() {
  std::vector<std::shared_ptr<Device>>& held = heldDevices();
  if (held.empty()) return;
  std::shared_ptr<Device> last = std::move(held.back());
  held.pop_back();
}

BatchRenderer::BatchRenderer(Device& device)
    : quadBatchCount(0),
      quadColorsWhite(true),
      cellBatch(QUAD_GRID_SIDE * QUAD_GRID_SIDE, 0),
      cellStamp(QUAD_GRID_SIDE * QUAD_GRID_SIDE, 0),
      gridStamp(1),
      nextQuadVertex(0),
      triangleVertexBase(0),
      device(device),
      currentContext(nullptr) {
  quadVertices.reserve(20000);
  opaqueQuadVertices.reserve(1000);
  quadIndices.reserve(20000);
  triangleVertices.reserve(20000);
  triangleIndices.reserve(20000);
  GraphicsContext::addDirtyListener(this);
  applyInitialGLState();
  path::TessellationData::addBufferReleaser(this);
}

BatchRenderer::~BatchRenderer() {
  path::TessellationData::removeBufferReleaser(this);
  deleteReleasedBuffers();
  deletePrograms();
  GraphicsContext::removeDirtyListener(this);
  currentFrame.reset();
}

void BatchRenderer::applyInitialGLState() {
  drawState.applyBlend(BlendState(), true);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_POSITION);
  drawState.applyStencil(StencilMode(), true);
  glDisable(GL_SCISSOR_TEST);
  drawState.assumeScissorOff();
  glClearColor(0, 0, 0, 1);
  // The framebuffer bound now may be none at all: a canvas that was the
  // last user of the previous renderer deleted its own framebuffer, which
  // leaves the binding at 0, and a headless GL context has no default
  // framebuffer. Clearing that would only record a GL error that the
  // program checks below take for their own.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
}

ShaderProgram& BatchRenderer::programOf(ShaderProgramKind kind) {
  std::unique_ptr<ShaderProgram>& made = programs[kind];
  if (!made) {
    // Built in the middle of other GL work: a GL error pending from other
    // code (a page's WebGL call) is left for that code to read, and the
    // compile and link statuses say whether the program was made.
    made = createShaderProgram(kind, drawState, false);
  }
  return *made;
}

void BatchRenderer::deletePrograms() {
  for (std::unique_ptr<ShaderProgram>& program : programs) {
    if (program) program->deleteProgram();
    program.reset();
  }
  drawState.forgetProgram();
}

void BatchRenderer::setColorUniform(ShaderProgram& program, const uint32_t* color) {
  const uint8_t* bytes = bytesOf(color);
  program.setUniform4f(ShaderProgram::UNIFORM_COLOR, bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f,
                       bytes[3] / 255.0f);
}

// Batching.

void BatchRenderer::addTexturedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix,
                                    const uint32_t* color, bool opaque, float sx, float sy, float sw, float sh,
                                    float dx, float dy, float dw, float dh, bool texelsOnPixels) {
  if (!frame) VREK_THROW(NullPointerException, "frame is null");
  // Triangles pending were added before this quad: they are drawn first.
  if (trianglesPending()) {
    flushQuads();
    flushTriangles();
  }
  if (quadVertices.size() / 4 * 6 > FLUSH_INDEX_THRESHOLD || quadIndices.size() > FLUSH_INDEX_THRESHOLD ||
      opaqueQuadVertices.size() > FLUSH_INDEX_THRESHOLD) {
    flushQuads();
  }
  if (opaque) setTextureFrame(frame);

  const Texture2D& texture = *frame->getTexture();
  const float width = static_cast<float>(texture.getPixelsWide());
  const float height = static_cast<float>(texture.getPixelsHigh());
  const Rect& rect = frame->getRect();
  const float left = (rect.x + sx) / width;
  const float top = (rect.y + sy) / height;
  const float right = (rect.x + sx + sw) / width;
  const float bottom = (rect.y + sy + sh) / height;

  if (opaque) {
    if (!quadVertices.empty()) flushQuads();
    BatchVertexOpaque corners[4] = {
        {dx, dy, left, top}, {dx + dw, dy, right, top}, {dx, dy + dh, left, bottom}, {dx + dw, dy + dh, right, bottom}};
    matrix.mapPointsGeneric(corners, 4);
    opaqueQuadVertices.insert(opaqueQuadVertices.end(), corners, corners + 4);
  } else {
    if (!opaqueQuadVertices.empty()) flushQuads();
    const uint32_t word = color != nullptr ? *color : WHITE;
    quadColorsWhite = quadColorsWhite && word == WHITE;
    BatchVertex corners[4] = {{dx, dy, left, top, word},
                              {dx + dw, dy, right, top, word},
                              {dx, dy + dh, left, bottom, word},
                              {dx + dw, dy + dh, right, bottom, word}};
    matrix.mapPointsGeneric(corners, 4);
    const float minX = std::min(std::min(corners[0].x, corners[1].x), std::min(corners[2].x, corners[3].x));
    const float maxX = std::max(std::max(corners[0].x, corners[1].x), std::max(corners[2].x, corners[3].x));
    const float minY = std::min(std::min(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
    const float maxY = std::max(std::max(corners[0].y, corners[1].y), std::max(corners[2].y, corners[3].y));
    const uint32_t batch = batchForQuad(frame->getTexture(), texelsOnPixels, minX, minY, maxX, maxY);
    const uint16_t n = nextQuadVertex;
    const uint16_t indices[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                                 static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1),
                                 static_cast<uint16_t>(n + 3)};
    std::vector<uint16_t>& batchIndices = quadBatches[batch].indices;
    batchIndices.insert(batchIndices.end(), indices, indices + 6);
    quadVertices.insert(quadVertices.end(), corners, corners + 4);
    nextQuadVertex = static_cast<uint16_t>(n + 4);
    return;
  }

  const uint16_t n = nextQuadVertex;
  const uint16_t indices[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                               static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3)};
  quadIndices.insert(quadIndices.end(), indices, indices + 6);
  nextQuadVertex = static_cast<uint16_t>(n + 4);
}

namespace {

// The grid cell of a coordinate; NaN and everything beyond the grid falls
// into an edge cell.
int gridCell(float coordinate) {
  const float cell = coordinate / BatchRenderer::QUAD_GRID_CELL;
  if (!(cell >= 0)) return 0;
  if (cell >= BatchRenderer::QUAD_GRID_SIDE - 1) return BatchRenderer::QUAD_GRID_SIDE - 1;
  return static_cast<int>(cell);
}

}  // namespace

uint32_t BatchRenderer::batchForQuad(const SPTexture2D& texture, bool nearest, float left, float top, float right,
                                     float bottom) {
  const GLuint name = texture->getName();
  const int x0 = gridCell(left);
  const int x1 = gridCell(right);
  const int y0 = gridCell(top);
  const int y1 = gridCell(bottom);
  // The newest batch that a quad under these cells is in, plus one.
  uint32_t latest = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const size_t cell = static_cast<size_t>(y) * QUAD_GRID_SIDE + static_cast<size_t>(x);
      if (cellStamp[cell] == gridStamp) latest = std::max(latest, cellBatch[cell]);
    }
  }
  uint32_t batch = quadBatchCount;
  for (uint32_t b = quadBatchCount; b > 0; --b) {
    if (quadBatches[b - 1].name == name && quadBatches[b - 1].nearest == nearest) {
      batch = b - 1;
      break;
    }
  }
  if (batch == quadBatchCount || latest > batch + 1) {
    if (quadBatchCount == MAX_QUAD_BATCHES) flushQuads();
    batch = quadBatchCount++;
    if (quadBatches.size() < quadBatchCount) quadBatches.emplace_back();
    quadBatches[batch].texture = texture;
    quadBatches[batch].name = name;
    quadBatches[batch].nearest = nearest;
    quadBatches[batch].indices.clear();
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const size_t cell = static_cast<size_t>(y) * QUAD_GRID_SIDE + static_cast<size_t>(x);
      if (cellStamp[cell] != gridStamp) {
        cellStamp[cell] = gridStamp;
        cellBatch[cell] = batch + 1;
      } else {
        cellBatch[cell] = std::max(cellBatch[cell], batch + 1);
      }
    }
  }
  return batch;
}

void BatchRenderer::addColoredTriangles(const path::TessellationData& tessellation) {
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  if (vertices.empty()) return;
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
    addColoredTriangles(vertices.data() + batch.firstVertex, batch.vertexCount, indices.data() + batch.firstIndex,
                        batch.indexCount, batch.vertexCount);
  });
}

void BatchRenderer::addColoredTriangles(const ColoredTriangleVertex* vertices, uint32_t vertexCount,
                                        const uint16_t* indices, uint32_t indexCount, uint32_t baseIncrement) {
  // Quads pending were added before these triangles: they are drawn first.
  if (quadsPending()) flushQuads();
  if (onceLayerCount > 0 || !depthVertices.empty() || triangleIndices.size() > FLUSH_INDEX_THRESHOLD ||
      triangleVertices.size() + vertexCount > MAX_BATCH_VERTICES) {
    flushTriangles();
  }
  if (driverSettings.flushInterval != std::chrono::nanoseconds::max()) {
    // Paced: triangles that have waited long enough are drawn and handed to
    // the GL, so that its rasteriser draws them while the rest of the frame
    // is recorded rather than after it. A few pending triangles wait on: a
    // draw and a flush of their own would cost more than they let the
    // rasteriser get ahead. The wait starts at a quarter of the flush
    // interval, so that the rasteriser does not sit idle through the first
    // millisecond of every frame, and doubles with every paced draw until
    // the next flush, so that a long frame hands over a few growing parts
    // rather than one every interval.
    if (triangleVertices.empty()) {
      trianglesSince = std::chrono::steady_clock::now();
    } else if (triangleIndices.size() >= PACED_MIN_INDICES) {
      const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
      const std::chrono::nanoseconds wait = std::max(pacedWait, driverSettings.flushInterval / PACED_FIRST_WAIT_PARTS);
      if (now - trianglesSince >= wait) {
        flushTriangles();
        glFlush();
        drawingStretch = true;
        stretchStart = now;
        trianglesSince = now;
        pacedWait = wait <= std::chrono::nanoseconds::max() / 2 ? 2 * wait : wait;
      }
    }
  }
  if (vertexCount > MAX_BATCH_VERTICES) {
    drawColoredTrianglesNow(vertices, indices, indexCount);
    return;
  }
  triangleVertices.insert(triangleVertices.end(), vertices, vertices + vertexCount);
  const size_t first = triangleIndices.size();
  triangleIndices.insert(triangleIndices.end(), indices, indices + indexCount);
  for (size_t i = first; i < triangleIndices.size(); ++i) {
    triangleIndices[i] = static_cast<uint16_t>(triangleIndices[i] + triangleVertexBase);
  }
  triangleVertexBase = static_cast<uint16_t>(triangleVertexBase + baseIncrement);
}

namespace {

// The most shapes pending to blend once: each new one is compared with every
// one before it.
const size_t MAX_BLENDING_ONCE_SHAPES = 256;
// The most layers they are drawn in; each costs a mark and a paint draw.
const uint32_t MAX_BLENDING_ONCE_LAYERS = 32;

bool boundsMeet(const Rect& a, const Rect& b) {
  // A unit of margin keeps shapes whose edges share a pixel apart.
  return a.x - 1 <= b.x + b.width && b.x - 1 <= a.x + a.width && a.y - 1 <= b.y + b.height &&
         b.y - 1 <= a.y + a.height;
}

}  // namespace

void BatchRenderer::addColoredTrianglesBlendingOnce(const path::TessellationData& tessellation,
                                                    const StencilMode& mark, const StencilMode& paint) {
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  if (vertices.empty()) return;
  if (quadsPending()) flushQuads();
  if (!triangleVertices.empty()) flushTriangles();
  if (vertices.size() <= MAX_BATCH_VERTICES && usesDepthOrder()) {
    addDepthOrdered(tessellation, mark, paint);
    return;
  }
  if (!depthVertices.empty()) flushTriangles();
  float minX = vertices.front().x;
  float maxX = minX;
  float minY = vertices.front().y;
  float maxY = minY;
  for (const ColoredTriangleVertex& vertex : vertices) {
    minX = std::min(minX, vertex.x);
    maxX = std::max(maxX, vertex.x);
    minY = std::min(minY, vertex.y);
    maxY = std::max(maxY, vertex.y);
  }
  const Rect bounds(minX, minY, maxX - minX, maxY - minY);
  // NaN bounds meet every shape: such a shape shares no layer.
  const bool finite = bounds.x == bounds.x && bounds.y == bounds.y && bounds.width == bounds.width &&
                      bounds.height == bounds.height;
  if (onceLayerCount > 0 && (mark != onceMark || paint != oncePaint || onceShapes.size() >= MAX_BLENDING_ONCE_SHAPES)) {
    flushTriangles();
  }
  if (vertices.size() > MAX_BATCH_VERTICES) {
    // Too large for 16-bit indices in one batch: drawn at once, after what
    // is pending, batch by batch of its tessellation, as
    // drawBlendingOnceBatch would.
    flushTriangles();
    const StencilMode keyed = drawState.getStencil();
    const std::vector<uint16_t>& indices = tessellation.getIndices();
    for (const StencilMode* mode : {&mark, &paint}) {
      drawState.applyStencil(*mode, !drawState.isStencilKnown());
      forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
        drawColoredTrianglesNow(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex,
                                batch.indexCount);
      });
    }
    drawState.applyStencil(keyed, false);
    return;
  }
  // The shape goes one layer above the highest pending shape it meets, so
  // that it is marked and painted after every shape it may cover, and no
  // two shapes of a layer meet.
  uint32_t layer = 0;
  for (size_t i = onceShapes.size(); i > 0 && layer < onceLayerCount; --i) {
    const OnceShape& shape = onceShapes[i - 1];
    if (shape.layer >= layer && (!finite || !shape.finite || boundsMeet(shape.bounds, bounds))) {
      layer = shape.layer + 1;
    }
  }
  if (layer == MAX_BLENDING_ONCE_LAYERS ||
      (layer < onceLayerCount &&
       (onceLayers[layer].vertices.size() + vertices.size() > MAX_BATCH_VERTICES ||
        onceLayers[layer].indices.size() > FLUSH_INDEX_THRESHOLD))) {
    flushTriangles();
    layer = 0;
  }
  if (onceLayerCount == 0) {
    onceMark = mark;
    oncePaint = paint;
  }
  if (layer == onceLayerCount) {
    ++onceLayerCount;
    if (onceLayers.size() < onceLayerCount) onceLayers.emplace_back();
  }
  OnceLayer& target = onceLayers[layer];
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  const uint32_t base = static_cast<uint32_t>(target.vertices.size());
  forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
    const uint32_t first = base + batch.firstVertex;
    for (uint32_t i = 0; i < batch.indexCount; ++i) {
      target.indices.push_back(static_cast<uint16_t>(first + indices[batch.firstIndex + i]));
    }
  });
  target.vertices.insert(target.vertices.end(), vertices.begin(), vertices.end());
  onceShapes.push_back(OnceShape{bounds, layer, finite});
}

bool BatchRenderer::usesDepthOrder() {
  const float* m = drawState.getProjection().m;
  if (m[2] != 0 || m[6] != 0 || m[14] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 ||
      (m[10] != 1 && m[10] != -1)) {
    return false;
  }
  if (depthBits < 0) {
    depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  }
  return depthBits >= 16;
}

void BatchRenderer::addDepthOrdered(const path::TessellationData& tessellation, const StencilMode& mark,
                                    const StencilMode& paint) {
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  // Shapes waiting in layers come first.
  if (onceLayerCount > 0) flushTriangles();
  const bool depthsLeft = nextDepth - depthStep > 0.0f;
  if (!depthVertices.empty() &&
      (mark != onceMark || paint != oncePaint || !depthsLeft ||
       depthVertices.size() + vertices.size() > MAX_BATCH_VERTICES || depthIndices.size() > FLUSH_INDEX_THRESHOLD)) {
    flushTriangles();
  }
  if (depthVertices.empty()) {
    onceMark = mark;
    oncePaint = paint;
    if (!depthValid || !(nextDepth - depthStep > 0.0f)) {
      // Starts again from the far end of a cleared buffer. Sixteen units of
      // the buffer's resolution apart, so that no rounding on the way to
      // the buffer makes two shapes' depths equal.
      depthValid = false;
      depthStep = std::ldexp(16.0f, -std::min<GLint>(depthBits, 24));
      nextDepth = 1.0f - depthStep;
    }
  }
  // The window depth d is the clip z 2d - 1; the projection multiplies z by
  // m[10], which is 1 or -1.
  const float z = (2.0f * nextDepth - 1.0f) * drawState.getProjection().m[10];
  nextDepth -= depthStep;
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  const uint32_t base = static_cast<uint32_t>(depthVertices.size());
  forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
    const uint32_t first = base + batch.firstVertex;
    const size_t at = depthIndices.size();
    depthIndices.resize(at + batch.indexCount);
    uint16_t* out = depthIndices.data() + at;
    const uint16_t* in = indices.data() + batch.firstIndex;
    for (uint32_t i = 0; i < batch.indexCount; ++i) out[i] = static_cast<uint16_t>(first + in[i]);
  });
  depthVertices.resize(base + vertices.size());
  DepthOrderedVertex* out = depthVertices.data() + base;
  for (const ColoredTriangleVertex& vertex : vertices) *out++ = DepthOrderedVertex{vertex.x, vertex.y, z, vertex.color};
}

void BatchRenderer::drawDepthOrderedBatch() {
  if (!drawState.isStencilKnown()) drawState.applyStencil(drawState.getStencil(), true);
  if (!depthValid) {
    // The whole buffer: a later batch may be drawn under another scissor.
    const bool scissored = drawState.mayScissor();
    if (scissored) glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (scissored) drawState.restoreScissorTest();
    depthValid = true;
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDepthRangef(0.0f, 1.0f);
  useProgram(PROGRAM_VERTEX_COLOR);
  drawState.setAttributeArrays(true, false);
  const DepthOrderedVertex* first = depthVertices.data();
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(DepthOrderedVertex),
                        &first->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DepthOrderedVertex),
                        &first->color);
  drawIndexed(static_cast<GLsizei>(depthIndices.size()), depthIndices.data());
  glDisable(GL_DEPTH_TEST);
  depthVertices.clear();
  depthIndices.clear();
}

void BatchRenderer::forgetDepth() {
  depthBits = -1;
  depthValid = false;
}

void BatchRenderer::drawBlendingOnceBatch() {
  const StencilMode keyed = drawState.getStencil();
  for (uint32_t layer = 0; layer < onceLayerCount; ++layer) {
    const OnceLayer& pending = onceLayers[layer];
    const uint32_t indexCount = static_cast<uint32_t>(pending.indices.size());
    drawState.applyStencil(onceMark, !drawState.isStencilKnown());
    drawColoredTrianglesNow(pending.vertices.data(), pending.indices.data(), indexCount);
    drawState.applyStencil(oncePaint, false);
    drawColoredTrianglesNow(pending.vertices.data(), pending.indices.data(), indexCount);
  }
  drawState.applyStencil(keyed, false);
  clearBlendingOnce();
}

void BatchRenderer::clearBlendingOnce() {
  for (uint32_t layer = 0; layer < onceLayerCount; ++layer) {
    onceLayers[layer].vertices.clear();
    onceLayers[layer].indices.clear();
  }
  onceLayerCount = 0;
  onceShapes.clear();
}

void BatchRenderer::setTextureFrame(const SPTextureFrame& frame) {
  if (currentFrame && frame && currentFrame->getTexture()->getName() == frame->getTexture()->getName()) return;
  flushQuads();
  flushTriangles();
  currentFrame = frame;
}

void BatchRenderer::flushQuads() {
  if (quadBatchCount > 0) {
    const bool withColors = !quadColorsWhite;
    useProgram(withColors ? PROGRAM_TEXTURE_VERTEX_COLOR : PROGRAM_TEXTURE);
    drawPendingColoredQuads(withColors);
  } else if (!opaqueQuadVertices.empty()) {
    drawTexturedQuadsNow(currentFrame->getTexture()->getName(), opaqueQuadVertices.data(), quadIndices.data(),
                      static_cast<uint32_t>(quadIndices.size()), nullptr);
    opaqueQuadVertices.clear();
  }
  quadIndices.clear();
  nextQuadVertex = 0;
}

namespace {

void setBoundTextureFilters(uint32_t minFilter, uint32_t magFilter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
}

}  // namespace

void BatchRenderer::drawPendingColoredQuads(bool withColors) {
  drawState.setAttributeArrays(withColors, true);
  const BatchVertex* first = quadVertices.data();
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &first->x);
  if (withColors) {
    glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex),
                          &first->color);
  }
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &first->u);
  for (uint32_t b = 0; b < quadBatchCount; ++b) {
    QuadBatch& batch = quadBatches[b];
    bindTexture(batch.name);
    // A texture that does not filter nearest already is switched for the
    // draw and given its own filters back after it.
    const Texture2D::TexParams& own = batch.texture->getTexParameters();
    const bool switchFilters = batch.nearest && (own.minFilter != GL_NEAREST || own.magFilter != GL_NEAREST);
    if (switchFilters) setBoundTextureFilters(GL_NEAREST, GL_NEAREST);
    drawQuadRuns(batch.indices.data(), static_cast<uint32_t>(batch.indices.size()), &first->x, sizeof(BatchVertex));
    if (switchFilters) setBoundTextureFilters(own.minFilter, own.magFilter);
  }
  clearColoredQuads();
}

void BatchRenderer::drawIndexed(GLsizei count, const void* indices) {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Flushed before the draw: what was drawn until now goes to the
  // rasteriser. At the first draw of a frame after a read-back or a
  // presentation, which finished the GL's work, this flush has nothing to
  // hand over and costs nothing.
  if (!drawingStretch) {
    stretchStart = now;
    drawingStretch = true;
  } else if (now - stretchStart >= driverSettings.flushInterval) {
    glFlush();
    stretchStart = now;
  }
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
}

bool BatchRenderer::outsideTarget(float x, float y) const {
  // The clip coordinates of (x, y, 0, 1); the clipper's test is the same.
  const float* m = drawState.getProjection().m;
  const float w = m[3] * x + m[7] * y + m[15];
  const float clip[3] = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14]};
  for (float c : clip) {
    if (!(c <= w && c >= -w)) return true;
  }
  return false;
}

void BatchRenderer::drawQuadRuns(const uint16_t* indices, uint32_t indexCount, const float* positions,
                                 size_t stride) {
  const char* base = reinterpret_cast<const char*>(positions);
  auto outside = [&](uint32_t quad) {
    for (uint32_t k = quad; k < quad + 6; ++k) {
      const float* position = reinterpret_cast<const float*>(base + indices[k] * stride);
      if (outsideTarget(position[0], position[1])) return true;
    }
    return false;
  };
  auto draw = [this, indices](uint32_t from, uint32_t to) {
    if (to > from) drawIndexed(static_cast<GLsizei>(to - from), indices + from);
  };
  const uint32_t runIndices = driverSettings.quadRunIndices;
  if (runIndices == 0) {
    draw(0, indexCount);
    return;
  }
  const uint32_t wholeQuads = indexCount - indexCount % 6;
  uint32_t runStart = 0;
  // Whether the run from runStart reaches outside the target: such a run
  // goes through the clipper as a whole and needs no length limit.
  bool runOutside = false;
  for (uint32_t quad = 0; quad < wholeQuads; quad += 6) {
    const bool out = outside(quad);
    if (quad == runStart) {
      runOutside = out;
    } else if (out != runOutside || (!runOutside && quad - runStart + 6 > runIndices)) {
      draw(runStart, quad);
      runStart = quad;
      runOutside = out;
    }
  }
  draw(runStart, indexCount);
}

void BatchRenderer::clearColoredQuads() {
  for (uint32_t b = 0; b < quadBatchCount; ++b) {
    quadBatches[b].texture.reset();
    quadBatches[b].indices.clear();
  }
  quadBatchCount = 0;
  quadColorsWhite = true;
  quadVertices.clear();
  // Every cell forgets its batch.
  if (++gridStamp == 0) {
    std::fill(cellStamp.begin(), cellStamp.end(), 0u);
    gridStamp = 1;
  }
}

void BatchRenderer::flushTriangles() {
  if (onceLayerCount > 0) drawBlendingOnceBatch();
  if (!depthVertices.empty()) drawDepthOrderedBatch();
  if (!triangleVertices.empty()) {
    // Under source-over, opaque colours replace the destination (it is
    // weighted by zero): a batch of only opaque colours is drawn with
    // blending off, which gives the same pixels without the rasteriser
    // reading and blending the destination at every fragment. A batch with
    // a translucent colour stops the scan at its first such vertex.
    const BlendState blending = drawState.getBlend();
    const bool replacing = drawState.isBlendKnown() && blending == BlendState() && allOpaque(triangleVertices);
    if (replacing) {
      BlendState off = blending;
      off.enabled = false;
      drawState.applyBlend(off, false);
    }
    drawColoredTrianglesNow(triangleVertices.data(), triangleIndices.data(),
                            static_cast<uint32_t>(triangleIndices.size()), triangleDiscs);
    if (replacing) drawState.applyBlend(blending, false);
  }
  triangleVertices.clear();
  triangleIndices.clear();
  triangleVertexBase = 0;
  triangleDiscs = false;
}

void BatchRenderer::flush() {
  flushQuads();
  flushTriangles();
  pacedWait = std::chrono::nanoseconds(0);
  if (!buffersToDelete.empty()) deleteReleasedBuffers();
}

void BatchRenderer::releaseBuffers(const path::TessellationData* owner, uint32_t vertexBuffer,
                                   uint32_t indexBuffer) {
  std::unordered_map<GLuint, UploadedVertices>::iterator uploaded = uploadedVertices.find(vertexBuffer);
  if (uploaded == uploadedVertices.end() || uploaded->second.owner != owner) return;
  uploadedVertices.erase(uploaded);
  if (vertexBuffer != 0) buffersToDelete.push_back(vertexBuffer);
  if (indexBuffer != 0) buffersToDelete.push_back(indexBuffer);
}

void BatchRenderer::deleteReleasedBuffers() {
  glDeleteBuffers(static_cast<GLsizei>(buffersToDelete.size()), buffersToDelete.data());
  buffersToDelete.clear();
}

void BatchRenderer::drawAlphaTestedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix,
                                        const uint32_t* color, float sx, float sy, float sw, float sh, float dx,
                                        float dy, float dw, float dh, float threshold, bool texelsOnPixels) {
  if (!frame) VREK_THROW(NullPointerException, "frame is null");
  // The alpha test applies to this quad alone: what was added before it is
  // drawn as it came.
  drawPending();
  addTexturedQuad(frame, matrix, color, false, sx, sy, sw, sh, dx, dy, dw, dh, texelsOnPixels);
  flushAlphaTested(threshold);
}

void BatchRenderer::flushAlphaTested(float threshold) {
  if (quadBatchCount == 0) {
    flushQuads();
    return;
  }
  ShaderProgram& program = useProgram(PROGRAM_ALPHA_TEST);
  program.setUniform1f(ShaderProgram::UNIFORM_ALPHA_VALUE, threshold);
  drawPendingColoredQuads(true);
  quadIndices.clear();
  nextQuadVertex = 0;
}

void BatchRenderer::discardPending() {
  clearColoredQuads();
  opaqueQuadVertices.clear();
  quadIndices.clear();
  triangleVertices.clear();
  triangleIndices.clear();
  clearBlendingOnce();
  depthVertices.clear();
  depthIndices.clear();
  nextQuadVertex = 0;
  triangleVertexBase = 0;
  triangleDiscs = false;
}

// Immediate drawing.

void BatchRenderer::drawPending() {
  if (quadBatchCount > 0 || !quadIndices.empty()) flushQuads();
  if (!triangleIndices.empty() || !triangleVertices.empty() || onceLayerCount > 0 || !depthVertices.empty()) {
    flushTriangles();
  }
}

void BatchRenderer::drawColoredTriangles(const ColoredTriangleVertex* vertices, const uint16_t* indices,
                                         uint32_t indexCount) {
  drawPending();
  drawColoredTrianglesNow(vertices, indices, indexCount);
}

void BatchRenderer::drawColoredTrianglesNow(const ColoredTriangleVertex* vertices, const uint16_t* indices,
                                            uint32_t indexCount, bool discs) {
  useProgram(discs ? PROGRAM_VERTEX_COLOR_DISC : PROGRAM_VERTEX_COLOR);
  drawState.setAttributeArrays(true, discs);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredTriangleVertex),
                        &vertices->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColoredTriangleVertex),
                        &vertices->color);
  if (discs) {
    glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_SHORT, GL_TRUE, sizeof(ColoredTriangleVertex),
                          &vertices->u);
  }
  drawIndexed(static_cast<GLsizei>(indexCount), indices);
}

namespace {

// The parallelogram's two triangles, corners going round it.
const uint16_t DISC_INDICES[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

void BatchRenderer::addColoredDisc(const ColoredTriangleVertex (&corners)[4]) {
  addColoredTriangles(corners, 4, DISC_INDICES, 6, 4);
  // Pending triangles are only ever drawn as one batch: the flag holds for
  // the batch the disc joined (addColoredTriangles may have drawn the ones
  // before it).
  triangleDiscs = true;
}

void BatchRenderer::drawColoredDisc(const ColoredTriangleVertex (&corners)[4]) {
  drawPending();
  drawColoredTrianglesNow(corners, DISC_INDICES, 6, true);
}

void BatchRenderer::drawTessellation(const path::TessellationData& tessellation) {
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  if (vertices.empty()) return;
  drawPending();
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
    drawColoredTrianglesNow(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex, batch.indexCount);
  });
}

void BatchRenderer::drawSolidTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                                       const uint32_t* color) {
  drawPending();
  ShaderProgram& program = useProgram(PROGRAM_SOLID_COLOR);
  setColorUniform(program, color != nullptr ? color : &WHITE);
  drawState.setAttributeArrays(false, false);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
  drawIndexed(static_cast<GLsizei>(indexCount), indices);
}

void BatchRenderer::drawTexturedQuads(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                                      uint32_t indexCount, const uint32_t* color) {
  drawPending();
  drawTexturedQuadsNow(texture, vertices, indices, indexCount, color);
}

void BatchRenderer::drawTexturedQuadsNow(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                                         uint32_t indexCount, const uint32_t* color) {
  ShaderProgram& program = useProgram(PROGRAM_TEXTURE_COLOR);
  bindTexture(texture);
  drawState.setAttributeArrays(false, true);
  if (color != nullptr) {
    setColorUniform(program, color);
  }
  // Without a colour the texels overwrite the destination: blending is off
  // for this one draw and the key's blending comes back after it.
  const BlendState keyed = drawState.getBlend();
  const bool keyedKnown = drawState.isBlendKnown();
  if (color == nullptr) {
    program.setUniform4f(ShaderProgram::UNIFORM_COLOR, 1, 1, 1, 1);
    BlendState off = keyed;
    off.enabled = false;
    drawState.applyBlend(off, !keyedKnown);
  }
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->u);
  drawQuadRuns(indices, indexCount, &vertices->x, sizeof(BatchVertexOpaque));
  if (color == nullptr) {
    drawState.applyBlend(keyed, false);
    drawState.setBlendKnown(keyedKnown);
  }
}

void BatchRenderer::drawGradientQuads(const BatchVertexOpaque* vertices, const uint16_t* indices,
                                      uint32_t indexCount, const GradientRamp& ramp, const uint32_t* color) {
  if (ramp.stopCount < 1 || ramp.stopCount > GradientRamp::MAX_STOPS) return;
  drawPending();
  ShaderProgram& program = useProgram(PROGRAM_GRADIENT);
  setColorUniform(program, color != nullptr ? color : &WHITE);
  program.setUniform4f(ShaderProgram::UNIFORM_GRADIENT_POINTS, ramp.points[0], ramp.points[1], ramp.points[2],
                       ramp.points[3]);
  program.setUniform4f(ShaderProgram::UNIFORM_GRADIENT_SHAPE, ramp.shape[0], ramp.shape[1], ramp.shape[2],
                       ramp.shape[3]);
  program.setUniform1i(ShaderProgram::UNIFORM_STOP_COUNT, ramp.stopCount);
  program.setUniform1fv(ShaderProgram::UNIFORM_STOP_OFFSETS, ramp.offsets, ramp.stopCount);
  program.setUniform4fv(ShaderProgram::UNIFORM_STOP_COLORS, ramp.colors, ramp.stopCount);
  drawState.setAttributeArrays(false, true);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->u);
  drawQuadRuns(indices, indexCount, &vertices->x, sizeof(BatchVertexOpaque));
}

void BatchRenderer::drawPatternTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                                         const Pattern& pattern, const TransformationMatrix& modelMatrix,
                                         float alpha) {
  const SPTextureFrame& frame = pattern.getFrame();
  if (!frame) VREK_THROW(NullPointerException, "pattern has no frame");
  drawPending();
  Texture2D& texture = *frame->getTexture();
  // A pattern samples between texels wherever it lands: a BGRA canvas is
  // stored as RGBA for it, as for a scaled drawImage (GraphicsContextGLES2).
  if (texture.getPixelFormat() == Texture2D::BGRA8888) {
    texture.storeAsRGBA8888();
    setBoundTexture(-1);
  }
  bindTexture(texture.getName());

  ShaderProgramKind kind;
  switch (pattern.getRepeat()) {
    case GraphicsContext::PATTERN_REPEAT_X:
      kind = PROGRAM_PATTERN_REPEAT_X;
      break;
    case GraphicsContext::PATTERN_REPEAT_Y:
      kind = PROGRAM_PATTERN_REPEAT_Y;
      break;
    case GraphicsContext::PATTERN_NO_REPEAT:
      kind = PROGRAM_PATTERN_NO_REPEAT;
      break;
    default:
      kind = PROGRAM_PATTERN_REPEAT;
      break;
  }
  ShaderProgram& program = useProgram(kind);

  // The bounds are the frame's far edges in texture coordinates, so every
  // texel of the frame shows once per copy. (Stopping a texel short of them
  // stretched w - 1 texels over w pixels: the last column and row of every
  // image whose sides are not powers of two never showed.) The repeating
  // shaders filter across the seam into the copy beside, not into the
  // texels beyond the frame.
  const Rect& rect = frame->getRect();
  const float boundX = frame->getMaxS() == 1.0f ? 1.0f : (rect.x + rect.width) / texture.getPixelsWide();
  const float boundY = frame->getMaxT() == 1.0f ? 1.0f : (rect.y + rect.height) / texture.getPixelsHigh();
  program.setUniformMatrix4fv(ShaderProgram::UNIFORM_MODEL_MATRIX, modelMatrix.m, 1);
  program.setUniform2f(ShaderProgram::UNIFORM_PATTERN, rect.width, rect.height);
  program.setUniform2f(ShaderProgram::UNIFORM_COORD_BOUNDS, boundX, boundY);
  // The shader blends the texels around a point itself, wrapping at the
  // frame's edges; a texture sampled nearest takes the nearest of them.
  const bool nearest = texture.getTexParameters().magFilter == GL_NEAREST;
  program.setUniform1f(ShaderProgram::UNIFORM_SMOOTHING, nearest ? 0.0f : 1.0f);
  // The texels are premultiplied: the alpha scales every channel.
  program.setUniform4f(ShaderProgram::UNIFORM_COLOR, alpha, alpha, alpha, alpha);

  drawState.setAttributeArrays(false, false);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
  drawIndexed(static_cast<GLsizei>(indexCount), indices);
}

void BatchRenderer::drawGeometry(path::TessellationData& tessellation, const uint32_t* color) {
  const bool colored = color == nullptr;
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  const void* vertexData;
  uint32_t vertexCount;
  uint32_t firstColor = 0;
  if (colored) {
    const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
    vertexData = vertices.data();
    vertexCount = static_cast<uint32_t>(vertices.size());
    if (vertexCount > 0) firstColor = vertices.front().color;
  } else {
    const std::vector<Point2D>& vertices = tessellation.getVertices();
    vertexData = vertices.data();
    vertexCount = static_cast<uint32_t>(vertices.size());
  }
  if (vertexCount == 0 || indices.empty()) return;
  drawPending();
  const uint32_t stride = colored ? sizeof(ColoredTriangleVertex) : sizeof(Point2D);

  std::unordered_map<GLuint, UploadedVertices>::const_iterator uploaded =
      uploadedVertices.find(tessellation.vertexBuffer);
  const bool current = tessellation.vertexBuffer != 0 && tessellation.indexBuffer != 0 &&
                       uploaded != uploadedVertices.end() && uploaded->second.owner == &tessellation &&
                       uploaded->second.colored == colored && uploaded->second.firstColor == firstColor;
  if (tessellation.isChanged() || !current) {
    uploadGeometry(tessellation, vertexData, vertexCount * stride, colored, firstColor);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, tessellation.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tessellation.indexBuffer);
  }

  if (colored) {
    useProgram(PROGRAM_VERTEX_COLOR);
    drawState.setAttributeArrays(true, false);
  } else {
    ShaderProgram& program = useProgram(PROGRAM_SOLID_COLOR);
    drawState.setAttributeArrays(false, false);
    setColorUniform(program, color);
  }
  forEachBatch(tessellation, vertexCount, [&](const TessellationBatch& batch) {
    const size_t first = static_cast<size_t>(batch.firstVertex) * stride;
    glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          bufferOffset(first));
    if (colored) {
      glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                            static_cast<GLsizei>(stride), bufferOffset(first + 8));
    }
    drawIndexed(static_cast<GLsizei>(batch.indexCount), bufferOffset(static_cast<size_t>(batch.firstIndex) * sizeof(uint16_t)));
  });
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void BatchRenderer::uploadGeometry(path::TessellationData& tessellation, const void* vertices,
                                   uint32_t vertexBytes, bool colored, uint32_t firstColor) {
  std::unordered_map<GLuint, UploadedVertices>::iterator uploaded = uploadedVertices.find(tessellation.vertexBuffer);
  if (uploaded == uploadedVertices.end() || uploaded->second.owner != &tessellation) {
    // Names this renderer did not make for this geometry: they died with an
    // earlier GL context, or belong to another object now. Never write them.
    tessellation.vertexBuffer = 0;
    tessellation.vertexBufferSize = 0;
    tessellation.indexBuffer = 0;
    tessellation.indexBufferSize = 0;
  } else {
    uploadedVertices.erase(uploaded);
  }

  const uint32_t indexBytes = tessellation.getIndexCount() * static_cast<uint32_t>(sizeof(uint16_t));
  struct Target {
    GLenum target;
    uint32_t& name;
    uint32_t& size;
    const void* data;
    uint32_t bytes;
  } targets[2] = {{GL_ARRAY_BUFFER, tessellation.vertexBuffer, tessellation.vertexBufferSize, vertices, vertexBytes},
                  {GL_ELEMENT_ARRAY_BUFFER, tessellation.indexBuffer, tessellation.indexBufferSize,
                   tessellation.getIndices().data(), indexBytes}};
  for (Target& target : targets) {
    if (target.name != 0 && target.size < target.bytes) {
      GLuint name = target.name;
      glDeleteBuffers(1, &name);
      target.name = 0;
      target.size = 0;
    }
    if (target.name == 0) {
      GLuint name = 0;
      glGenBuffers(1, &name);
      target.name = name;
      target.size = static_cast<uint32_t>(target.bytes * 1.3);
      glBindBuffer(target.target, name);
      glBufferData(target.target, target.size, nullptr, GL_DYNAMIC_DRAW);
    } else {
      glBindBuffer(target.target, target.name);
    }
    glBufferSubData(target.target, 0, target.bytes, target.data);
  }
  uploadedVertices[tessellation.vertexBuffer] = UploadedVertices{&tessellation, colored, firstColor};
}

// State.

void BatchRenderer::bindTexture(GLuint name) { drawState.bindTexture(name); }

void BatchRenderer::setStencilTestEnabled(bool enabled) {
  StencilMode mode = drawState.getStencil();
  mode.test = enabled;
  setStencilMode(mode);
}

void BatchRenderer::setStencilMode(const StencilMode& mode) {
  if (drawState.hasStencil(mode)) return;
  drawPending();
  drawState.applyStencil(mode, !drawState.isStencilKnown());
}

void BatchRenderer::setBlendState(const BlendState& blend) {
  if (drawState.hasBlend(blend)) return;
  drawPending();
  drawState.applyBlend(blend, !drawState.isBlendKnown());
}

void BatchRenderer::setScissorRect(const Rect& rect) {
  if (drawState.hasScissor(rect)) return;
  drawPending();
  drawState.applyScissor(rect);
}

void BatchRenderer::setRenderTarget(GLuint framebuffer, GLsizei width, GLsizei height, bool force) {
  const GLint bound = drawState.getBoundFramebuffer();
  const bool sameTarget = bound == static_cast<GLint>(framebuffer) && bound >= 0;
  if (!force && sameTarget && drawState.hasViewport(width, height)) return;
  drawPending();
  if (drawState.bindFramebuffer(framebuffer, force)) forgetDepth();
  drawState.applyViewport(width, height);
}

void BatchRenderer::clearTarget(GLbitfield mask, const Color4<float>& color, bool wholeSurface) {
  drawPending();
  const StencilMode keyed = drawState.getStencil();
  const bool keyedKnown = drawState.isStencilKnown();
  StencilMode writing = keyed;
  writing.colorWrites = true;
  writing.writeMask = 0xFFFFFFFFu;
  if (!keyedKnown || writing != keyed) drawState.applyStencil(writing, !keyedKnown);
  const bool unscissor = wholeSurface && drawState.mayScissor();
  if (unscissor) glDisable(GL_SCISSOR_TEST);
  if (mask & GL_DEPTH_BUFFER_BIT) {
    glDepthMask(GL_TRUE);
    // Also a depth buffer that was just attached: its depth bits are asked
    // again.
    forgetDepth();
  }
  if (mask & GL_COLOR_BUFFER_BIT) glClearColor(color.r, color.g, color.b, color.a);
  if (mask & GL_STENCIL_BUFFER_BIT) glClearStencil(0);
  glClear(mask);
  if (unscissor) drawState.restoreScissorTest();
  if (writing != keyed) drawState.applyStencil(keyed, false);
}

void BatchRenderer::setProjection(const TransformationMatrix* matrix) {
  const TransformationMatrix& wanted = matrix != nullptr ? *matrix : TransformationMatrix::identity;
  if (drawState.hasProjection(wanted)) return;
  drawPending();
  drawState.setProjection(wanted);
}

void BatchRenderer::invalidateGLState() {
  drawPending();
  forgetDepth();
  drawState.forgetAll();
  // The arrays' flags cannot say "unknown": the arrays are put where they
  // say.
  drawState.enableAllAttributeArrays();
  drawState.forgetProgram();
}

void BatchRenderer::syncAfterExternalRenderer() {
  forgetDepth();
  drawState.forgetBindings();
  drawState.assumeAllAttributeArraysEnabled();
  // The external renderer's hand-back leaves blending on, the scissor test
  // off and colour writes on, and says nothing of the stencil: what it does
  // not vouch for is set in full on its next use.
  drawState.assumeStencilTest(false);
  drawState.setStencilKnown(false);
  drawState.setBlendKnown(false);
  drawState.assumeScissorOff();
  drawState.reapplyProgram();
  device.setExternalGLStateTouched(false);
}

// GraphicsContext::DirtyListener.

void BatchRenderer::restoreGLState() {
  forgetDepth();
  drawState.forgetBindings();
  drawState.enableAllAttributeArrays();
  if (drawState.isStencilKnown()) {
    drawState.applyStencil(drawState.getStencil(), true);
  } else {
    drawState.reapplyStencilTest();
  }
  if (drawState.isBlendKnown()) drawState.applyBlend(drawState.getBlend(), true);
  // Outside code may have moved the scissor box: set it in full next time.
  drawState.forgetScissor();
  drawState.reapplyProgram();
  device.setExternalGLStateTouched(false);
}

void BatchRenderer::onTextureDirty() { drawState.setBoundTexture(-1); }

void BatchRenderer::onGLStateDirty() {
  if (currentContext == nullptr) return;
  flush();
  forgetDepth();
  setStencilTestEnabled(false);
  drawState.setAttributeArrays(true, true);
}

void BatchRenderer::abandonGLObjects() {
  uploadedVertices.clear();
  buffersToDelete.clear();
  for (std::unique_ptr<ShaderProgram>& program : programs) {
    if (program) program->abandon();
    program.reset();
  }
}

void BatchRenderer::onContextReset() {
  currentContext = nullptr;
  currentFrame.reset();
  discardPending();
  forgetDepth();
  applyInitialGLState();
  drawState.forgetBindings();
  // Retained geometry keeps names of the old context; none of them is
  // written or deleted again.
  uploadedVertices.clear();
  buffersToDelete.clear();
  for (std::unique_ptr<ShaderProgram>& program : programs) {
    if (program) program->abandon();
    program.reset();
  }
  // The programs are built again on their first use. The record may hold
  // the name of an old program, which a new one can reuse: the first use of
  // each new program must reach GL.
  drawState.forgetProgram();
  restoreGLState();
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

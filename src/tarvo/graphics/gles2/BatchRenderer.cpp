#include "tarvo/graphics/gles2/BatchRenderer.h"

#include <cstddef>
#include <cstdint>

#include "tarvo/Exception.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/gles2/ExtensionManager.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

BatchRenderer* instance = nullptr;
unsigned instanceUsers = 0;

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

}  // namespace

BatchRenderer* BatchRenderer::getInstance() {
  if (instance == nullptr) {
    // The GL limits and extensions are read once, before the first renderer
    // makes its buffers and programs.
    ExtensionManager::getInstance();
    instance = new BatchRenderer();
  }
  ++instanceUsers;
  return instance;
}

void BatchRenderer::releaseInstance() {
  if (instanceUsers == 0) return;
  if (--instanceUsers > 0) return;
  delete instance;
  instance = nullptr;
}

BatchRenderer::BatchRenderer()
    : nextQuadVertex(0),
      triangleVertexBase(0),
      currentContext(nullptr),
      boundTexture(-1),
      boundFramebuffer(-1),
      attributeArray1Enabled(false),
      attributeArray2Enabled(false),
      projection(&TransformationMatrix::identity),
      stencilTestEnabled(false),
      scissorTestEnabled(false) {
  quadVertices.reserve(20000);
  opaqueQuadVertices.reserve(1000);
  quadIndices.reserve(20000);
  triangleVertices.reserve(20000);
  triangleIndices.reserve(20000);
  GraphicsContext::addDirtyListener(this);
  applyInitialGLState();
  try {
    createPrograms();
  } catch (...) {
    deletePrograms();
    GraphicsContext::removeDirtyListener(this);
    throw;
  }
  path::TessellationData::setBufferReleaser(this);
}

BatchRenderer::~BatchRenderer() {
  if (path::TessellationData::getBufferReleaser() == this) path::TessellationData::setBufferReleaser(nullptr);
  deleteReleasedBuffers();
  deletePrograms();
  GraphicsContext::removeDirtyListener(this);
  currentFrame.reset();
}

void BatchRenderer::applyInitialGLState() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_POSITION);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  stencilTestEnabled = false;
  scissorTestEnabled = false;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void BatchRenderer::createPrograms() {
  // The cache may hold a name of another context, which a new program can
  // reuse: the first use of each new program must reach GL.
  ShaderProgram::forgetCurrentProgram();
  for (int kind = 0; kind < PROGRAM_COUNT; ++kind) {
    programs[kind] = createShaderProgram(static_cast<ShaderProgramKind>(kind));
  }
}

void BatchRenderer::deletePrograms() {
  for (std::unique_ptr<ShaderProgram>& program : programs) {
    if (program) program->deleteProgram();
    program.reset();
  }
}

ShaderProgram& BatchRenderer::useProgram(ShaderProgramKind kind) {
  ShaderProgram& program = *programs[kind];
  program.use();
  program.setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, projection->m, 1);
  return program;
}

void BatchRenderer::setAttributeArray(GLuint index, bool& flag, bool enabled) {
  if (flag == enabled) return;
  if (enabled) {
    glEnableVertexAttribArray(index);
  } else {
    glDisableVertexAttribArray(index);
  }
  flag = enabled;
}

void BatchRenderer::setColorUniform(ShaderProgram& program, const uint32_t* color) {
  const uint8_t* bytes = bytesOf(color);
  program.setUniform4f(ShaderProgram::UNIFORM_COLOR, bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f,
                       bytes[3] / 255.0f);
}

// Batching.

void BatchRenderer::addTexturedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix,
                                    const uint32_t* color, bool opaque, float sx, float sy, float sw, float sh,
                                    float dx, float dy, float dw, float dh) {
  if (!frame) VREK_THROW(NullPointerException, "frame is null");
  if (quadIndices.size() > FLUSH_INDEX_THRESHOLD || opaqueQuadVertices.size() > FLUSH_INDEX_THRESHOLD) flushQuads();
  setTextureFrame(frame);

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
    BatchVertex corners[4] = {{dx, dy, left, top, word},
                              {dx + dw, dy, right, top, word},
                              {dx, dy + dh, left, bottom, word},
                              {dx + dw, dy + dh, right, bottom, word}};
    matrix.mapPointsGeneric(corners, 4);
    quadVertices.insert(quadVertices.end(), corners, corners + 4);
  }

  const uint16_t n = nextQuadVertex;
  const uint16_t indices[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                               static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3)};
  quadIndices.insert(quadIndices.end(), indices, indices + 6);
  nextQuadVertex = static_cast<uint16_t>(n + 4);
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
  if (triangleIndices.size() > FLUSH_INDEX_THRESHOLD ||
      triangleVertices.size() + vertexCount > MAX_BATCH_VERTICES) {
    flushTriangles();
  }
  if (vertexCount > MAX_BATCH_VERTICES) {
    drawColoredTriangles(vertices, indices, indexCount);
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

void BatchRenderer::setTextureFrame(const SPTextureFrame& frame) {
  if (currentFrame && frame && currentFrame->getTexture()->getName() == frame->getTexture()->getName()) return;
  flushQuads();
  flushTriangles();
  currentFrame = frame;
}

void BatchRenderer::flushQuads() {
  if (!quadVertices.empty()) {
    useProgram(PROGRAM_TEXTURE_VERTEX_COLOR);
    drawPendingColoredQuads();
  } else if (!opaqueQuadVertices.empty()) {
    drawTexturedQuads(currentFrame->getTexture()->getName(), opaqueQuadVertices.data(), quadIndices.data(),
                      static_cast<uint32_t>(quadIndices.size()), nullptr);
    opaqueQuadVertices.clear();
  }
  quadIndices.clear();
  nextQuadVertex = 0;
}

void BatchRenderer::drawPendingColoredQuads() {
  bindTexture(currentFrame->getTexture()->getName());
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, true);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, true);
  const BatchVertex* first = quadVertices.data();
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &first->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex),
                        &first->color);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), &first->u);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadIndices.size()), GL_UNSIGNED_SHORT, quadIndices.data());
  quadVertices.clear();
}

void BatchRenderer::flushTriangles() {
  if (!triangleVertices.empty()) {
    drawColoredTriangles(triangleVertices.data(), triangleIndices.data(),
                         static_cast<uint32_t>(triangleIndices.size()));
  }
  triangleVertices.clear();
  triangleIndices.clear();
  triangleVertexBase = 0;
}

void BatchRenderer::flush() {
  flushQuads();
  flushTriangles();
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

void BatchRenderer::flushAlphaTested(float threshold) {
  if (quadVertices.empty()) {
    flushQuads();
    return;
  }
  ShaderProgram& program = useProgram(PROGRAM_ALPHA_TEST);
  program.setUniform1f(ShaderProgram::UNIFORM_ALPHA_VALUE, threshold);
  drawPendingColoredQuads();
  quadIndices.clear();
  nextQuadVertex = 0;
}

void BatchRenderer::discardPending() {
  quadVertices.clear();
  opaqueQuadVertices.clear();
  quadIndices.clear();
  triangleVertices.clear();
  triangleIndices.clear();
  nextQuadVertex = 0;
  triangleVertexBase = 0;
}

// Immediate drawing.

void BatchRenderer::drawColoredTriangles(const ColoredTriangleVertex* vertices, const uint16_t* indices,
                                         uint32_t indexCount) {
  useProgram(PROGRAM_VERTEX_COLOR);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, false);
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, true);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(ColoredTriangleVertex),
                        &vertices->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColoredTriangleVertex),
                        &vertices->color);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
}

void BatchRenderer::drawTessellation(const path::TessellationData& tessellation) {
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  if (vertices.empty()) return;
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  forEachBatch(tessellation, static_cast<uint32_t>(vertices.size()), [&](const TessellationBatch& batch) {
    drawColoredTriangles(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex, batch.indexCount);
  });
}

void BatchRenderer::drawSolidTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                                       const uint32_t* color) {
  ShaderProgram& program = useProgram(PROGRAM_SOLID_COLOR);
  setColorUniform(program, color != nullptr ? color : &WHITE);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, false);
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, false);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
}

void BatchRenderer::drawTexturedQuads(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                                      uint32_t indexCount, const uint32_t* color) {
  ShaderProgram& program = useProgram(PROGRAM_TEXTURE_COLOR);
  bindTexture(texture);
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, false);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, true);
  if (color != nullptr) {
    setColorUniform(program, color);
  } else {
    program.setUniform4f(ShaderProgram::UNIFORM_COLOR, 1, 1, 1, 1);
    glDisable(GL_BLEND);
  }
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->x);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertexOpaque),
                        &vertices->u);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
  if (color == nullptr) glEnable(GL_BLEND);
}

void BatchRenderer::drawPatternTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                                         const Pattern& pattern, const TransformationMatrix& modelMatrix,
                                         float alpha) {
  const SPTextureFrame& frame = pattern.getFrame();
  if (!frame) VREK_THROW(NullPointerException, "pattern has no frame");
  const Texture2D& texture = *frame->getTexture();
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
  // image whose sides are not powers of two never showed.) Filtering at the
  // seam reaches the texel beyond the frame, which for an image of its own
  // is padding that repeats the image's edge.
  const Rect& rect = frame->getRect();
  const float boundX = frame->getMaxS() == 1.0f ? 1.0f : (rect.x + rect.width) / texture.getPixelsWide();
  const float boundY = frame->getMaxT() == 1.0f ? 1.0f : (rect.y + rect.height) / texture.getPixelsHigh();
  program.setUniformMatrix4fv(ShaderProgram::UNIFORM_MODEL_MATRIX, modelMatrix.m, 1);
  program.setUniform2f(ShaderProgram::UNIFORM_PATTERN, rect.width, rect.height);
  program.setUniform2f(ShaderProgram::UNIFORM_COORD_BOUNDS, boundX, boundY);
  // The texels are premultiplied: the alpha scales every channel.
  program.setUniform4f(ShaderProgram::UNIFORM_COLOR, alpha, alpha, alpha, alpha);

  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, false);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, false);
  glVertexAttribPointer(ShaderProgram::ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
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

  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, false);
  if (colored) {
    useProgram(PROGRAM_VERTEX_COLOR);
    setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, true);
  } else {
    ShaderProgram& program = useProgram(PROGRAM_SOLID_COLOR);
    setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, false);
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
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_SHORT,
                   bufferOffset(static_cast<size_t>(batch.firstIndex) * sizeof(uint16_t)));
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

void BatchRenderer::bindTexture(GLuint name) {
  if (boundTexture == static_cast<GLint>(name)) return;
  glBindTexture(GL_TEXTURE_2D, name);
  boundTexture = static_cast<GLint>(name);
}

void BatchRenderer::setStencilTestEnabled(bool enabled) {
  if (stencilTestEnabled == enabled) return;
  if (enabled) {
    glEnable(GL_STENCIL_TEST);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  stencilTestEnabled = enabled;
}

void BatchRenderer::setScissorRect(const Rect& rect) {
  if (rect.width != 0 && rect.height != 0) {
    if (!scissorTestEnabled) {
      glEnable(GL_SCISSOR_TEST);
      scissorTestEnabled = true;
    }
    glScissor(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
              static_cast<GLsizei>(rect.height));
  } else if (scissorTestEnabled) {
    glDisable(GL_SCISSOR_TEST);
    scissorTestEnabled = false;
  }
}

void BatchRenderer::setProjection(const TransformationMatrix* matrix) {
  projection = matrix != nullptr ? matrix : &TransformationMatrix::identity;
}

void BatchRenderer::syncAfterExternalRenderer() {
  boundTexture = -1;
  boundFramebuffer = -1;
  attributeArray1Enabled = true;
  attributeArray2Enabled = true;
  stencilTestEnabled = false;
  // The external renderer's hand-back turns the scissor test off as well.
  scissorTestEnabled = false;
  ShaderProgram::reapplyCurrentProgram();
  GraphicsContext::externalGLStateTouched = false;
}

// GraphicsContext::DirtyListener.

void BatchRenderer::restoreGLState() {
  boundTexture = -1;
  boundFramebuffer = -1;
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_POSITION);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_COLOR);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_TEXCOORD);
  attributeArray1Enabled = true;
  attributeArray2Enabled = true;
  if (stencilTestEnabled) {
    glEnable(GL_STENCIL_TEST);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  ShaderProgram::reapplyCurrentProgram();
  GraphicsContext::externalGLStateTouched = false;
}

void BatchRenderer::onTextureDirty() { boundTexture = -1; }

void BatchRenderer::onGLStateDirty() {
  if (currentContext == nullptr) return;
  flush();
  setStencilTestEnabled(false);
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, attributeArray1Enabled, true);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, attributeArray2Enabled, true);
}

void BatchRenderer::onContextReset() {
  currentContext = nullptr;
  currentFrame.reset();
  discardPending();
  applyInitialGLState();
  boundTexture = -1;
  boundFramebuffer = -1;
  // Retained geometry keeps names of the old context; none of them is
  // written or deleted again.
  uploadedVertices.clear();
  buffersToDelete.clear();
  for (std::unique_ptr<ShaderProgram>& program : programs) {
    if (program) program->abandon();
    program.reset();
  }
  createPrograms();
  restoreGLState();
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

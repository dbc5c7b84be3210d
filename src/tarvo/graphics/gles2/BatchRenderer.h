// The one object that issues OpenGL ES 2 draw calls for the 2D back end.
//
// Graphics contexts hand it textured quads (images, text, canvas copies) and
// coloured triangles (fills, strokes, rectangles); it collects them in
// client-memory batches, each drawn with one glDrawElements of 16-bit
// indices when a flush rule fires. Geometry that cannot be batched (pattern
// fills, gradient quads, stencil passes, retained path geometry in GL
// buffers) is drawn at once. It owns the ten shader programs and caches the
// GL state it sets (program, bound texture, vertex attribute arrays 1 and 2,
// stencil and scissor tests) so that redundant GL calls are skipped.
//
// Batching. Two batches may be pending: quads and coloured triangles.
// - Batch key of the quads: (texture, program, blend, kind). The kind is
//   coloured (texture times vertex colour, blending on) or opaque (texture
//   with colour 1, blending off); the kind fixes program and blend, so a
//   quad batch is keyed by (texture, kind). The triangles are always the
//   vertex-colour program with blending on. The blend function and the
//   stencil and scissor settings are the graphics context's to change; it
//   flushes before it changes them, and it flushes one batch before it adds
//   to the other, so that drawing order is kept.
// - Flush rules: the quads flush before a quad whose texture differs from
//   the batch's (frames on one texture share a batch; the triangles flush
//   then too), before a quad of the other kind, and before a quad when more
//   than 60,000 quad indices or opaque vertices are pending. The triangles
//   flush before geometry when more than 60,000 triangle indices are
//   pending or the new vertices would take the batch past 65,535 vertices.
//   No batch ever passes 65,535 vertices, so every 16-bit index is valid.
//   Geometry that alone has more than 65,535 vertices is drawn on its own,
//   right after the pending triangles: with 16-bit indices it can address
//   no more than its own first 65,536 vertices. A tessellation is appended
//   batch by batch (each of its batches is at most 65,535 vertices).
//   Callers flush explicitly before read-back, target changes and state
//   changes (flush, flushQuads, flushTriangles, flushAlphaTested).
//
// Lifetime: a process-wide instance counted by its users (each graphics
// context takes one in its constructor and releases it in its destructor).
// It listens for dirty notifications (GraphicsContext::DirtyListener) so
// that code touching GL behind its back can make it flush or forget its
// caches. Main thread only, inside the GL context; nothing locks.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/ShaderProgram.h"
#include "tarvo/graphics/gles2/ShaderPrograms.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace graphics {

class Pattern;

namespace gles2 {

// A vertex of the coloured quad batch, 20 bytes as uploaded.
struct BatchVertex {
  float x;
  float y;
  float u;
  float v;
  // Bytes R, G, B, A, premultiplied.
  uint32_t color;
};
static_assert(sizeof(BatchVertex) == 20, "BatchVertex is uploaded with stride 20");

// A vertex of the opaque quad batch and of drawTexturedQuads, 16 bytes.
struct BatchVertexOpaque {
  float x;
  float y;
  float u;
  float v;
};
static_assert(sizeof(BatchVertexOpaque) == 16, "BatchVertexOpaque is uploaded with stride 16");

typedef path::TessellationData::ColoredTriangleVertex ColoredTriangleVertex;
static_assert(sizeof(ColoredTriangleVertex) == 12, "ColoredTriangleVertex is uploaded with stride 12");

class BatchRenderer : public GraphicsContext::DirtyListener, public path::TessellationData::BufferReleaser {
 public:
  // Most vertices one batch holds; every index is below it.
  static constexpr uint32_t MAX_BATCH_VERTICES = 65535;
  // A batch with more pending indices than this flushes before it grows.
  static constexpr uint32_t FLUSH_INDEX_THRESHOLD = 60000;

  // The renderer, created on first use (which builds the programs and may
  // throw as ShaderProgram does); counts one more user.
  static BatchRenderer* getInstance();
  // Counts one user less; the last one destroys the renderer, and a later
  // getInstance builds a new one.
  static void releaseInstance();

  // Batching.
  // Appends a quad of frame: the source rectangle (sx, sy, sw, sh) in pixels
  // relative to the frame's rectangle, the destination (dx, dy, dw, dh)
  // mapped through matrix. color points at 4 bytes R, G, B, A
  // (premultiplied; null means white); opaque selects the opaque batch,
  // which ignores the colour. NullPointerException for a null frame.
  void addTexturedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix, const uint32_t* color,
                       bool opaque, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
  // Appends the tessellation's coloured vertices and indices, batch by
  // batch; nothing when it has no coloured vertices.
  void addColoredTriangles(const path::TessellationData& tessellation);
  // Appends vertexCount vertices and indexCount indices counted from the
  // first of those vertices; the vertex base then grows by baseIncrement
  // (callers pass vertexCount).
  void addColoredTriangles(const ColoredTriangleVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                           uint32_t indexCount, uint32_t baseIncrement);
  // Makes frame the quad batch's frame; a frame on another texture (by GL
  // name) than the current one flushes both batches first.
  void setTextureFrame(const SPTextureFrame& frame);
  void flushQuads();
  void flushTriangles();
  // The quads, then the triangles.
  void flush();
  // Draws the pending coloured quads with the alpha test: texels whose alpha
  // is at or below threshold are discarded (they mark no stencil). Pending
  // opaque quads, which callers never leave here, are drawn as flushQuads
  // draws them.
  void flushAlphaTested(float threshold);
  // Drops every pending vertex and index without drawing.
  void discardPending();

  // Immediate drawing: each call ends in glDrawElements (one per batch of a
  // tessellation).
  void drawColoredTriangles(const ColoredTriangleVertex* vertices, const uint16_t* indices, uint32_t indexCount);
  // The tessellation's coloured vertices; nothing when it has none.
  void drawTessellation(const path::TessellationData& tessellation);
  // Plain positions in one colour (4 bytes R, G, B, A).
  void drawSolidTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                          const uint32_t* color);
  // Texture-tinted quads; a null colour draws the texels as they are with
  // blending off (the destination is overwritten).
  void drawTexturedQuads(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                         uint32_t indexCount, const uint32_t* color);
  // Plain positions filled with the pattern; modelMatrix maps positions into
  // pattern space (pixels of the pattern's frame); alpha scales every
  // channel of the premultiplied texels.
  void drawPatternTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                            const Pattern& pattern, const TransformationMatrix& modelMatrix, float alpha);
  // Retained geometry through GL buffers that the tessellation keeps (their
  // names and sizes live in it). With a colour: its plain positions in that
  // colour; with null: its coloured vertices. The buffers are written when
  // the tessellation says it changed, and also when what they hold is not
  // what this draw needs (plain against coloured vertices, other vertex
  // colours, buffers this renderer did not fill); they grow with 30 %
  // headroom. Nothing is drawn when the needed vertices are missing.
  void drawGeometry(path::TessellationData& tessellation, const uint32_t* color);

  // State.
  // Binds name to GL_TEXTURE_2D unless the cache says it is bound.
  void bindTexture(GLuint name);
  // The texture name last bound to GL_TEXTURE_2D, -1 when unknown. A context
  // that binds a texture itself stores it here (or notifies texture dirt).
  GLint getBoundTexture() const { return boundTexture; }
  void setBoundTexture(GLint name) { boundTexture = name; }
  // The framebuffer the graphics context bound last, -1 when unknown.
  GLint getBoundFramebuffer() const { return boundFramebuffer; }
  void setBoundFramebuffer(GLint name) { boundFramebuffer = name; }
  void setStencilTestEnabled(bool enabled);
  bool isStencilTestEnabled() const { return stencilTestEnabled; }
  // A rectangle with non-zero width and height enables the scissor test and
  // sets it (integers by truncation); any other disables the test.
  void setScissorRect(const Rect& rect);
  // The matrix loaded into every program's projection; not owned, and must
  // outlive its use. The identity until a context sets one.
  void setProjection(const TransformationMatrix* matrix);
  const TransformationMatrix* getProjection() const { return projection; }
  // The context whose target is bound; not owned.
  void setCurrentContext(GraphicsContext* context) { currentContext = context; }
  GraphicsContext* getCurrentContext() const { return currentContext; }
  ShaderProgram* getProgram(ShaderProgramKind kind) const { return programs[kind].get(); }

  // After an external renderer gave GL back (its restoreRendererState left
  // arrays 0 to 2 enabled, the stencil and scissor tests off, buffers
  // unbound): the caches take those values without GL calls, the current
  // program is made current again, externalGLStateTouched is cleared.
  void syncAfterExternalRenderer();

  // GraphicsContext::DirtyListener.
  // Forgets texture and framebuffer bindings, enables arrays 0 to 2,
  // re-applies the stencil flag and the current program, and clears
  // externalGLStateTouched.
  void restoreGLState() override;
  void onTextureDirty() override;
  // With a current context: flushes, disables the stencil test and enables
  // arrays 1 and 2, so outside code starts from a known state.
  void onGLStateDirty() override;
  // The GL context was created anew: drops the pending geometry, the
  // current frame and context, applies the initial state, builds the
  // programs again (the old GL names died with the old context) and
  // restores the GL state.
  void onContextReset() override;

  // TessellationData::BufferReleaser: buffers this renderer made for owner
  // are deleted at the next flush (or when the renderer goes), while the GL
  // context is current; names it did not make for owner are left alone.
  void releaseBuffers(const path::TessellationData* owner, uint32_t vertexBuffer, uint32_t indexBuffer) override;
  // How many released buffer names wait for deletion.
  size_t getPendingBufferDeletionCount() const { return buffersToDelete.size(); }

 private:
  BatchRenderer();
  ~BatchRenderer() override;
  BatchRenderer(const BatchRenderer&) = delete;
  BatchRenderer& operator=(const BatchRenderer&) = delete;

  // What a retained vertex buffer holds, to tell whether a draw needs it
  // written again.
  struct UploadedVertices {
    const path::TessellationData* owner;
    bool colored;
    uint32_t firstColor;
  };

  void applyInitialGLState();
  void createPrograms();
  void deletePrograms();
  ShaderProgram& useProgram(ShaderProgramKind kind);
  void setAttributeArray(GLuint index, bool& flag, bool enabled);
  // Draws the pending coloured quads with the current program, which the
  // caller chose, and empties their vertices.
  void drawPendingColoredQuads();
  void uploadGeometry(path::TessellationData& tessellation, const void* vertices, uint32_t vertexBytes,
                      bool colored, uint32_t firstColor);
  void setColorUniform(ShaderProgram& program, const uint32_t* color);
  void deleteReleasedBuffers();

  std::unique_ptr<ShaderProgram> programs[PROGRAM_COUNT];
  std::vector<BatchVertex> quadVertices;
  std::vector<BatchVertexOpaque> opaqueQuadVertices;
  std::vector<uint16_t> quadIndices;
  uint16_t nextQuadVertex;
  std::vector<ColoredTriangleVertex> triangleVertices;
  std::vector<uint16_t> triangleIndices;
  uint16_t triangleVertexBase;
  SPTextureFrame currentFrame;
  GraphicsContext* currentContext;
  GLint boundTexture;
  GLint boundFramebuffer;
  bool attributeArray1Enabled;
  bool attributeArray2Enabled;
  const TransformationMatrix* projection;
  bool stencilTestEnabled;
  bool scissorTestEnabled;
  // By vertex buffer name.
  std::unordered_map<GLuint, UploadedVertices> uploadedVertices;
  // Buffers of retained geometry that died, deleted at the next flush.
  std::vector<GLuint> buffersToDelete;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

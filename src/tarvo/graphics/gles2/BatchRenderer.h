// The one object that issues OpenGL ES 2 draw calls for the 2D back end,
// and the keeper of the GL state those draws depend on.
//
// Graphics contexts hand it textured quads (images, text, canvas copies) and
// coloured triangles (fills, strokes, rectangles); it collects them in
// client-memory batches, each drawn with one glDrawElements of 16-bit
// indices when a flush rule fires (quads with one per run of them, see
// drawQuadRuns). Geometry that cannot be batched (pattern
// fills, gradient quads, stencil passes, retained path geometry in GL
// buffers) is drawn at once. It owns the shader programs (each built on its
// first use) and caches the
// GL state it sets, so that redundant GL calls are skipped.
//
// Draw state. A batch is drawn with the state that was in force when its
// geometry was added: the draw-state key of render target (framebuffer and
// viewport), projection, blend function, stencil mode (test, function,
// operations, write masks, colour writes) and scissor rectangle, plus the
// batch's own texture and program. Callers state the key they want through
// the setters below; nobody else sets that GL state while a 2D context owns
// GL.
//
// Flush rules:
// - a setter that changes any part of the draw-state key first draws the
//   pending batches with the old state; setting an unchanged value costs
//   nothing, not even a GL call;
// - immediate draws and clears first draw the pending batches;
// - coloured quads of several textures are pending at once, in up to
//   MAX_QUAD_BATCHES batches of one texture each, drawn in the order the
//   batches were opened. A coloured quad joins the newest batch of its
//   texture unless a later batch holds a quad that may overlap it (quads are
//   compared by the cells of a QUAD_GRID_CELL grid that their bounds touch,
//   in the coordinates they are given in), so every pixel still sees its
//   quads in the order they were added; otherwise it opens a batch;
// - opaque quads are one batch of one texture: they flush before an opaque
//   quad of another texture (by GL name);
// - the quads flush before a quad of the other kind (coloured with
//   blending, opaque without), before a quad when more than 60,000 quad
//   indices or opaque vertices are pending, and before a coloured quad that
//   needs a batch beyond MAX_QUAD_BATCHES;
// - quads and triangles keep the order they were added in: adding a quad
//   draws the pending triangles first, and adding triangles the pending
//   quads, so at most one of the two kinds is pending at a time;
// - the triangles flush before geometry when more than 60,000 triangle
//   indices are pending or the new vertices would take the batch past
//   65,535 vertices, so every 16-bit index is valid; geometry that alone
//   has more than 65,535 vertices is drawn on its own right after them;
// - where the driver settings pace the draws (a finite flush interval),
//   ordinary triangles that have been pending for a quarter of the
//   interval (PACED_FIRST_WAIT_PARTS), at least PACED_MIN_INDICES indices
//   of them, are drawn and handed to the GL (glFlush) before more are
//   added, so a driver that rasterises on other threads draws a frame's
//   first fills while its last ones are recorded; the wait doubles with
//   each such draw until the next flush (the end of a frame or a
//   read-back), which keeps the draws of a long frame few;
// - triangles that blend each pixel once (addColoredTrianglesBlendingOnce)
//   are the triangle batch's other kind: adding either kind draws the other
//   first, and shapes of that kind share a batch while their stencil modes
//   agree, up to 256 shapes and 32 layers (else the batch is drawn first).
//   Within the batch a shape goes one layer above the highest shape whose
//   bounds meet its own. It is drawn layer by layer in two passes, marking
//   and then painting, each over all of the layer's shapes, under the modes
//   the shapes came with, and the key's stencil mode is set again after
//   them;
// - where the bound target has a depth buffer and the projection passes z
//   through (see usesDepthOrder), shapes that blend once are instead one
//   depth-ordered batch, drawn with a single draw under the key's stencil
//   mode: each shape's vertices get a depth nearer than every shape before
//   it, and the depth test (less, with depth writes) lets only the first
//   fragment of a shape reach a pixel while every later shape still passes.
//   That is the pixel the mark and paint passes give, without layers, a
//   shape limit or stencil writes. Shapes share the batch while their
//   stencil modes agree and the 16-bit indices last; adding triangles of
//   the ordinary kind draws it first. The depth buffer is cleared before a
//   batch is drawn whenever it may hold depths that are not the batch's
//   own kind (a new target, a clear, GL state changed by other code, a new
//   GL context) or the depths left for the next shape run out;
// - an alpha-tested quad (drawAlphaTestedQuad) draws what is pending
//   first and is then drawn on its own;
// - whatever reads back pixels, changes the target, or hands the GL state
//   to outside code draws the pending geometry first: setRenderTarget,
//   invalidateGLState and the dirty notifications do it themselves, and a
//   caller about to read pixels or call GL itself says which with
//   flushForReadBack or flushBeforeOutsideGL; flush draws what is left at
//   the end of a frame. Callers never flush only to keep the order of their
//   own drawing: every setter, clear and immediate draw keeps it.
//
// The setters draw the pending batches when the key changes rather than
// recording the key with each batch: a batch under another key is another
// draw either way, so keeping them pending across a key change would save
// no draw; only reordering batches that do not overlap would, which the
// renderer does for coloured quads of several textures alone.
//
// When other code takes GL over (WebGL, a re-created context),
// invalidateGLState says that nothing the renderer cached holds any more:
// the next draw applies the whole key anew.
//
// Lifetime: one renderer per GL context, owned by the GL context's graphics
// device (Device), shared by the graphics contexts drawing into it and
// destroyed with the device.
// It listens for dirty notifications (GraphicsContext::DirtyListener) so
// that code touching GL behind its back can make it flush or forget its
// caches. Main thread only, inside the GL context; nothing locks.
#pragma once

#include <GLES2/gl2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/GLDrawState.h"
#include "tarvo/graphics/gles2/ShaderProgram.h"
#include "tarvo/graphics/gles2/ShaderPrograms.h"
#include "tarvo/path/TessellationData.h"
#include "tarvo/util/GLContext.h"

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

// A gradient as the gradient program draws it (resources/shaders/
// gradient.frag says what each value means).
struct GradientRamp {
  // The most stops the program holds; a gradient with more is drawn from
  // its texture.
  static constexpr int MAX_STOPS = 16;
  float points[4] = {0, 0, 0, 0};
  float shape[4] = {0, 0, 0, 0};
  int stopCount = 0;
  float offsets[MAX_STOPS] = {};
  // Straight r, g, b, a of each stop.
  float colors[MAX_STOPS * 4] = {};
};

typedef path::TessellationData::ColoredTriangleVertex ColoredTriangleVertex;
static_assert(sizeof(ColoredTriangleVertex) == 16, "ColoredTriangleVertex is uploaded with stride 16");

// A vertex of the depth-ordered batch of shapes that blend once, 16 bytes:
// z orders the shapes (see the header comment).
struct DepthOrderedVertex {
  float x;
  float y;
  float z;
  // Bytes R, G, B, A, premultiplied.
  uint32_t color;
};
static_assert(sizeof(DepthOrderedVertex) == 16, "DepthOrderedVertex is uploaded with stride 16");

class Device;

class BatchRenderer : public GraphicsContext::DirtyListener, public path::TessellationData::BufferReleaser {
 public:
  // Most vertices one batch holds; every index is below it.
  static constexpr uint32_t MAX_BATCH_VERTICES = 65535;
  // A batch with more pending indices than this flushes before it grows.
  static constexpr uint32_t FLUSH_INDEX_THRESHOLD = 60000;
  // The fewest pending triangle indices that the flush interval draws
  // before the batch is full (see the flush rules).
  static constexpr uint32_t PACED_MIN_INDICES = 1500;
  // The first paced draw after a flush waits the flush interval divided by
  // this (see the flush rules).
  static constexpr int PACED_FIRST_WAIT_PARTS = 4;
  // Most textures of coloured quads pending at once.
  static constexpr uint32_t MAX_QUAD_BATCHES = 64;
  // The side of a cell of the grid that tells quads that may overlap, in the
  // coordinates quads are given in, and the cells on each side of the grid
  // (coordinates beyond it fall into its edge cells).
  static constexpr int QUAD_GRID_CELL = 32;
  static constexpr int QUAD_GRID_SIDE = 64;

  // The renderer of the host's GL context's graphics device (made current;
  // a thin wrapper onto Device::forGLContext with util::HostServices' GL
  // context; without an application or GL context service, the device of
  // the GL context current on the thread), held for the caller until a
  // matching releaseInstance; each call holds the device once more.
  static BatchRenderer* getInstance();
  // Lets go of one hold that getInstance took; the device and its renderer
  // go with their last holder, and a later getInstance builds new ones.
  static void releaseInstance();

  // Made by device, whose GL limits it reads and whose record of outside
  // changes to the GL state it clears when it sets the state in full.
  explicit BatchRenderer(Device& device);
  ~BatchRenderer() override;

  // Batching.
  // Appends a quad of frame: the source rectangle (sx, sy, sw, sh) in pixels
  // relative to the frame's rectangle, the destination (dx, dy, dw, dh)
  // mapped through matrix. color points at 4 bytes R, G, B, A
  // (premultiplied; null means white); opaque selects the opaque batch,
  // which ignores the colour. texelsOnPixels says that the quad's texels
  // land one to one on whole pixels (the caller checked a translation-only
  // mapping to whole pixels and a source as large as the destination): a
  // coloured quad then samples its texels with nearest filtering, which
  // gives the pixels linear filtering gives there at a lower cost per
  // fragment. Such quads batch apart from quads of the same texture that
  // filter linearly; the texture's own filters are set back after their
  // draw. The opaque batch ignores the flag. NullPointerException for a
  // null frame.
  void addTexturedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix, const uint32_t* color,
                       bool opaque, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
                       bool texelsOnPixels = false);
  // Appends the tessellation's coloured vertices and indices, batch by
  // batch; nothing when it has no coloured vertices.
  void addColoredTriangles(const path::TessellationData& tessellation);
  // Appends vertexCount vertices and indexCount indices counted from the
  // first of those vertices; the vertex base then grows by baseIncrement
  // (callers pass vertexCount).
  void addColoredTriangles(const ColoredTriangleVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                           uint32_t indexCount, uint32_t baseIncrement);
  // Appends a disc (a filled circle or ellipse) as the parallelogram around
  // it: corners 0 to 3 go round it, each with its point in the disc's unit
  // square (u and v of -1 or 1, as the shorts' extremes), and the
  // parallelogram's fragments further than 1 from the centre of that
  // square are not drawn. Two triangles in place of a flattened outline's
  // many, which a software rasteriser pays for one by one; the pixels are
  // those whose centres lie in the exact ellipse. A batch with a disc is
  // drawn with the program that tests for it.
  void addColoredDisc(const ColoredTriangleVertex (&corners)[4]);
  // Appends the tessellation's coloured vertices, a shape whose triangles
  // may cover a pixel more than once, to be drawn so that each pixel blends
  // once: first with mark (which sets a stencil bit and writes no colour),
  // then with paint (which blends where the bit is set and clears it).
  // Shapes whose vertices' bounds (grown by a unit) meet never share a
  // layer, so no pixel is marked by two of them at once: a shape waits one
  // layer above the highest pending shape it meets, and the layers are
  // drawn in order, so shapes that meet are drawn in the order they came.
  void addColoredTrianglesBlendingOnce(const path::TessellationData& tessellation, const StencilMode& mark,
                                       const StencilMode& paint);
  // Whether shapes that blend once wait in the depth-ordered batch now. A
  // shape whose colour blends the same however often it covers a pixel may
  // join them there (addColoredTrianglesBlendingOnce) instead of breaking
  // the batch as ordinary triangles do.
  bool isDepthOrderedBatchPending() const { return !depthVertices.empty(); }
  // Makes frame the opaque quad batch's frame; a frame on another texture
  // (by GL name) than the current one flushes both batches first.
  void setTextureFrame(const SPTextureFrame& frame);
  // Draws everything pending, in the order it was added: at the end of a
  // frame, or when the caller is done drawing (GraphicsContext::flush).
  void flush();
  // Draws everything pending because pixels of a target are read next
  // (glReadPixels, a copy of a target's texels, a multisample resolve).
  void flushForReadBack() { flush(); }
  // Draws everything pending because GL calls that are not the renderer's
  // come next and change what the pending draws depend on or draw into:
  // pixels written into a target or a texture, a framebuffer made, deleted
  // or bound, a texture rewritten.
  void flushBeforeOutsideGL() { flush(); }
  // Draws what is pending, then the quad of frame (as addTexturedQuad gives
  // it, coloured) on its own with the alpha test: texels whose alpha is at
  // or below threshold are discarded, so they mark no stencil.
  void drawAlphaTestedQuad(const SPTextureFrame& frame, const TransformationMatrix& matrix, const uint32_t* color,
                           float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
                           float threshold, bool texelsOnPixels = false);
  // The pacing of draws for the GL driver: the length of the runs quads are
  // drawn in (see drawQuadRuns) and how long the renderer draws before it
  // hands what it has drawn to the GL (glFlush); short frames (under one
  // interval of drawing) are not split. The device sets its GL context's
  // settings; a device without a GL context service keeps the portable
  // defaults.
  void setDriverSettings(const util::GLDriverSettings& settings) { driverSettings = settings; }
  const util::GLDriverSettings& getDriverSettings() const { return driverSettings; }
  // Drops every pending vertex and index without drawing.
  void discardPending();

  // Immediate drawing: each call ends in glDrawElements (one per batch of a
  // tessellation).
  void drawColoredTriangles(const ColoredTriangleVertex* vertices, const uint16_t* indices, uint32_t indexCount);
  // The disc of addColoredDisc, drawn now.
  void drawColoredDisc(const ColoredTriangleVertex (&corners)[4]);
  // The tessellation's coloured vertices; nothing when it has none.
  void drawTessellation(const path::TessellationData& tessellation);
  // Plain positions in one colour (4 bytes R, G, B, A).
  void drawSolidTriangles(const Point2D* positions, const uint16_t* indices, uint32_t indexCount,
                          const uint32_t* color);
  // Texture-tinted quads; a null colour draws the texels as they are with
  // blending off (the destination is overwritten).
  void drawTexturedQuads(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                         uint32_t indexCount, const uint32_t* color);
  // Quads filled with a gradient evaluated at each pixel: each vertex's (u,
  // v) is its point in the gradient's space; the colour times color (4
  // bytes, premultiplied).
  void drawGradientQuads(const BatchVertexOpaque* vertices, const uint16_t* indices, uint32_t indexCount,
                         const GradientRamp& ramp, const uint32_t* color);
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

  // Draw-state key (see the header comment for when a change flushes).
  // Binds framebuffer and sets the viewport to (0, 0, width, height). With
  // force, or when the cache does not know the bound framebuffer, GL is
  // called even for the same values.
  void setRenderTarget(GLuint framebuffer, GLsizei width, GLsizei height, bool force);
  void setBlendState(const BlendState& blend);
  const BlendState& getBlendState() const { return drawState.getBlend(); }
  void setStencilMode(const StencilMode& mode);
  const StencilMode& getStencilMode() const { return drawState.getStencil(); }
  // Clears the buffers of mask in the bound target: colour to color, depth
  // to 1 and stencil to 0. Colour and all stencil bits are written whatever
  // the stencil mode says; with wholeSurface the scissor rectangle is
  // ignored. The key stays as it was.
  void clearTarget(GLbitfield mask, const Color4<float>& color, bool wholeSurface);
  // Nothing the renderer cached about GL holds any more (another renderer
  // took GL over, or state was changed behind its back): pending geometry is
  // drawn first, and the next use of every part of the key, texture and
  // program calls GL again.
  void invalidateGLState();

  // State.
  // Binds name to GL_TEXTURE_2D unless the cache says it is bound.
  void bindTexture(GLuint name);
  // The texture name last bound to GL_TEXTURE_2D, -1 when unknown. A context
  // that binds a texture itself stores it here (or notifies texture dirt).
  GLint getBoundTexture() const { return drawState.getBoundTexture(); }
  void setBoundTexture(GLint name) { drawState.setBoundTexture(name); }
  // The framebuffer the graphics context bound last, -1 when unknown.
  GLint getBoundFramebuffer() const { return drawState.getBoundFramebuffer(); }
  void setBoundFramebuffer(GLint name) { drawState.setBoundFramebuffer(name); }
  // The test flag of the stencil mode, the rest kept.
  void setStencilTestEnabled(bool enabled);
  bool isStencilTestEnabled() const { return drawState.getStencil().test; }
  // A rectangle with non-zero width and height enables the scissor test and
  // sets it (integers by truncation); any other disables the test.
  void setScissorRect(const Rect& rect);
  // The matrix loaded into every program's projection, copied (null: the
  // identity). A different matrix than the current one flushes first.
  void setProjection(const TransformationMatrix* matrix);
  const TransformationMatrix* getProjection() const { return &drawState.getProjection(); }
  // The context whose target is bound; not owned.
  void setCurrentContext(GraphicsContext* context) { currentContext = context; }
  // The graphics device of the renderer's GL context.
  Device& getDevice() const { return device; }
  // For a GL context that has ended: forgets the programs and buffers
  // without deleting them (their names may name another context's objects
  // by now). Only destruction may follow.
  void abandonGLObjects();
  GraphicsContext* getCurrentContext() const { return currentContext; }
  // The program of kind; null until its first use. Each program is built
  // when a draw first needs it (and again after a context reset), so a
  // context keeps only the programs its pages use.
  ShaderProgram* getProgram(ShaderProgramKind kind) const { return programs[kind].get(); }
  // The GL state the renderer's draws run under, as it last set it.
  const GLDrawState& getDrawState() const { return drawState; }

  // After an external renderer gave GL back (its restoreRendererState left
  // arrays 0 to 2 enabled, the stencil and scissor tests off, buffers
  // unbound): the caches take those values without GL calls, the stencil
  // mode and blending are set in full on their next use, the current
  // program is made current again, the device's externalGLStateTouched is
  // cleared.
  void syncAfterExternalRenderer();

  // GraphicsContext::DirtyListener.
  // Forgets texture and framebuffer bindings, enables arrays 0 to 2,
  // re-applies the stencil mode, blending and the current program, sets the
  // scissor in full on its next use, and clears the device's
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
  // Draws whatever either batch holds.
  void drawPending();
  void flushQuads();
  void flushTriangles();
  bool quadsPending() const { return quadBatchCount > 0 || !opaqueQuadVertices.empty(); }
  bool trianglesPending() const {
    return !triangleVertices.empty() || onceLayerCount > 0 || !depthVertices.empty();
  }
  // Draws the pending coloured quads (the one drawAlphaTestedQuad added)
  // with the alpha test.
  void flushAlphaTested(float threshold);
  // With discs, the vertices' unit points are drawn too, and fragments
  // outside their discs are dropped.
  void drawColoredTrianglesNow(const ColoredTriangleVertex* vertices, const uint16_t* indices, uint32_t indexCount,
                               bool discs = false);
  void drawTexturedQuadsNow(GLuint texture, const BatchVertexOpaque* vertices, const uint16_t* indices,
                            uint32_t indexCount, const uint32_t* color);
  // The program of kind, built now when this is its first use.
  ShaderProgram& programOf(ShaderProgramKind kind);
  void deletePrograms();
  ShaderProgram& useProgram(ShaderProgramKind kind) { return drawState.useProgram(programOf(kind)); }
  // Draws quads, six indices each (two triangles that share an edge and
  // wind the same way), with glDrawElements under the bound program and
  // arrays; positions is the first vertex's x and y, stride the bytes from
  // one vertex to the next. With a run length in the driver settings, the
  // quads go out in runs of at most that many indices, and quads reaching
  // outside the target are drawn apart (neighbours of that kind together);
  // the quads keep their order, so every pixel gets the same result.
  // Indices past the last whole quad go with the last run. Without one, the
  // quads are one draw.
  void drawQuadRuns(const uint16_t* indices, uint32_t indexCount, const float* positions, size_t stride);
  // glDrawElements of count 16-bit indices of triangles, after a glFlush
  // when the stretch of drawing since the last one has lasted the driver
  // settings' flush interval.
  void drawIndexed(GLsizei count, const void* indices);
  // Whether the vertex at (x, y) lies outside the target under the
  // projection.
  bool outsideTarget(float x, float y) const;
  // Draws the pending coloured quads with the current program, which the
  // caller chose, batch by batch, and empties them; withColors feeds the
  // vertex colours to the program.
  void drawPendingColoredQuads(bool withColors);
  // The batch a coloured quad of texture, sampled nearest or not, with the
  // given bounds joins, opened when needed (which may flush first); its
  // cells remember it.
  uint32_t batchForQuad(const SPTexture2D& texture, bool nearest, float left, float top, float right, float bottom);
  // Empties the coloured quads' batches without drawing.
  void clearColoredQuads();
  // Draws the shapes that blend once, layer by layer a mark pass then a
  // paint pass, and empties them.
  void drawBlendingOnceBatch();
  // Empties the shapes that blend once without drawing.
  void clearBlendingOnce();
  // Whether shapes that blend once can be ordered by depth in the bound
  // target under the current projection: the target has 16 or more depth
  // bits (asked of GL once per target) and the projection gives a vertex's
  // z, times 1 or -1, as its clip z with w = 1.
  bool usesDepthOrder();
  void addDepthOrdered(const path::TessellationData& tessellation, const StencilMode& mark,
                       const StencilMode& paint);
  // Draws the depth-ordered batch with the key's stencil mode and empties
  // it.
  void drawDepthOrderedBatch();
  // The depth buffer of the bound target may hold anything: it is cleared
  // before the next depth-ordered draw and its depth bits asked again.
  void forgetDepth();
  void uploadGeometry(path::TessellationData& tessellation, const void* vertices, uint32_t vertexBytes,
                      bool colored, uint32_t firstColor);
  void setColorUniform(ShaderProgram& program, const uint32_t* color);
  void deleteReleasedBuffers();

  std::unique_ptr<ShaderProgram> programs[PROGRAM_COUNT];
  // The coloured quads' vertices, in the order they were added; each batch
  // has its texture, whether it samples it with nearest filtering and the
  // indices of its quads.
  struct QuadBatch {
    SPTexture2D texture;
    GLuint name;
    bool nearest;
    std::vector<uint16_t> indices;
  };
  std::vector<BatchVertex> quadVertices;
  // Batches [0, quadBatchCount) are pending; the others keep their storage.
  std::vector<QuadBatch> quadBatches;
  uint32_t quadBatchCount;
  // Whether every pending coloured quad is white: those are drawn by the
  // texture program, which leaves out the colour the other program would
  // interpolate and multiply by one at every fragment.
  bool quadColorsWhite;
  // Per grid cell, the newest batch with a quad there plus one, valid while its stamp
  // is the current one (a flush moves the stamp on instead of clearing).
  std::vector<uint32_t> cellBatch;
  std::vector<uint32_t> cellStamp;
  uint32_t gridStamp;
  std::vector<BatchVertexOpaque> opaqueQuadVertices;
  // The opaque quads' indices.
  std::vector<uint16_t> quadIndices;
  uint16_t nextQuadVertex;
  std::vector<ColoredTriangleVertex> triangleVertices;
  std::vector<uint16_t> triangleIndices;
  uint16_t triangleVertexBase;
  // Whether a disc is among the pending triangles.
  bool triangleDiscs = false;
  // The shapes that blend once, in layers drawn in order (layers
  // [0, onceLayerCount) are pending, the others keep their storage): each
  // layer's vertices and indices (counted from its first vertex); every
  // pending shape's bounds and layer; the two stencil modes they are all
  // drawn with.
  struct OnceLayer {
    std::vector<ColoredTriangleVertex> vertices;
    std::vector<uint16_t> indices;
  };
  struct OnceShape {
    Rect bounds;
    uint32_t layer;
    bool finite;
  };
  std::vector<OnceLayer> onceLayers;
  uint32_t onceLayerCount = 0;
  std::vector<OnceShape> onceShapes;
  StencilMode onceMark;
  StencilMode oncePaint;
  // The depth-ordered batch (indices counted from its first vertex) and the
  // depth state of the bound target: its depth bits (-1 unknown), whether
  // its depth buffer holds only depths of depth-ordered draws since a
  // clear, all farther than nextDepth (a window depth, which falls by
  // depthStep per shape).
  std::vector<DepthOrderedVertex> depthVertices;
  std::vector<uint16_t> depthIndices;
  GLint depthBits = -1;
  bool depthValid = false;
  float nextDepth = 1.0f;
  float depthStep = 0.0f;
  Device& device;
  SPTextureFrame currentFrame;
  GraphicsContext* currentContext;
  // The draw-state key and the bindings as applied to GL.
  GLDrawState drawState;
  // By vertex buffer name.
  std::unordered_map<GLuint, UploadedVertices> uploadedVertices;
  // Buffers of retained geometry that died, deleted at the next flush.
  std::vector<GLuint> buffersToDelete;
  util::GLDriverSettings driverSettings;
  // The stretch of drawing since the last glFlush.
  bool drawingStretch = false;
  std::chrono::steady_clock::time_point stretchStart;
  // When the first of the pending ordinary triangles came (kept only when
  // the driver settings pace the draws), and how long they wait before a
  // paced draw (at least the flush interval; doubled by each paced draw,
  // set back by flush).
  std::chrono::steady_clock::time_point trianglesSince;
  std::chrono::nanoseconds pacedWait{0};
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

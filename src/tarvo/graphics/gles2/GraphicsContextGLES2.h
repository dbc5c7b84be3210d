// The OpenGL ES 2 graphics context: the canvas state machine of
// AbstractGraphicsContext over a GL render target.
//
// A context draws into one target, chosen right after creation:
// - the screen (initRenderToScreen): a framebuffer that belongs to the
//   platform, of the GL context service's backing size; or
// - a texture (initRenderToTexture): a framebuffer with the canvas texture
//   attached. With 2 or more samples the context draws into a multisample
//   framebuffer and resolves it into the texture's framebuffer (the resolve
//   framebuffer) when another context takes the batch renderer over and
//   before pixels are read back. The multisample buffer stays the target's
//   content: it is never discarded, so drawing accumulates across resolves.
// A combined depth-stencil renderbuffer is added on the first need (the
// options ask for depth or stencil, or clipping needs the stencil).
//
// bindRenderTarget starts every operation that touches the target. The
// context that last bound its target owns the batch renderer; binding
// another target first draws the pending batches into the old target and
// resolves its multisampling. Binding the bound target again costs one
// comparison.
//
// The context states the draw state it wants (target, projection, blend
// function of the composite operation, stencil mode, scissor) through the
// batch renderer, which flushes when it changes; it makes no GL state call
// of its own. Its parts: RenderTarget (framebuffers, multisampling, the
// depth-stencil buffer), PixelReader (read-back and upload) and StencilClip
// (clipping and the stencil passes); the context dispatches to them.
//
// Pixel read-back and upload take page input: their rectangles are clamped
// to the target, sizes are computed in 64 bits and refused above
// ImageData::MAX_BYTE_COUNT, and the pixels of a read-back that lie outside
// the target are transparent black.
//
// A framebuffer that is not complete is reported to the caller
// (IllegalStateException) and nothing draws into it.
//
// Drawing. Solid fills, strokes, rectangles and images under the ordinary
// composite operations only append to the renderer's batches; everything
// else draws at once, after what is pending. The context never flushes to
// keep the order of its own drawing (the renderer's setters, clears and
// immediate draws keep it): only before it reads pixels
// (BatchRenderer::flushForReadBack) or calls GL itself
// (BatchRenderer::flushBeforeOutsideGL: its target's texture, framebuffer
// or depth-stencil buffer made or deleted, pixels written into its
// texture), and when asked to (flush). Gradients are one textured quad over the
// shape's bounds restricted by the stencil; patterns use the pattern
// programs. A coat whose triangles may overlap (strokes) is drawn so that
// each pixel blends once, unless an opaque source-over colour makes that
// moot: its pixels are first marked with a stencil bit above the clip
// levels, then coloured where the bit is set, clearing it as they go. Solid
// fills and strokes of that kind wait in the renderer's batch, where
// consecutive ones whose bounds keep apart share the two passes; on a target
// with a depth buffer the renderer orders them by depth instead and draws
// them in one pass (BatchRenderer), and opaque source-over ones join them
// there rather than break the batch.
//
// Stencil (StencilClip). The unbounded composite operations (copy,
// source-in, source-out, destination-in, destination-atop) mark the drawn
// shape one level above the clip, clear the rest of the clip region, and
// rebuild the clip stencil from the kept clip paths, the current state's
// included, so the clip survives them.
//
// The batch renderer, the GL limits and the text and gradient caches belong
// to the GL context's graphics device (Device): every graphics context made
// for one GL context shares its device, which goes with the last of them.
// A context makes its device current when it binds its target.
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/AbstractGraphicsContext.h"
#include "tarvo/graphics/TextRunCache.h"
#include "tarvo/graphics/gles2/FramePacer.h"
#include "tarvo/graphics/gles2/PixelReader.h"
#include "tarvo/graphics/gles2/RenderTarget.h"
#include "tarvo/graphics/gles2/StencilClip.h"
#include "tarvo/path/TessellationData.h"

namespace tarvo {
namespace util {
class GLContext;
typedef std::shared_ptr<GLContext> SPGLContext;
}  // namespace util

namespace graphics {
namespace gles2 {

class BatchRenderer;
class Device;

class GraphicsContextGLES2 : public AbstractGraphicsContext {
 public:
  // Registered as "tarvo::graphics::gles2::GraphicsContextGLES2"
  // (instantiable).
  static SPClass classObject;

  // The name stored for a GL object that does not exist.
  static constexpr GLuint NO_NAME = RenderTarget::NO_NAME;

  // The glBlendFunc factors of a composite operation; codes without a
  // blending of their own blend as source-over.
  struct BlendFactors {
    GLenum source;
    GLenum destination;
  };
  static BlendFactors blendFactors(BlendMode mode);

  // A context for glContext (null: one without a GL context service, which
  // can only draw into textures), sharing the batch renderer of that GL
  // context. Needs the GL context current.
  explicit GraphicsContextGLES2(const util::SPGLContext& glContext);
  // A context for the host's GL context (made by class name; see
  // util::HostServices).
  GraphicsContextGLES2();
  ~GraphicsContextGLES2() override;

  SPClass getClass() const override;

  void initRenderToScreen(uint32_t width, uint32_t height, uint32_t framebuffer,
                          const InitializationOptions& options) override;
  // IllegalStateException when the GL context cannot make the texture or
  // its framebuffer is not complete; the context is then unusable.
  SPTextureFrame initRenderToTexture(uint32_t width, uint32_t height, const InitializationOptions& options) override;
  void resize(uint32_t width, uint32_t height, uint32_t framebuffer) override;
  void applyInitializationOptions(const InitializationOptions& options) override;
  uint32_t getFramebuffer() const override;

  void restore() override;
  void resetState() override;
  bool hasRenderStateChanged() override;
  void setGlobalCompositeOperation(BlendMode mode) override;

  // The pixels of (x, y, width, height), top row first; with scaled, the
  // rectangle is in canvas units and read at the supersampled resolution.
  // IllegalArgumentException for a rectangle of more than
  // ImageData::MAX_BYTE_COUNT bytes; IllegalStateException when the
  // allocator gives no memory.
  SPImageData getImageData(uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool scaled,
                           ImageDataAllocator* allocator) override;
  // Replaces the pixels at (x, y), alpha included; the part outside the
  // target is dropped. NullPointerException for a null image data.
  void putImageData(uint32_t x, uint32_t y, const SPImageData& imageData) override;
  void flush() override;
  void endFrame() override;
  // Copied on the GPU through a framebuffer of its own over the source
  // texture; the copy is RGBA8888 of the source's allocated size, with its
  // content size and filtering.
  SPTextureFrame copyFrame(const SPTextureFrame& frame) override;

  void clear(const Color4<float>& color) override;
  void clearWithinScissor(const Color4<float>& color) override;
  void clearDepthAndStencil() override;

  void setViewport(const Rect& viewport) override;
  void setScissorRect(const Rect& rect) override;
  // With a clip, the stencil test keeps drawing inside it; without, the
  // stencil test is off.
  void applyClip() override;
  uint32_t getMaxTextureSize() override;

  void drawImage(const SPTextureFrame& frame, bool scaled, float dx, float dy) override;
  void drawImage(const SPTextureFrame& frame, float dx, float dy, float dw, float dh) override;
  void drawImage(const SPTextureFrame& frame, bool scaled, float sx, float sy, float sw, float sh, float dx, float dy,
                 float dw, float dh) override;
  void fillText(const std::string& text, float x, float y) override;
  void strokeText(const std::string& text, float x, float y) override;
  Dimension2D measureText(const std::string& text) override;
  void stroke() override;
  void fill() override;
  void strokeRect(float x, float y, float width, float height) override;
  void fillRect(float x, float y, float width, float height) override;
  void clearRect(float x, float y, float width, float height) override;
  void fillPath(const path::SPPath& path) override;
  void strokePath(const path::SPPath& path) override;
  void fillShape(const path::SPShape& shape) override;
  void clip() override;
  // Draws a text run's frame (white glyphs with alpha) at position in the
  // fill style, or the stroke style when stroke is set; texels of alpha
  // 0.01 or less take no gradient or pattern. Runs in a colour stay in the
  // renderer's quad batch, so the runs of one atlas page go out together.
  // Under a transform of unit scale along the axes (a translation, an axis
  // flipped at most) the frame is moved to whole pixels; where a canvas
  // unit is also a target pixel, its texels are then sampled nearest.
  void drawTextTexture(const SPTextureFrame& frame, const Point2D& position, bool stroke);

  // Binds this context's target unless the renderer says it is bound
  // (always with force), taking the batch renderer over; see the header
  // comment.
  // A stencil that restores left stale is rebuilt here, before anything
  // is drawn.
  void bindRenderTarget(bool force);
  // bindRenderTarget without the rebuild: for the state changes (restore,
  // reset) that may leave the stencil stale themselves.
  void bindRenderTargetKeepingClip(bool force);
  // Resolves a multisampled texture target into its texture once something
  // was drawn; nothing for other targets.
  void resolveMultisampling();
  // Adds the depth-stencil renderbuffer to the target unless it has one.
  // IllegalStateException when the framebuffer is then not complete (the
  // renderbuffer is removed again).
  void createStencilBufferIfNotCreated();
  void setBlendFunction(BlendMode mode);
  // Points the renderer's projection at projection x the state's transform,
  // for geometry given in user coordinates; usePlainProjection undoes it.
  void loadUserProjection(const GraphicsContextState& state);
  void usePlainProjection();

  // Whether anything was drawn into the target since it was made.
  bool isDirty() const { return dirty; }
  int32_t getBackingWidth() const { return backingWidth; }
  int32_t getBackingHeight() const { return backingHeight; }
  const TransformationMatrix& getProjection() const { return projection; }
  GLuint getDepthStencilRenderbuffer() const { return target.getDepthStencilRenderbuffer(); }
  GLuint getResolveFramebuffer() const { return target.getResolveFramebuffer(); }
  // The batch renderer this context draws with.
  BatchRenderer& getRenderer() const { return *renderer; }

 protected:
  // Clears the stencil and redraws every kept clip path (the saved states'
  // and the current state's) into it; the stencil test is off without one.
  void rebuildClipStencil();

 private:

  // Copies the texels of source into into, which is made anew when it has
  // no texture of the source's size; false, with into left as it was or
  // made, when the source has no pixels or cannot be read.
  bool copyTexels(const Texture2D& source, SPTexture2D& into);
  // How much the current transform enlarges at most (the largest stretch
  // of its linear part): a retained path is flattened for that size.
  float transformScale() const;

  // Whether the rectangle, through the current transform, covers every
  // pixel of the target with nothing limiting the drawing (clip, scissor,
  // viewport), so that clearing the target changes exactly its pixels.
  bool coversWholeTarget(float x, float y, float w, float h) const;
  // Sets the dirty flag and marks a texture target's edges stale
  // (Texture2D::extendEdges): the target's pixels change.
  void markDrawn();
  // markDrawn and binds the target: the start of every drawing.
  void beginDrawing();
  // The global alpha as a byte (truncated) in all four channels.
  uint32_t imageColor() const;
  // The points mapped through the current transform, each with color.
  // The points through the current transform as vertices of one colour, in
  // an array on the stack: rectangles are drawn without an allocation.
  template <size_t N>
  std::array<path::TessellationData::ColoredTriangleVertex, N> mappedVertices(const Point2D (&points)[N],
                                                                              uint32_t color) const {
    std::array<path::TessellationData::ColoredTriangleVertex, N> vertices;
    for (size_t i = 0; i < N; ++i) {
      state->transform.mapPoint(&vertices[i].x, &vertices[i].y, points[i].x, points[i].y);
      vertices[i].color = color;
    }
    return vertices;
  }
  // Pixels inside the clip that the shape then drawn covers reach the next
  // level; with colorWritesOff only the stencil is written.
  void beginStencilShape(bool colorWritesOff);
  // What follows draws only where the shape was.
  void endStencilShape(bool colorWritesWereOff);
  // Clears to transparent black the pixels inside the clip that the shape
  // did not cover.
  void clearOutsideShape();
  // drawImage of a frame without texels: a transparent image of the frame's
  // size, nothing when the frame has none.
  void drawTransparentImage(const TextureFrame& frame, bool scaled, float sx, float sy, float sw, float sh, float dx,
                            float dy, float dw, float dh);
  // Overwrites the pixels the stencil selects with transparent black,
  // blending off, and puts the blending back.
  void clearSelectedPixels();
  // Completes an unbounded composite operation for the shape drawShape
  // draws.
  void stencilComposite(const std::function<void()>& drawShape);
  // Draws the shape twice, first marking its pixels inside the clip and then
  // blending each marked pixel exactly once.
  void drawBlendingOnce(const std::function<void()>& drawShape);
  bool blendsTwiceWhereCovered(const path::TessellationData& tessellation, uint32_t color) const;
  void drawSolidTessellation(const path::TessellationData& tessellation, const uint32_t* color);
  void drawPatternTessellation(const path::TessellationData& tessellation, const Pattern& pattern,
                               const TransformationMatrix& modelMatrix);
  // One textured quad of the gradient's texture over (x, y, w, h), the
  // corners mapped through the transform when map is set.
  void drawGradientQuad(const Gradient& gradient, bool map, float x, float y, float w, float h);
  void drawText(const std::string& text, float x, float y, bool stroke);
  // Draws a run's glyphs from the glyph atlas in the fill colour, the run's
  // top-left corner snapped to a whole pixel.
  void drawGlyphQuads(const Point2D& runTopLeft, const std::vector<TextRunCache::PlacedGlyph>& glyphs);
  // Whether drawTextTexture lands a text frame's texels one to one on whole
  // pixels now: the transform has unit scale along the axes and the
  // target has no viewport of its own.
  bool placesTextTexelsOnPixels() const;
  // Whether drawImage of the source rectangle (sx, sy, sw, sh) of a frame
  // whose rectangle in its texture is frameRect into (dx, dy, dw, dh) lands
  // one texel on each whole pixel: as placesTextTexelsOnPixels, with a
  // source as large as the destination, starting on a whole texel and
  // placed on a whole pixel.
  bool landsTexelsOnPixels(const Rect& frameRect, float sx, float sy, float sw, float sh, float dx, float dy,
                           float dw, float dh) const;
  // The current path's fill when it is one whole ellipse
  // (Path::getFilledEllipse: centre and half-axes in device space) in a
  // colour: drawn as the renderer's disc, exactly, without flattening.
  // False, drawing nothing, on a multisampled target (whose samples smooth
  // the outline's edges) and for an ellipse too large for the disc's
  // precision (a half-axis beyond 16,384 units either way): the caller
  // fills those from their outline.
  bool fillEllipseInColor(const float centre[2], const float axes[4], uint32_t color);
  // The current path's fill or stroke (device coordinates) in a style;
  // deviceBounds, its box, is read by the gradient style only.
  void paintPathTessellation(path::TessellationData& tessellation, FillStyleType style, uint32_t color,
                             const Gradient& gradient, const Pattern& pattern, const Rect& deviceBounds);
  // The nonzero fill of polylines too large for the tessellator
  // (Path::fillExceedsTessellationBudget), counted in the stencil buffer:
  // each contour as a fan of triangles from its first point, then one
  // rectangle over the shape in the style. userSpace says the polylines are
  // in user coordinates (a retained path), else in device coordinates.
  void fillThroughStencil(const path::Polylines& lines, bool userSpace, FillStyleType style, uint32_t color,
                          const Gradient& gradient, const Pattern& pattern);
  // A rectangle over the whole target in one colour, in device coordinates.
  void drawSurface(uint32_t color);
  // Retained geometry in user coordinates, drawn from GL buffers.
  void paintRetained(path::TessellationData& tessellation, FillStyleType style, uint32_t color,
                     const Gradient& gradient, const Pattern& pattern, const Rect& bounds);
  void requireGLContext();
  // The surface that pixel rectangles are clamped to, in target pixels.
  uint32_t readableWidth() const;
  uint32_t readableHeight() const;

  util::SPGLContext glContext;
  std::shared_ptr<Device> device;
  // The device's renderer.
  BatchRenderer* renderer;
  RenderTarget target;
  PixelReader pixels;
  FramePacer pacer;
  StencilClip stencil;
  int32_t backingWidth;
  int32_t backingHeight;
  bool dirty;
  TransformationMatrix projection;
  TransformationMatrix projectionTimesTransform;
  uint32_t white;
  // The visible part of a put that is cut at the right edge, kept across
  // frames.
  std::vector<uint8_t> packedRows;
  // The copy of the render texture that drawing the canvas into itself
  // draws, kept for the next such draw.
  SPTexture2D selfCopy;
  // The line that a strokeRect of zero width or height strokes, in user
  // coordinates; made on first use and reused.
  path::SPPath rectLine;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

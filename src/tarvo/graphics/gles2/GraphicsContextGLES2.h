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
// comparison. The blend function of each composite operation is set here
// (blendFactors); the renderer caches every other GL state it sets.
//
// Pixel read-back and upload take page input: their rectangles are clamped
// to the target, sizes are computed in 64 bits and refused above
// ImageData::MAX_BYTE_COUNT, and the pixels of a read-back that lie outside
// the target are transparent black.
//
// A framebuffer that is not complete is reported to the caller
// (IllegalStateException) and nothing draws into it.
//
// The drawing operations (images, paths, rectangles, text, clipping) are not
// built yet: each logs one warning "not built yet" the first time it is
// called and draws nothing.
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/AbstractGraphicsContext.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class BatchRenderer;

class GraphicsContextGLES2 : public AbstractGraphicsContext {
 public:
  // Registered as "tarvo::graphics::gles2::GraphicsContextGLES2"
  // (instantiable).
  static SPClass classObject;

  // The name stored for a GL object that does not exist.
  static constexpr GLuint NO_NAME = 0xFFFFFFFFu;

  // The glBlendFunc factors of a composite operation; codes without a
  // blending of their own blend as source-over.
  struct BlendFactors {
    GLenum source;
    GLenum destination;
  };
  static BlendFactors blendFactors(BlendMode mode);

  // Needs the GL context current (it takes a batch renderer user).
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

  void clear(const Color4<float>& color) override;
  void clearWithinScissor(const Color4<float>& color) override;
  void clearDepthAndStencil() override;

  void setViewport(const Rect& viewport) override;
  void setScissorRect(const Rect& rect) override;
  // With a clip, the stencil test keeps drawing inside it; without, the
  // stencil test is off.
  void applyClip() override;
  uint32_t getMaxTextureSize() override;

  // Not built yet: each logs a warning once and draws nothing.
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

  // Binds this context's target unless the renderer says it is bound
  // (always with force), taking the batch renderer over; see the header
  // comment.
  void bindRenderTarget(bool force);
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
  GLuint getDepthStencilRenderbuffer() const { return depthStencilRenderbuffer; }
  GLuint getResolveFramebuffer() const { return resolveFramebuffer; }

 protected:
  // Sizes the canvas texture (GraphicsContextFactory::canvasTextureSize),
  // lowers this context's supersampling factor when the canvas does not
  // fit maxTextureSize (with a warning), and makes the texture without
  // pixels. IllegalStateException when GL refuses the texture.
  SPTexture2D createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(uint32_t width, uint32_t height,
                                                                       uint32_t maxTextureSize);
  // Redraws the clips of the saved states into the stencil.
  void rebuildClipStencil();

 private:
  // Fails with IllegalStateException, after logging the status, when the
  // bound framebuffer is not complete.
  static void checkFramebufferComplete(const char* what);
  // Logs a warning the first time an operation that is not built yet runs.
  static void notBuiltYet(const char* operation);
  void requireGLContext();
  void deleteTargetObjects();
  // Draws rgba (width x height, rows top first) as one opaque quad at
  // (x, y); flipY maps canvas rows to the screen's bottom-up rows.
  void drawPixelsAsQuad(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* rgba, bool flipY);
  // The surface that pixel rectangles are clamped to, in target pixels.
  uint32_t readableWidth() const;
  uint32_t readableHeight() const;

  uint32_t stencilLevel;
  GLuint framebuffer;
  GLuint depthStencilRenderbuffer;
  int32_t backingWidth;
  int32_t backingHeight;
  GLuint multisampleColorRenderbuffer;
  GLuint resolveFramebuffer;
  bool dirty;
  TransformationMatrix projection;
  TransformationMatrix projectionTimesTransform;
  BatchRenderer* renderer;
  uint32_t white;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

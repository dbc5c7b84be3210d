// The GL objects a 2D graphics context draws into: its framebuffer, the
// multisample colour buffer and the resolve framebuffer of a multisampled
// texture target, and the combined depth-stencil renderbuffer.
//
// A screen target draws into a framebuffer that belongs to the platform; a
// texture target owns a framebuffer with the canvas texture attached, or,
// with 2 or more samples, a multisample framebuffer that is resolved (blit)
// into the texture's framebuffer. The graphics context decides when to bind,
// resolve and clear; this class makes, checks and deletes the objects and
// keeps the renderer's framebuffer cache true when it binds one itself.
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace tarvo {
namespace graphics {
namespace gles2 {

class BatchRenderer;

class RenderTarget {
 public:
  // The name stored for a GL object that does not exist.
  static constexpr GLuint NO_NAME = 0xFFFFFFFFu;

  explicit RenderTarget(BatchRenderer& renderer);
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Fails with IllegalStateException, after logging the status, when the
  // bound framebuffer is not complete; what names it in the message.
  static void checkFramebufferComplete(const char* what);

  // Draws into the platform's framebuffer, which this target never deletes.
  // A multisampled one (the platform's screen may be) makes the target
  // multisampled: its depth-stencil buffer gets as many samples, and its
  // pixels are read through the platform's resolve.
  void useScreenFramebuffer(GLuint framebuffer);
  // Makes the framebuffer of a texture target over texture (of width x
  // height texels); with samples of 2 or more, a multisample framebuffer
  // that resolves into it. IllegalStateException when a framebuffer is not
  // complete: every object made here is deleted again. Leaves the drawing
  // framebuffer bound behind the renderer's back (its cache is cleared).
  void createForTexture(GLuint texture, GLsizei width, GLsizei height, int32_t samples);
  // Adds the depth-stencil renderbuffer of width x height (with as many
  // samples as the bound framebuffer's colour buffer) to the bound
  // framebuffer. IllegalStateException when the
  // framebuffer is then not complete (the renderbuffer is removed again).
  // The new buffers are cleared.
  void addDepthStencil(GLsizei width, GLsizei height);
  // Deletes the depth-stencil renderbuffer only (a screen target of a new
  // size makes a new one).
  void dropDepthStencil();
  // Blits the multisample buffer of width x height into the resolve
  // framebuffer and binds the drawing framebuffer again.
  void resolve(GLsizei width, GLsizei height);
  // Deletes what this target made; ownsFramebuffer says whether the drawing
  // framebuffer is its own (a texture target) or the platform's. Names the
  // renderer holds as bound are forgotten there, since GL reuses names.
  void deleteObjects(bool ownsFramebuffer);

  GLuint getFramebuffer() const { return framebuffer; }
  GLuint getResolveFramebuffer() const { return resolveFramebuffer; }
  GLuint getDepthStencilRenderbuffer() const { return depthStencilRenderbuffer; }
  bool hasDepthStencil() const { return depthStencilRenderbuffer != NO_NAME; }
  bool isMultisampled() const { return samples > 1; }
  // The samples of framebuffer's buffers (0 for a single-sampled one), read
  // with it bound; the binding before is bound again.
  static int32_t samplesOf(GLuint framebuffer);

 private:
  BatchRenderer& renderer;
  GLuint framebuffer;
  GLuint depthStencilRenderbuffer;
  GLuint multisampleColorRenderbuffer;
  GLuint resolveFramebuffer;
  int32_t samples;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

// The renderer-state guard between WebGL and the 2D graphics engine.
//
// WebGL and the 2D batch renderer draw through the one OpenGL ES context of
// the main thread. Exactly one of them owns the GL state at a time:
// - the 2D renderer takes it when it binds its render target and finds
//   GraphicsContext::isExternalGLStateTouched; it then calls
//   restoreRendererState, which records the WebGL state the 2D renderer may
//   change and puts back what the 2D renderer expects (no vertex array
//   object, attribute arrays 0-2 enabled and the others disabled, blending
//   on with the additive equation, depth test, culling and scissor off,
//   colour writes on, no buffers bound, texture unit 0 active, and on
//   OpenGL ES 3 no row length, skips or pixel buffers for its uploads and
//   read-backs);
// - every WebGL call takes it back first when it does not own it
//   (restoreWebGLState): the 2D batch is drawn, then the recorded state is
//   written back exactly, including the per-attribute buffers and pointers,
//   the texture of unit 0 and the active unit, the depth write mask,
//   function and range (the 2D renderer orders some shapes by depth) and the
//   vertex array object the page had bound.
// Most of the record is read from OpenGL ES at the hand-over, so it holds
// whatever the page set, through any function, and costs nothing per WebGL
// call. The bindings that the 2D engine changes outside its drawing (making
// render targets and textures binds framebuffers, renderbuffers and
// textures and sets the pixel alignments, possibly while WebGL holds the
// state) are recorded as the WebGL functions set them instead.
//
// The frame: the guard knows the page's WebGL contexts. Once a frame the
// scene renderer asks whether any of them drew since the last frame
// (takeDrewThisFrame, which forgets it) and, when WebGL drew into a canvas
// of its own, asks for a frame clear (requestFrameClear): the next
// hand-over to WebGL clears the drawing buffer of the last context set up
// with its frame clear mask (colour, depth and stencil unless the page
// preserves its drawing buffer) with neutral masks, then restores the
// page's state.
//
// One instance per page (the JavaScript runtime keeps it on the page's
// state), registered as the graphics engine's external-renderer delegate by
// the first beginExternalRendering; the page's WebGL contexts report their
// bindings to it (StateRecorder). Main thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/gles2/WebGLContext.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class WebGLStateDefender : public GraphicsContext::ExternalRendererDelegate, public WebGLContext::StateRecorder {
 public:
  WebGLStateDefender() = default;
  WebGLStateDefender(const WebGLStateDefender&) = delete;
  WebGLStateDefender& operator=(const WebGLStateDefender&) = delete;

  // First WebGL context of a global context: registers the guard, puts
  // OpenGL ES into the known starting state and binds framebuffer with a
  // viewport of rect. The guard owns the GL state afterwards.
  void beginExternalRendering(GLuint framebuffer, const Rect& rect);
  // A later context: takes the GL state, then binds its framebuffer and
  // viewport; the rest of the state is inherited.
  void setFramebuffer(GLuint framebuffer, const Rect& rect);
  // Whether beginExternalRendering ran for this page.
  bool hasBegun() const { return begun; }

  // Whether WebGL holds the GL state; a WebGL call that finds false calls
  // restoreWebGLState before it touches OpenGL ES.
  bool ownsGLState() const { return webglOwnsState; }
  void restoreWebGLState();
  // GraphicsContext::ExternalRendererDelegate: the 2D renderer takes over.
  // Does nothing while the 2D renderer already holds the state.
  void restoreRendererState() override;

  // The bindings recorded as the page sets them (StateRecorder).
  void recordFramebuffer(GLuint name) override { bindings.framebuffer = name; }
  void recordRenderbuffer(GLuint name) override { bindings.renderbuffer = name; }
  void recordProgram(GLuint name) override { bindings.program = name; }
  void recordArrayBuffer(GLuint name) override { bindings.arrayBuffer = name; }
  void recordActiveTexture(GLenum unit) override;
  void recordTexture(GLenum target, GLuint name) override;
  void recordPixelStore(GLenum name, GLint value) override;
  // A deleted object is no longer bound anywhere.
  void framebufferDeleted(GLuint name) override;
  void renderbufferDeleted(GLuint name) override;
  void bufferDeleted(GLuint name) override;
  void textureDeleted(GLuint name) override;

  // A WebGL context (its id) of the page was set up: the guard watches it
  // draw, and the next hand-over performs its pending frame clear (the last
  // one set up).
  void addContext(uint64_t contextId);
  // Whether a live context of the page drew (clear or a draw) since the
  // last call; forgets it.
  bool takeDrewThisFrame();
  // The next hand-over to WebGL clears the last set-up context's drawing
  // buffer by its frame clear mask (nothing when the mask is 0).
  void requestFrameClear();

 private:
  struct Attribute {
    GLint enabled = 0;
    GLint buffer = 0;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = 0;
    GLint stride = 0;
    void* pointer = nullptr;
  };

  static constexpr int TEXTURE_UNITS = 32;

  struct Bindings {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    GLuint program = 0;
    GLuint arrayBuffer = 0;
    GLuint activeUnit = 0;
    GLuint texture2D[TEXTURE_UNITS] = {};
    GLuint textureCube[TEXTURE_UNITS] = {};
    GLint unpackAlignment = 4;
    GLint packAlignment = 4;
  };

  // The WebGL state that the 2D renderer may change.
  struct Snapshot {
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissorBox[4] = {0, 0, 0, 0};
    GLboolean scissorTest = GL_FALSE;
    GLboolean depthTest = GL_FALSE;
    GLboolean cullFace = GL_FALSE;
    GLboolean blend = GL_FALSE;
    GLboolean stencilTest = GL_FALSE;
    GLint blendSrcRGB = GL_ONE, blendDstRGB = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLint blendEquationRGB = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLint depthFunc = GL_LESS;
    GLfloat depthRange[2] = {0, 1};
    GLfloat clearColor[4] = {0, 0, 0, 0};
    GLfloat clearDepth = 1;
    GLint clearStencil = 0;
    // Front then back: function, reference, value mask, write mask, fail,
    // depth fail, pass.
    GLint stencil[2][7] = {};
    GLint activeTexture = GL_TEXTURE0;
    GLint vertexArray = 0;
    // Of the default vertex array object.
    GLint elementArrayBuffer = 0;
    Attribute attributes[3];
    // Enabled arrays of index 3 and above (bit i for index i).
    uint32_t enabledHighAttributes = 0;
  };

  void takeSnapshot();
  void applySnapshot();
  void bindVertexArray(GLuint name);

  bool webglOwnsState = false;
  bool begun = false;
  bool haveSnapshot = false;
  bool vertexArraysSupported = false;
  // The GL context speaks OpenGL ES 3 (more pixel-store settings).
  bool version3 = false;
  GLint maxVertexAttributes = 8;
  uint64_t frameContext = 0;
  // The ids of the page's contexts; those destroyed are dropped as found.
  std::vector<uint64_t> contexts;
  Snapshot saved;
  Bindings bindings;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

// The GL state that the 2D back end's draws depend on, as the back end last
// set it, and the calls that set it.
//
// The draw-state key is the render target (framebuffer and viewport), the
// projection, the blend function, the stencil mode and the scissor
// rectangle; besides the key, a draw binds its program, its texture (unit 0)
// and its vertex attribute arrays. Every call here compares the wanted value
// with the one GL holds and calls GL only for what differs, so that binding
// an unchanged value costs nothing. A part whose value GL may no longer hold
// (other code took GL over, the GL context was made anew) is unknown: its
// next use calls GL in full.
//
// The object knows nothing of batches: deciding when pending geometry must
// be drawn before the key changes is the batch renderer's rule. One object
// per batch renderer, that is per GL context. Main thread only, inside the
// GL context.
#pragma once

#include <GLES2/gl2.h>

#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class ShaderProgram;

// The blending part of the draw-state key: glBlendFunc factors, or blending
// off (the source overwrites the destination).
struct BlendState {
  bool enabled = true;
  GLenum source = GL_ONE;
  GLenum destination = GL_ONE_MINUS_SRC_ALPHA;

  bool operator==(const BlendState& other) const {
    return enabled == other.enabled && source == other.source && destination == other.destination;
  }
  bool operator!=(const BlendState& other) const { return !(*this == other); }
};

// The stencil part of the draw-state key: whether the test is on, what it
// compares (glStencilFunc), what it writes (glStencilOp, glStencilMask), and
// whether colour is written at all (off for passes that only mark the
// stencil). The defaults are GL's initial state with the test off.
struct StencilMode {
  bool test = false;
  GLenum function = GL_ALWAYS;
  GLint reference = 0;
  GLuint valueMask = 0xFFFFFFFFu;
  GLuint writeMask = 0xFFFFFFFFu;
  GLenum fail = GL_KEEP;
  GLenum depthFail = GL_KEEP;
  GLenum pass = GL_KEEP;
  bool colorWrites = true;

  bool operator==(const StencilMode& other) const {
    return test == other.test && function == other.function && reference == other.reference &&
           valueMask == other.valueMask && writeMask == other.writeMask && fail == other.fail &&
           depthFail == other.depthFail && pass == other.pass && colorWrites == other.colorWrites;
  }
  bool operator!=(const StencilMode& other) const { return !(*this == other); }
};

class GLDrawState {
 public:
  // Everything unknown but the attribute arrays 1 and 2, taken as disabled.
  GLDrawState();
  GLDrawState(const GLDrawState&) = delete;
  GLDrawState& operator=(const GLDrawState&) = delete;

  // Blending. applyBlend sets the parts of blend that differ from what GL
  // holds, every part with force.
  void applyBlend(const BlendState& blend, bool force);
  const BlendState& getBlend() const { return blend; }
  bool isBlendKnown() const { return blendKnown; }
  // Whether GL is known to blend as blend says.
  bool hasBlend(const BlendState& wanted) const { return blendKnown && wanted == blend; }
  void setBlendKnown(bool known) { blendKnown = known; }

  // Stencil, as blending.
  void applyStencil(const StencilMode& mode, bool force);
  const StencilMode& getStencil() const { return stencil; }
  bool isStencilKnown() const { return stencilKnown; }
  bool hasStencil(const StencilMode& wanted) const { return stencilKnown && wanted == stencil; }
  void setStencilKnown(bool known) { stencilKnown = known; }
  // The stencil test taken as enabled or not without a GL call (the rest of
  // the mode is kept, and stays unknown when it was).
  void assumeStencilTest(bool enabled) { stencil.test = enabled; }
  // Enables or disables the stencil test as the recorded mode says, and
  // nothing else.
  void reapplyStencilTest();

  // Scissor. A rectangle with non-zero width and height enables the test
  // and sets the box (integers by truncation); any other disables the test.
  void applyScissor(const Rect& rect);
  // Whether GL is known to scissor as rect says.
  bool hasScissor(const Rect& rect) const;
  bool isScissorTestEnabled() const { return scissorTestEnabled; }
  bool isScissorKnown() const { return scissorKnown; }
  // Records the test as off (true) or unknown (false) without a GL call.
  void assumeScissorOff() {
    scissorTestEnabled = false;
    scissorKnown = true;
  }
  void forgetScissor() { scissorKnown = false; }
  // Whether the scissor test may be on now (on, or unknown).
  bool mayScissor() const { return scissorTestEnabled || !scissorKnown; }
  // After a clear made with the scissor test turned off: turns it on again
  // when it was on, or records it as off when it was not known.
  void restoreScissorTest();

  // Render target. bindFramebuffer binds framebuffer when force is set or
  // GL is not known to have it bound, and answers whether it called GL.
  bool bindFramebuffer(GLuint framebuffer, bool force);
  GLint getBoundFramebuffer() const { return boundFramebuffer; }
  // Records the framebuffer bound by other code (-1: unknown).
  void setBoundFramebuffer(GLint name) { boundFramebuffer = name; }
  // Sets the viewport to (0, 0, width, height).
  void applyViewport(GLsizei width, GLsizei height);
  bool hasViewport(GLsizei width, GLsizei height) const {
    return width == viewportWidth && height == viewportHeight;
  }

  // Projection: the matrix loaded into every program's projection when the
  // program is used.
  const TransformationMatrix& getProjection() const { return projection; }
  // Whether matrix is the projection now.
  bool hasProjection(const TransformationMatrix& matrix) const;
  void setProjection(const TransformationMatrix& matrix) { projection = matrix; }

  // Makes program current with the projection loaded, which it skips when
  // the program holds it already.
  ShaderProgram& useProgram(ShaderProgram& program);
  // The current program: glUseProgram(name) unless GL is known to have it
  // current. The program current is state of the GL context, so each GL
  // context's draw state keeps its own.
  void bindProgram(GLuint name);
  // The program name last made current, NO_PROGRAM when unknown.
  GLuint getProgram() const { return program; }
  // Issues glUseProgram with the recorded name again (when one is known),
  // after other code may have changed the current program.
  void reapplyProgram();
  // Nothing is known about the current program any more: the next
  // bindProgram calls GL whatever it is given. For programs deleted or made
  // anew (a new program may reuse a deleted one's name).
  void forgetProgram() { program = NO_PROGRAM; }
  static constexpr GLuint NO_PROGRAM = 0xFFFFFFFFu;

  // Texture unit 0's GL_TEXTURE_2D binding: binds name unless GL is known
  // to have it bound.
  void bindTexture(GLuint name);
  // The name last bound, -1 when unknown. Code that binds a texture itself
  // records it here (or forgets the binding).
  GLint getBoundTexture() const { return boundTexture; }
  void setBoundTexture(GLint name) { boundTexture = name; }

  // Vertex attribute arrays 1 (colour) and 2 (texture coordinates); array 0
  // (position) is always enabled.
  void setAttributeArrays(bool color, bool texCoord);
  // Enables all three arrays (GL is called for each) and records it.
  void enableAllAttributeArrays();
  // Records all three arrays as enabled without a GL call.
  void assumeAllAttributeArraysEnabled();

  // Nothing of the target, texture or viewport is known any more; blending,
  // stencil and scissor keep their values but are set in full on their
  // next use.
  void forgetAll();
  // Forgets the framebuffer, viewport and texture bindings only.
  void forgetBindings();

 private:
  void setAttributeArray(GLuint index, bool& flag, bool enabled);

  BlendState blend;
  bool blendKnown = false;
  StencilMode stencil;
  bool stencilKnown = false;
  bool scissorTestEnabled = false;
  bool scissorKnown = false;
  Rect scissorBox;
  GLint boundFramebuffer = -1;
  GLsizei viewportWidth = -1;
  GLsizei viewportHeight = -1;
  TransformationMatrix projection;
  GLuint program = NO_PROGRAM;
  GLint boundTexture = -1;
  bool colorArrayEnabled = false;
  bool texCoordArrayEnabled = false;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

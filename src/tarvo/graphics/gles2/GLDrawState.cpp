/*
 * Keeps a record of one GL context's draw state and compares wanted values with it to leave out GL
 * calls that would change nothing. The apply and bind methods bring the record up to date along
 * with GL, while the assume and forget methods change the record alone. Blending, stencil and
 * scissor pair their values with a known flag; the framebuffer, viewport, texture and program use
 * a reserved value for unknown instead.
 */
#include "tarvo/graphics/gles2/GLDrawState.h"

#include <cstring>

#include "tarvo/graphics/gles2/ShaderProgram.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

GLDrawState::GLDrawState() = default;

// Does not look at blendKnown itself: while the record is unknown the caller must pass force, or a
// part that equals the stale record is skipped. Without force, going from (on, GL_ONE, GL_ZERO) to
// (off, GL_ONE, GL_ZERO) issues glDisable alone.
void GLDrawState::applyBlend(const BlendState& wanted, bool force) {
  if (force || wanted.enabled != blend.enabled) {
    if (wanted.enabled) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
  }
  if (force || wanted.source != blend.source || wanted.destination != blend.destination) {
    glBlendFunc(wanted.source, wanted.destination);
  }
  blend = wanted;
  blendKnown = true;
}

void GLDrawState::applyStencil(const StencilMode& mode, bool force) {
  const StencilMode& old = stencil;
  if (force || mode.test != old.test) {
    if (mode.test) {
      glEnable(GL_STENCIL_TEST);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
  }
  if (force || mode.function != old.function || mode.reference != old.reference || mode.valueMask != old.valueMask) {
    glStencilFunc(mode.function, mode.reference, mode.valueMask);
  }
  if (force || mode.writeMask != old.writeMask) glStencilMask(mode.writeMask);
  if (force || mode.fail != old.fail || mode.depthFail != old.depthFail || mode.pass != old.pass) {
    glStencilOp(mode.fail, mode.depthFail, mode.pass);
  }
  if (force || mode.colorWrites != old.colorWrites) {
    const GLboolean flag = mode.colorWrites ? GL_TRUE : GL_FALSE;
    glColorMask(flag, flag, flag, flag);
  }
  // old refers to stencil itself, so the record may be overwritten only after the last comparison.
  stencil = mode;
  stencilKnown = true;
}

void GLDrawState::reapplyStencilTest() {
  if (stencil.test) {
    glEnable(GL_STENCIL_TEST);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
}

bool GLDrawState::hasScissor(const Rect& rect) const {
  const bool enable = rect.width != 0 && rect.height != 0;
  // When the test is off and rect asks for it off, the box is not compared: a rect of width 0
  // matches whatever box was last set.
  return scissorKnown && enable == scissorTestEnabled &&
         (!enable || (rect.x == scissorBox.x && rect.y == scissorBox.y && rect.width == scissorBox.width &&
                      rect.height == scissorBox.height));
}

void GLDrawState::applyScissor(const Rect& rect) {
  const bool enable = rect.width != 0 && rect.height != 0;
  if (enable) {
    if (!scissorTestEnabled || !scissorKnown) glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.width),
              static_cast<GLsizei>(rect.height));
    scissorBox = rect;
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  scissorTestEnabled = enable;
  scissorKnown = true;
}

void GLDrawState::restoreScissorTest() {
  if (scissorKnown) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    assumeScissorOff();
  }
}

bool GLDrawState::bindFramebuffer(GLuint framebuffer, bool force) {
  // The sign check keeps the unknown value -1 from matching a name that converts to -1.
  const bool bound = boundFramebuffer == static_cast<GLint>(framebuffer) && boundFramebuffer >= 0;
  if (!force && bound) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  boundFramebuffer = static_cast<GLint>(framebuffer);
  return true;
}

void GLDrawState::applyViewport(GLsizei width, GLsizei height) {
  glViewport(0, 0, width, height);
  viewportWidth = width;
  viewportHeight = height;
}

bool GLDrawState::hasProjection(const TransformationMatrix& matrix) const {
  // Compares bytes, so 0.0 and -0.0 count as different matrices.
  return std::memcmp(matrix.m, projection.m, sizeof(projection.m)) == 0;
}

ShaderProgram& GLDrawState::useProgram(ShaderProgram& wanted) {
  // The bind comes first because glUniform calls write to the current program.
  bindProgram(wanted.getName());
  wanted.setUniformMatrix4fv(ShaderProgram::UNIFORM_PROJECTION, projection.m, 1);
  return wanted;
}

void GLDrawState::bindProgram(GLuint name) {
  if (program == name) return;
  glUseProgram(name);
  program = name;
}

void GLDrawState::reapplyProgram() {
  // Goes past bindProgram, whose comparison with the record would skip the call.
  if (program != NO_PROGRAM) glUseProgram(program);
}

void GLDrawState::bindTexture(GLuint name) {
  if (boundTexture == static_cast<GLint>(name)) return;
  glBindTexture(GL_TEXTURE_2D, name);
  boundTexture = static_cast<GLint>(name);
}

void GLDrawState::setAttributeArray(GLuint index, bool& flag, bool enabled) {
  // flag is the record kept for index, so setAttributeArrays(true, false) with both arrays off
  // makes a single GL call.
  if (flag == enabled) return;
  if (enabled) {
    glEnableVertexAttribArray(index);
  } else {
    glDisableVertexAttribArray(index);
  }
  flag = enabled;
}

void GLDrawState::setAttributeArrays(bool color, bool texCoord) {
  setAttributeArray(ShaderProgram::ATTRIBUTE_COLOR, colorArrayEnabled, color);
  setAttributeArray(ShaderProgram::ATTRIBUTE_TEXCOORD, texCoordArrayEnabled, texCoord);
}

void GLDrawState::enableAllAttributeArrays() {
  // Calls GL whatever the flags say, since setAttributeArray trusts them and would skip an array
  // already recorded as enabled.
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_POSITION);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_COLOR);
  glEnableVertexAttribArray(ShaderProgram::ATTRIBUTE_TEXCOORD);
  assumeAllAttributeArraysEnabled();
}

void GLDrawState::assumeAllAttributeArraysEnabled() {
  colorArrayEnabled = true;
  texCoordArrayEnabled = true;
}

void GLDrawState::forgetBindings() {
  boundTexture = -1;
  boundFramebuffer = -1;
  viewportWidth = -1;
  viewportHeight = -1;
}

// The program, the projection and the attribute array flags keep their records here; forgetProgram
// covers the program.
void GLDrawState::forgetAll() {
  forgetBindings();
  blendKnown = false;
  stencilKnown = false;
  scissorKnown = false;
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

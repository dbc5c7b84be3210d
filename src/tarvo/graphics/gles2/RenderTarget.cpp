/*
 * Creates, resolves and deletes the framebuffers and renderbuffers behind a drawing target. A
 * target starts with no names and then takes either the platform's framebuffer or one built over a
 * texture; depth and stencil can be added later to whichever framebuffer is bound at that moment.
 * Creation steps check completeness and, on failure, undo their work before the exception leaves.
 * There is no destructor, so GL objects live until deleteObjects is called.
 */
#include "tarvo/graphics/gles2/RenderTarget.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// glRenderbufferStorage formats; the OES names are the extension's values of
// the same formats.
constexpr GLenum COLOR_FORMAT = GL_RGBA8_OES;
constexpr GLenum DEPTH_STENCIL_FORMAT = GL_DEPTH24_STENCIL8_OES;

GLint currentRenderbuffer() {
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  return name;
}

}  // namespace

// Absent objects are NO_NAME rather than 0, because 0 is a real framebuffer name in GL, the
// default framebuffer.
RenderTarget::RenderTarget(BatchRenderer& renderer)
    : renderer(renderer),
      framebuffer(NO_NAME),
      depthStencilRenderbuffer(NO_NAME),
      multisampleColorRenderbuffer(NO_NAME),
      resolveFramebuffer(NO_NAME),
      samples(0) {}

void RenderTarget::checkFramebufferComplete(const char* what) {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return;
  VREK_LOG_ERROR("Incomplete OpenGL Framebuffer Status!... %u", static_cast<unsigned>(status));
  VREK_THROW(IllegalStateException,
             std::string("The framebuffer of the ") + what + " is not complete (status " + std::to_string(status) + ")");
}

void RenderTarget::useScreenFramebuffer(GLuint name) {
  framebuffer = name;
  samples = samplesOf(name);
}

// Gives 0 for an incomplete framebuffer as well as for a single-sampled one. The renderer's cache
// needs no update, since the earlier binding is back on return.
int32_t RenderTarget::samplesOf(GLuint name) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  if (static_cast<GLuint>(previous) != name) glBindFramebuffer(GL_FRAMEBUFFER, name);
  GLint count = 0;
  // Only a complete framebuffer answers; an incomplete one is reported
  // where it is drawn into.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) glGetIntegerv(GL_SAMPLES, &count);
  if (static_cast<GLuint>(previous) != name) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return count;
}

void RenderTarget::createForTexture(GLuint texture, GLsizei width, GLsizei height, int32_t sampleCount) {
  samples = sampleCount;
  GLuint textureFramebuffer = 0;
  glGenFramebuffers(1, &textureFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, textureFramebuffer);
  // -1 matches no framebuffer name, so the renderer cannot skip its next bind on the strength of a
  // stale entry.
  renderer.setBoundFramebuffer(-1);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  try {
    // With a sampleCount of 4 the texture's framebuffer becomes the resolve destination and a
    // second one is made for drawing; with 0 or 1 the texture's framebuffer is drawn into
    // directly.
    if (samples > 1) {
      // Stored before the check, so that deleteObjects in the catch block finds the name and frees
      // it.
      resolveFramebuffer = textureFramebuffer;
      checkFramebufferComplete("canvas texture");
      // The texture holds what the multisample buffer resolves to; until the
      // first resolve it must read as transparent black too.
      renderer.clearTarget(GL_COLOR_BUFFER_BIT, Color4<float>(0, 0, 0, 0), false);
      glGenFramebuffers(1, &framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      const GLint previousRenderbuffer = currentRenderbuffer();
      glGenRenderbuffers(1, &multisampleColorRenderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, multisampleColorRenderbuffer);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, COLOR_FORMAT, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampleColorRenderbuffer);
      // Restored before the completeness check, so a throw leaves the renderbuffer binding as it
      // was too.
      glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
      checkFramebufferComplete("multisampled canvas");
    } else {
      framebuffer = textureFramebuffer;
      checkFramebufferComplete("canvas texture");
    }
  } catch (...) {
    if (framebuffer == NO_NAME && resolveFramebuffer == NO_NAME) glDeleteFramebuffers(1, &textureFramebuffer);
    deleteObjects(true);
    renderer.setBoundFramebuffer(-1);
    throw;
  }
}

// The drawing framebuffer must be bound: the sample count, both attachments and the clear all act
// on the current binding. An existing buffer is kept whatever size is passed, so a resize must
// call dropDepthStencil first.
void RenderTarget::addDepthStencil(GLsizei width, GLsizei height) {
  if (depthStencilRenderbuffer != NO_NAME) return;
  const GLint previousRenderbuffer = currentRenderbuffer();
  // The buffers of a framebuffer must have one sample count: the colour
  // buffer's as the driver made it (it may round a count up), read from
  // the framebuffer.
  GLint colorSamples = 0;
  glGetIntegerv(GL_SAMPLES, &colorSamples);
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  // If 3 samples were requested and the driver made 4, colorSamples is 4 and this buffer gets 4 as
  // well; 0 means plain storage.
  if (colorSamples < 1) {
    glRenderbufferStorage(GL_RENDERBUFFER, DEPTH_STENCIL_FORMAT, width, height);
  } else {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, colorSamples, DEPTH_STENCIL_FORMAT, width, height);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, name);
  try {
    checkFramebufferComplete("depth-stencil buffer");
  } catch (...) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    glDeleteRenderbuffers(1, &name);
    throw;
  }
  // Recorded only after the check passes, so hasDepthStencil stays false after a failure.
  depthStencilRenderbuffer = name;
  // New renderbuffer storage has undefined contents until it is cleared.
  renderer.clearTarget(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, Color4<float>(), false);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
}

// Resetting the name lets addDepthStencil build a new buffer, as it returns early while one is
// held.
void RenderTarget::dropDepthStencil() {
  if (depthStencilRenderbuffer == NO_NAME) return;
  glDeleteRenderbuffers(1, &depthStencilRenderbuffer);
  depthStencilRenderbuffer = NO_NAME;
}

void RenderTarget::resolve(GLsizei width, GLsizei height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
  // Source and destination rectangles are identical because OpenGL ES requires that when blitting
  // from a multisampled framebuffer.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The resolve leaves both bindings changed.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  renderer.setBoundFramebuffer(static_cast<GLint>(framebuffer));
}

void RenderTarget::deleteObjects(bool ownsFramebuffer) {
  // GL reuses deleted names at once: a cache that still holds one would skip
  // binding a new object of the same name.
  auto forgetFramebuffer = [this](GLuint name) {
    if (renderer.getBoundFramebuffer() == static_cast<GLint>(name)) renderer.setBoundFramebuffer(-1);
  };
  if (ownsFramebuffer && framebuffer != NO_NAME) {
    forgetFramebuffer(framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
  }
  // A platform framebuffer is only forgotten here, not deleted. With every name reset, a second
  // call finds nothing to delete.
  framebuffer = NO_NAME;
  if (resolveFramebuffer != NO_NAME) {
    forgetFramebuffer(resolveFramebuffer);
    glDeleteFramebuffers(1, &resolveFramebuffer);
    resolveFramebuffer = NO_NAME;
  }
  if (multisampleColorRenderbuffer != NO_NAME) {
    glDeleteRenderbuffers(1, &multisampleColorRenderbuffer);
    multisampleColorRenderbuffer = NO_NAME;
  }
  dropDepthStencil();
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

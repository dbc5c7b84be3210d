/*
 * Stands in for a set of OpenGL ES entry points: each wrapper notes its call in one shared record
 * and then passes the same arguments on to the library's own function. The wrapper finds that
 * function through realFunction on its first call and keeps the pointer in a static local. Some
 * wrappers raise a counter, the draw-state ones append a name to the sequence, and glDrawElements
 * and glClear also keep an argument. The record has no lock, so calls, reads and resets must stay
 * on one thread.
 */
#include "graphics/gles2/GLCallRecorder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>

namespace tarvo {
namespace testing {

GLCalls& glCalls() {
  // Built on first use, so a GL call made while another file's globals are being initialised still
  // finds a constructed record.
  static GLCalls calls;
  return calls;
}

// Assigns over the same object, so a reference from glCalls() stays valid, while references to
// elements of its vectors do not.
void resetGLCalls() { glCalls() = GLCalls(); }

namespace {

// The next definition of name after this program's: the GL library's.
template <class F>
F realFunction(const char* name) {
  // RTLD_NEXT skips this program's own definition; a default lookup could return the wrapper
  // itself, which would then call itself without end.
  void* function = dlsym(RTLD_NEXT, name);
  if (function == nullptr) {
    std::cerr << "GLCallRecorder: no GL function " << name << std::endl;
    std::abort();
  }
  // Nothing checks this cast: F has to repeat the GL function's exact signature and calling
  // convention.
  return reinterpret_cast<F>(function);
}

std::string capabilityName(GLenum capability) {
  switch (capability) {
    case GL_BLEND:
      return "BLEND";
    case GL_STENCIL_TEST:
      return "STENCIL_TEST";
    case GL_SCISSOR_TEST:
      return "SCISSOR_TEST";
    // Depth test and face culling, for example, both come out as "other", so the log cannot tell
    // them apart.
    default:
      return "other";
  }
}

void logCall(const std::string& name) { glCalls().sequence.push_back(name); }

}  // namespace

}  // namespace testing
}  // namespace tarvo

using tarvo::testing::glCalls;
using tarvo::testing::capabilityName;
using tarvo::testing::logCall;
using tarvo::testing::realFunction;

extern "C" {

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  ++glCalls().drawElements;
  // Draws of 6 and then 12 indices leave drawElements at 2, drawIndexCounts at {6, 12} and two
  // "draw" entries.
  glCalls().drawIndexCounts.push_back(count);
  glCalls().sequence.push_back("draw");
  real(mode, count, type, indices);
}

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLuint)>("glUseProgram");
  // Counted only: the sequence does not show where a program change fell between draws.
  ++glCalls().useProgram;
  real(program);
}

GL_APICALL void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLuint)>("glBindTexture");
  ++glCalls().bindTexture;
  real(target, texture);
}

GL_APICALL void GL_APIENTRY glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                               const GLfloat* value) {
  static const auto real =
      realFunction<void(GL_APIENTRY*)(GLint, GLsizei, GLboolean, const GLfloat*)>("glUniformMatrix4fv");
  ++glCalls().uniformMatrix4fv;
  real(location, count, transpose, value);
}

GL_APICALL void GL_APIENTRY glFlush() {
  static const auto real = realFunction<void(GL_APIENTRY*)()>("glFlush");
  ++glCalls().flush;
  real();
}

GL_APICALL void GL_APIENTRY glFinish() {
  static const auto real = realFunction<void(GL_APIENTRY*)()>("glFinish");
  ++glCalls().finish;
  real();
}

GL_APICALL void GL_APIENTRY glEnable(GLenum capability) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum)>("glEnable");
  // Logs the call, not a change of state, so enabling blending twice gives two "enable BLEND"
  // entries.
  logCall("enable " + capabilityName(capability));
  real(capability);
}

GL_APICALL void GL_APIENTRY glDisable(GLenum capability) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum)>("glDisable");
  logCall("disable " + capabilityName(capability));
  real(capability);
}

GL_APICALL void GL_APIENTRY glBlendFunc(GLenum source, GLenum destination) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLenum)>("glBlendFunc");
  logCall("blendFunc");
  real(source, destination);
}

GL_APICALL void GL_APIENTRY glStencilFunc(GLenum function, GLint reference, GLuint mask) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLint, GLuint)>("glStencilFunc");
  logCall("stencilFunc");
  real(function, reference, mask);
}

GL_APICALL void GL_APIENTRY glStencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLenum, GLenum)>("glStencilOp");
  logCall("stencilOp");
  real(fail, depthFail, pass);
}

GL_APICALL void GL_APIENTRY glStencilMask(GLuint mask) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLuint)>("glStencilMask");
  logCall("stencilMask");
  real(mask);
}

GL_APICALL void GL_APIENTRY glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  static const auto real =
      realFunction<void(GL_APIENTRY*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
  logCall("colorMask");
  real(red, green, blue, alpha);
}

GL_APICALL void GL_APIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");
  logCall("scissor");
  real(x, y, width, height);
}

GL_APICALL void GL_APIENTRY glBindFramebuffer(GLenum target, GLuint framebuffer) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLuint)>("glBindFramebuffer");
  // Neither argument is logged, so binding framebuffer 0 looks the same as binding any other.
  logCall("bindFramebuffer");
  real(target, framebuffer);
}

GL_APICALL void GL_APIENTRY glClear(GLbitfield mask) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLbitfield)>("glClear");
  logCall("clear");
  // Pushed once per "clear" entry, so the nth mask belongs to the nth "clear" in the sequence.
  glCalls().clearMasks.push_back(mask);
  real(mask);
}

}  // extern "C"

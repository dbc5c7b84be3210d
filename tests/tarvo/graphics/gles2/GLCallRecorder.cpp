#include "graphics/gles2/GLCallRecorder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>

namespace tarvo {
namespace testing {

GLCalls& glCalls() {
  static GLCalls calls;
  return calls;
}

void resetGLCalls() { glCalls() = GLCalls(); }

namespace {

// The next definition of name after this program's: the GL library's.
template <class F>
F realFunction(const char* name) {
  void* function = dlsym(RTLD_NEXT, name);
  if (function == nullptr) {
    std::cerr << "GLCallRecorder: no GL function " << name << std::endl;
    std::abort();
  }
  return reinterpret_cast<F>(function);
}

}  // namespace

}  // namespace testing
}  // namespace tarvo

using tarvo::testing::glCalls;
using tarvo::testing::realFunction;

extern "C" {

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  ++glCalls().drawElements;
  glCalls().drawIndexCounts.push_back(count);
  real(mode, count, type, indices);
}

GL_APICALL void GL_APIENTRY glUseProgram(GLuint program) {
  static const auto real = realFunction<void(GL_APIENTRY*)(GLuint)>("glUseProgram");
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

}  // extern "C"

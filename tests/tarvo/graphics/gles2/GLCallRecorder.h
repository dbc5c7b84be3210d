// Counts the OpenGL ES calls of the 2D back end that its tests assert on.
//
// The test program defines glDrawElements, glUseProgram, glBindTexture and
// glUniformMatrix4fv itself: the dynamic linker resolves the graphics
// library's calls to these definitions, which count the call and forward it
// to the real function. The product calls GL directly; only a program that
// links this file is counted. Main thread only.
#pragma once

#include <GLES2/gl2.h>

#include <vector>

namespace tarvo {
namespace testing {

struct GLCalls {
  int drawElements = 0;
  int useProgram = 0;
  int bindTexture = 0;
  int uniformMatrix4fv = 0;
  // The index count of each glDrawElements, in call order.
  std::vector<GLsizei> drawIndexCounts;
};

// The calls since the last reset.
GLCalls& glCalls();
void resetGLCalls();

}  // namespace testing
}  // namespace tarvo

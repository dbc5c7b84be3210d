// Counts the OpenGL ES calls of the 2D back end and the WebGL binding that
// their tests assert on.
//
// The test program defines glDrawElements, glUseProgram, glBindTexture,
// glUniformMatrix4fv, glFlush, glFinish and the draw-state calls (blending,
// stencil, colour mask, scissor, framebuffer binding, capabilities, clears)
// itself: the dynamic linker resolves the libraries' calls to these definitions,
// which count or log the call and forward it to the real function. The
// product calls GL directly; only a program that links this file is
// recorded. Main thread only.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace tarvo {
namespace testing {

struct GLCalls {
  int drawElements = 0;
  int useProgram = 0;
  int bindTexture = 0;
  int uniformMatrix4fv = 0;
  // glFlush calls; not in the sequence, since the renderer's depend on time.
  int flush = 0;
  // glFinish calls.
  int finish = 0;
  // The index count of each glDrawElements, in call order.
  std::vector<GLsizei> drawIndexCounts;
  // glDrawElements and the draw-state calls in call order, one entry each:
  // "draw", "blendFunc", "enable BLEND", "disable STENCIL_TEST",
  // "stencilFunc", "stencilOp", "stencilMask", "colorMask", "scissor",
  // "bindFramebuffer", "clear" (capabilities other than blend, stencil and
  // scissor are "enable other" and "disable other").
  std::vector<std::string> sequence;
  // The mask of each glClear, in call order.
  std::vector<GLbitfield> clearMasks;
};

// The calls since the last reset.
GLCalls& glCalls();
void resetGLCalls();

}  // namespace testing
}  // namespace tarvo

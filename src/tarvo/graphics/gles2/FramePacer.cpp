#include "tarvo/graphics/gles2/FramePacer.h"

#include "tarvo/graphics/gles2/ExtensionManager.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// One wait's bound; a frame that takes longer is waited for again.
constexpr GLuint64 WAIT_STEP_NANOSECONDS = 100000000;

}  // namespace

FramePacer::FramePacer(size_t maxFramesInFlight) : maxFramesInFlight(maxFramesInFlight > 0 ? maxFramesInFlight : 1) {}

FramePacer::~FramePacer() {
  // Deleting a fence does not wait for it.
  for (GLsync fence : fences) {
    if (glIsSync(fence)) glDeleteSync(fence);
  }
}

void FramePacer::endFrame() {
  // Fences come with OpenGL ES 3, like framebuffer blits.
  if (!ExtensionManager::getInstance().isFramebufferBlitSupported()) {
    glFinish();
    return;
  }
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // The flush hands the frame to the rasteriser now, not at the next
  // frame's first read-back.
  glFlush();
  if (fence != nullptr) fences.push_back(fence);
  while (fences.size() > maxFramesInFlight) {
    GLsync oldest = fences.front();
    fences.pop_front();
    waitAndDelete(oldest);
  }
}

void FramePacer::waitAndDelete(GLsync fence) {
  // A fence of a context that went away is not waited for.
  if (!glIsSync(fence)) return;
  GLenum status = GL_TIMEOUT_EXPIRED;
  while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(fence, 0, WAIT_STEP_NANOSECONDS);
  glDeleteSync(fence);
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

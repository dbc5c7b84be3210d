// Hands a frame's GL work to the driver as the frame ends and keeps the
// frames the driver has not finished within a bound.
//
// A driver may start on a frame only when it is flushed: without a flush at
// its end, a frame's last drawing (the page's canvas put on the screen)
// waits until the next frame's first read-back, which then pays for it. And
// a page that never reads back (WebGL drawing to its canvas) could queue
// frame after frame while its animation frames keep coming at the display's
// rate.
//
// endFrame flushes and marks the end of the frame with a fence; once more
// than the bound's frames are unfinished it waits for the oldest. The bound
// is the GL context's (util::GLDriverSettings::maxFramesInFlight), given
// when the pacer is made. Where fences are not offered (a context before
// OpenGL ES 3) it waits for the frame itself (glFinish).
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <deque>

namespace tarvo {
namespace graphics {
namespace gles2 {

class FramePacer {
 public:
  // maxFramesInFlight: frames handed to the driver that may still be drawn
  // when a frame ends; 0 counts as 1.
  explicit FramePacer(size_t maxFramesInFlight);
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Flushes the frame's GL work and, when more than the bound's frames are
  // unfinished, waits until the oldest ones are drawn.
  void endFrame();
  size_t getMaxFramesInFlight() const { return maxFramesInFlight; }
  // Frames ended but not known to be finished.
  size_t getFramesInFlight() const { return fences.size(); }

 private:
  // Waits until fence is signalled (or the wait fails) and deletes it; a
  // fence of a context that was lost or replaced is dropped.
  static void waitAndDelete(GLsync fence);

  const size_t maxFramesInFlight;
  std::deque<GLsync> fences;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

// Hands a frame's GL work to the driver as the frame ends and keeps the
// frames the driver has not finished within a bound.
//
// Mesa's software rasteriser starts on a frame only when it is flushed:
// without a flush at its end, a frame's last drawing (the page's canvas put
// on the screen) waits until the next frame's first read-back, which then
// pays for it. And a page that never reads back (WebGL drawing to its
// canvas) could queue frame after frame while its animation frames keep
// coming at the display's rate, so that frame rates and screenshots would
// say nothing about the drawing.
//
// endFrame flushes and marks the end of the frame with a fence; once more
// than MAX_FRAMES_IN_FLIGHT frames are unfinished it waits for the oldest.
// Where fences are not offered (a context before OpenGL ES 3) it waits for
// the frame itself (glFinish).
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
  // Frames handed to the driver that may still be drawn when a frame ends:
  // the next frame's work is recorded while the previous one is drawn.
  static constexpr size_t MAX_FRAMES_IN_FLIGHT = 1;

  FramePacer() = default;
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Flushes the frame's GL work and, when more than MAX_FRAMES_IN_FLIGHT
  // frames are unfinished, waits until the oldest ones are drawn.
  void endFrame();
  // Frames ended but not known to be finished.
  size_t getFramesInFlight() const { return fences.size(); }

 private:
  // Waits until fence is signalled (or the wait fails) and deletes it; a
  // fence of a context that was lost or replaced is dropped.
  static void waitAndDelete(GLsync fence);

  std::deque<GLsync> fences;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo

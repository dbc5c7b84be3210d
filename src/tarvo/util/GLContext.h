// The platform's OpenGL ES context service, as the graphics engine and the
// screen capture see it. The platform layer implements it over its GL view.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace tarvo {
namespace util {

// How the 2D back end paces its draws for the GL driver under a context. The
// portable back end assumes nothing of the driver: the defaults draw every
// batch whole and leave handing work to the GL to the driver. A platform
// layer that knows its driver's costs tunes them for its GL contexts.
struct GLDriverSettings {
  // Quads are drawn in runs of at most this many indices (a multiple of 6),
  // with quads that reach outside the target drawn apart from those inside
  // it; 0 draws each batch of quads in one call.
  uint32_t quadRunIndices = 0;
  // How long the back end draws before it hands what it has drawn to the GL
  // (glFlush), so that a driver that rasterises on other threads starts on
  // the first part of a long frame while the rest is recorded (a frame's
  // first fills go after a quarter of it: BatchRenderer's flush rules); the
  // largest value never hands work over within a frame.
  std::chrono::nanoseconds flushInterval = std::chrono::nanoseconds::max();
  // Frames handed to the GL that may still be drawn when a frame ends; once
  // more are unfinished, the end of a frame waits for the oldest. At least
  // 1: a frame's drawing is recorded while the previous one is drawn. The
  // portable value allows the double buffering a driver usually keeps.
  uint32_t maxFramesInFlight = 2;
};

class GLContext {
 public:
  virtual ~GLContext() {}
  // Size in pixels of the screen's colour renderbuffer.
  virtual int32_t getBackingWidth() = 0;
  virtual int32_t getBackingHeight() = 0;
  // The name of the on-screen framebuffer: the one drawing goes to.
  virtual uint32_t getDefaultFramebuffer() = 0;
  // The framebuffer the screen's pixels are read from, once what was drawn
  // is in it: a multisampled screen is resolved into its single-sampled
  // framebuffer (OpenGL ES cannot read a multisampled one) and that one is
  // named; any other screen is read where it is drawn. Leaves the
  // framebuffer bindings as they were.
  virtual uint32_t resolveScreen() { return getDefaultFramebuffer(); }
  // Whether the context was created for the OpenGL ES 2 programming interface.
  virtual bool isGLES2() = 0;
  // The 2D back end's pacing for this context's driver.
  virtual GLDriverSettings getDriverSettings() { return GLDriverSettings(); }
};

typedef std::shared_ptr<GLContext> SPGLContext;

}  // namespace util
}  // namespace tarvo

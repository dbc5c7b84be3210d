// The platform's OpenGL ES context service, as the graphics engine and the
// screen capture see it. The platform layer implements it over its GL view.
#pragma once

#include <cstdint>
#include <memory>

namespace tarvo {
namespace util {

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
};

typedef std::shared_ptr<GLContext> SPGLContext;

}  // namespace util
}  // namespace tarvo

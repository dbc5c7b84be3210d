// The OpenGL ES context service of the Linux platform, over EGL.
//
// A LinuxGLContext owns an EGL context created for OpenGL ES 2 (client
// version 2) and the screen the system draws to: a framebuffer object with
// a colour renderbuffer (and a depth renderbuffer when a depth format is
// given) of the backing size. The colour renderbuffer is the first OpenGL
// name the context makes, so on a fresh context it is renderbuffer 1, which
// the 2D back end rebinds after adding its own depth-stencil buffer to the
// screen framebuffer. Drawing always goes to that framebuffer; a Surface
// decides on which EGL display the context lives, which EGL surface it is
// made current with and how a finished frame is shown. The headless surface
// needs no display server: the surfaceless Mesa platform, no EGL surface, and
// presenting a frame only waits until it is rendered.
//
// Running inside the context: runInContext makes the context current, runs
// the call and then makes current again the context that was current before,
// if any; with none before, this context stays current. Creation leaves the
// context current, and installs runInContext as the runner of
// framework::runInGLContext until the context is destroyed (a later context
// takes over the runner; destroying an earlier one leaves it alone).
//
// Threads: the main thread only, but for startHeadless, which makes a
// context on a thread of its own and hands it over to the thread that
// started it. The context is current on one thread at a time; making it
// current on another thread while it is current fails with
// IllegalStateException. Nothing here takes a lock except the bookkeeping of
// the installed runner.
//
// Multisampling: with Options::samples of 2 or more, drawing goes to a
// multisampled framebuffer (getDefaultFramebuffer names it, with the depth
// buffer multisampled too) and present and readPixels first resolve it into
// the screen framebuffer with an OpenGL ES 3 blit (getResolvedFramebuffer).
// The sample count is the smaller of the one asked for and GL_MAX_SAMPLES.
#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/util/GLContext.h"

namespace tarvo {
namespace util {

class LinuxGLContext;

typedef std::shared_ptr<LinuxGLContext> SPLinuxGLContext;

class LinuxGLContext : public Object, public GLContext {
 public:
  // How the context meets the display system. The context asks for the
  // display once, before anything else; creates the EGL surface once the
  // context exists and destroys it after the context is released; and calls
  // present with the context current.
  class Surface {
   public:
    virtual ~Surface() {}
    // The EGL display to create the context on; the context initialises it
    // and leaves it initialised. EGL_NO_DISPLAY when the platform has none.
    virtual EGLDisplay getDisplay() = 0;
    // The EGL_SURFACE_TYPE bits the context's configuration must offer, or
    // EGL_DONT_CARE.
    virtual EGLint getSurfaceType() = 0;
    // The surface to make the context current with, or EGL_NO_SURFACE for a
    // context without one. Throws IllegalStateException when it cannot be
    // made.
    virtual EGLSurface createEGLSurface(EGLDisplay display, EGLConfig config) = 0;
    virtual void destroyEGLSurface(EGLDisplay display, EGLSurface surface) = 0;
    // Shows the frame drawn into the context's screen framebuffer.
    virtual void present(LinuxGLContext& context) = 0;
  };

  // The formats of the screen's buffers.
  struct Options {
    // Internal format of the colour buffer. 8 bits a channel, so that
    // read-backs and screenshots give the drawn colours exactly.
    // GL_BGRA8_EXT (0x93A1, the default) makes it a BGRA texture, as
    // OpenGL ES on Mesa makes no BGRA renderbuffer: Mesa's software
    // rasteriser draws screen-aligned rectangles into a BGRA buffer without
    // depth or stencil on a path much cheaper than its triangles, with the
    // same pixels (textures of RGBA texels), and cuts no triangle at the
    // screen's edge (where one reaches over it, a texel may round one step
    // differently than when cut). A multisampled screen cannot resolve into
    // it and has RGBA8 renderbuffers instead. Any other format is a
    // renderbuffer's.
    GLenum pixelFormat = 0x93A1;
    // Internal format of the depth renderbuffer; 0 for none. A format with
    // stencil bits is also attached as the stencil buffer.
    GLenum depthFormat = 0;
    // Samples of the multisampled framebuffer; below 2: none.
    int32_t samples = 0;
  };

  // The surface of a context that no display server shows: the surfaceless
  // Mesa platform, no EGL surface; presenting waits until the frame is
  // rendered, so that a frame driver never queues frames ahead of the CPU
  // renderer and a read-back sees the finished frame.
  static std::unique_ptr<Surface> newHeadlessSurface();

  // Creates the context on surface's display and its screen of width x height
  // pixels, and leaves the context current. Throws NullPointerException for a
  // null surface, IllegalArgumentException for a size that is not positive or
  // exceeds the largest renderbuffer, and IllegalStateException when EGL cannot give an OpenGL ES
  // 2 context, when the screen framebuffer is not complete, or when OpenGL
  // reports an error ("OpenGL error '<code>'", also logged). Nothing is left
  // behind by a failed creation.
  LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height, const Options& options);
  // With the default Options.
  LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height);
  ~LinuxGLContext() override;

  LinuxGLContext(const LinuxGLContext&) = delete;
  LinuxGLContext& operator=(const LinuxGLContext&) = delete;

  // A context with the headless surface.
  static SPLinuxGLContext newHeadless(int32_t width, int32_t height, const Options& options);
  static SPLinuxGLContext newHeadless(int32_t width, int32_t height);
  // Starts making a context with the headless surface on a thread of its
  // own (which takes no signal), so that the caller goes on with other work
  // while the driver loads, and answers at once the call that finishes it.
  // The first call waits for the thread, makes the context current on the
  // calling thread, installs it as the runner of runInGLContext and answers
  // it; later calls answer the same context. What the making threw (what
  // the constructor throws) is thrown by every call. Until the first call,
  // runInGLContext makes that call before it runs its block. The calls
  // belong to the thread that started it; the context goes with the call's
  // last copy (the thread is waited for first). Where no thread can be
  // started, the context is made before this returns.
  static std::function<SPLinuxGLContext()> startHeadless(int32_t width, int32_t height, const Options& options);

  int32_t getBackingWidth() override;
  int32_t getBackingHeight() override;
  // The framebuffer drawing goes to: the multisampled one when the screen
  // multisamples, else the screen framebuffer.
  uint32_t getDefaultFramebuffer() override;
  // The single-sampled screen framebuffer that is shown and read back.
  uint32_t getResolvedFramebuffer() const { return defaultFramebuffer; }
  // Copies the colour of the read framebuffer's rectangle from the origin
  // to the draw framebuffer's (scaled with the filter), whatever the scissor
  // box, and binds the framebuffers bound before again. OpenGL ES 3; the
  // calling thread's current context.
  static void blitColor(uint32_t read, int32_t readWidth, int32_t readHeight, uint32_t draw, int32_t drawWidth,
                        int32_t drawHeight, uint32_t filter);
  // The samples in use; 0 without multisampling.
  int32_t getSamples() const { return samples; }
  // The depth renderbuffer's name (0 without one); one name for the
  // context's life, whatever resizes it.
  uint32_t getDepthRenderbuffer() const { return depthRenderbuffer; }
  // The screen's colour texture when its colour buffer is one (BGRA), else
  // 0; one name for the context's life.
  uint32_t getColorTexture() const { return colorTexture; }
  // True when the EGL context was created for client version 2. (Mesa gives
  // such a context OpenGL ES 3.2; the programming interface asked for is 2.)
  bool isGLES2() override;
  // The 2D back end's pacing for Mesa, the driver under EGL here (see the
  // source for the reasons of each figure).
  GLDriverSettings getDriverSettings() override;

  EGLDisplay getEGLDisplay() const { return display; }
  EGLContext getEGLContext() const { return context; }
  EGLSurface getEGLSurface() const { return eglSurface; }

  // Runs block synchronously with this context current, then makes current
  // again what was current before (see above), also when block throws.
  // Throws IllegalStateException when the context cannot be made current;
  // exceptions from block reach the caller.
  void runInContext(const std::function<void()>& block);

  // Gives the screen's buffers storage of the new size; the framebuffer,
  // texture and renderbuffer names stay. Answers false, logging why, when
  // OpenGL refuses the storage (the backing size then stays that of the
  // storage the colour buffer still has) or the framebuffer is not complete.
  // Throws IllegalArgumentException for a size that is not positive or
  // exceeds the largest renderbuffer. Leaves the screen framebuffer bound,
  // and its colour renderbuffer when it has one.
  bool resize(int32_t width, int32_t height);

  // Shows the frames on next from now on (a view that embeds the runtime
  // taking over from another): makes the context current with next's EGL
  // surface, then lets the old surface go. The screen, its framebuffers and
  // every OpenGL object stay. Throws NullPointerException for a null
  // surface and IllegalStateException when next is on another EGL display
  // or its surface cannot be made or made current (the old surface then
  // stays).
  void replaceSurface(std::unique_ptr<Surface> next);
  // Lets the EGL surface go before what it shows on goes (a view's window
  // being destroyed): the context is made current without a surface, and
  // present shows nothing until replaceSurface gives it one. Nothing for a
  // context without an EGL surface.
  void dropSurface();

  // Finishes the frame drawn into the screen and shows it as the surface does
  // (resolving the multisampled framebuffer first).
  void present();
  // Resolves the multisampled framebuffer into the screen framebuffer;
  // nothing without multisampling. The framebuffer bindings are restored.
  void resolve();
  // resolve, then the screen framebuffer's name.
  uint32_t resolveScreen() override;

  // The screen's pixels as 8-bit RGBA, top row first: backing width x backing
  // height x 4 bytes. The framebuffer binding and pack alignment are restored
  // afterwards.
  std::vector<uint8_t> readPixels();

 private:
  class BackgroundStart;
  // The constructor's work; installsRunner false leaves the runner of
  // runInGLContext to the one that takes the context over (startHeadless).
  LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height, const Options& options,
                 bool installsRunner);
  void create(const Options& options, int32_t width, int32_t height);
  void release();
  void makeCurrent();
  // Gives the renderbuffers storage of the given size, leaving the screen
  // framebuffer and colour renderbuffer bound. False, logged, as for resize;
  // error is then the OpenGL error that refused the storage, if one did.
  bool allocateScreen(int32_t width, int32_t height, GLenum& error);
  void checkScreenSize(int32_t width, int32_t height);

  std::unique_ptr<Surface> surface;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface eglSurface = EGL_NO_SURFACE;
  EGLConfig eglConfig = nullptr;
  bool surfaceDropped = false;

  int32_t backingWidth = 0;
  int32_t backingHeight = 0;
  GLenum pixelFormat = 0;
  GLenum depthFormat = 0;
  GLuint defaultFramebuffer = 0;
  GLuint colorRenderbuffer = 0;
  GLuint colorTexture = 0;
  GLuint depthRenderbuffer = 0;
  int32_t samples = 0;
  GLuint msaaFramebuffer = 0;
  GLuint msaaColorRenderbuffer = 0;
};

}  // namespace util
}  // namespace tarvo

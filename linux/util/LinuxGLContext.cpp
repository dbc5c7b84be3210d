#include "linux/util/LinuxGLContext.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "linux/framework/PlatformAccess.h"
#include "linux/util/ResidentLibraries.h"
#include "linux/util/SignalFreeThread.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

namespace {

// Who installed the runner of runInGLContext: a context (its runInContext)
// or a context still being made (startHeadless).
std::mutex& runnerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Process-wide, as the runner it names: the framework runs GL work through
// one installed runner (framework::setGLContextRunner), the one installed
// last.
const void*& runnerOwner() {
  static const void* owner = nullptr;
  return owner;
}

void installRunner(const void* owner, const framework::GLContextRunner& runner) {
  std::lock_guard<std::mutex> lock(runnerMutex());
  runnerOwner() = owner;
  framework::setGLContextRunner(runner);
}

void installRunner(LinuxGLContext* context) {
  installRunner(context, [context](const std::function<void()>& block) { context->runInContext(block); });
}

void removeRunner(const void* owner) {
  std::lock_guard<std::mutex> lock(runnerMutex());
  if (runnerOwner() != owner) return;
  runnerOwner() = nullptr;
  framework::setGLContextRunner(nullptr);
}

bool hasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + length, name)) {
    const bool startsWord = at == extensions || at[-1] == ' ';
    const bool endsWord = at[length] == '\0' || at[length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string eglFailure(const char* what) {
  return StringUtils::format("%s (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
}

class HeadlessSurface : public LinuxGLContext::Surface {
 public:
  EGLDisplay getDisplay() override {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
      VREK_THROW(IllegalStateException, "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
      VREK_THROW(IllegalStateException, "EGL offers no eglGetPlatformDisplayEXT");
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }

  EGLint getSurfaceType() override { return EGL_DONT_CARE; }

  EGLSurface createEGLSurface(EGLDisplay display, EGLConfig) override {
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
      VREK_THROW(IllegalStateException, "The EGL display cannot make a context current without a surface");
    }
    return EGL_NO_SURFACE;
  }

  void destroyEGLSurface(EGLDisplay, EGLSurface) override {}

  void present(LinuxGLContext&) override { glFinish(); }
};

}  // namespace

std::unique_ptr<LinuxGLContext::Surface> LinuxGLContext::newHeadlessSurface() {
  return std::unique_ptr<Surface>(new HeadlessSurface());
}

SPLinuxGLContext LinuxGLContext::newHeadless(int32_t width, int32_t height, const Options& options) {
  return std::make_shared<LinuxGLContext>(newHeadlessSurface(), width, height, options);
}

SPLinuxGLContext LinuxGLContext::newHeadless(int32_t width, int32_t height) {
  return newHeadless(width, height, Options());
}

// A headless context made on a thread of its own. The thread writes made or
// failure and ends; the thread that started it reads them only after joining
// it, so they need no lock.
class LinuxGLContext::BackgroundStart {
 public:
  BackgroundStart(int32_t width, int32_t height, const Options& options)
      : width(width), height(height), options(options) {}

  ~BackgroundStart() {
    if (maker.joinable()) maker.join();
    removeRunner(this);
  }

  BackgroundStart(const BackgroundStart&) = delete;
  BackgroundStart& operator=(const BackgroundStart&) = delete;

  // Until the context is taken over, GL work run through runInGLContext
  // takes it over first.
  void start(const std::weak_ptr<BackgroundStart>& self) {
    installRunner(this, [self](const std::function<void()>& block) {
      if (const std::shared_ptr<BackgroundStart> start = self.lock()) {
        start->finish()->runInContext(block);
      } else {
        block();
      }
    });
    // The thread takes no signal: the program's handlers never run on one
    // that holds the dynamic loader's locks while the driver loads.
    try {
      maker = startSignalFreeThread([this] { make(true); });
    } catch (const std::system_error& e) {
      VREK_LOG_WARNING("The OpenGL ES context is made on the main thread: %s", e.what());
    }
    if (!maker.joinable()) make(false);
  }

  SPLinuxGLContext finish() {
    if (!finished) {
      if (maker.joinable()) maker.join();
      finished = true;
      if (made) {
        try {
          made->makeCurrent();
          installRunner(made.get());
        } catch (...) {
          made.reset();
          failure = std::current_exception();
        }
      }
    }
    if (failure) std::rethrow_exception(failure);
    return made;
  }

 private:
  void make(bool ownThread) {
    try {
      made.reset(new LinuxGLContext(newHeadlessSurface(), width, height, options, false));
      // The context is current on the thread that takes it over, not here.
      if (!eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
        VREK_THROW(IllegalStateException, eglFailure("Cannot release the OpenGL ES context"));
      }
    } catch (...) {
      made.reset();
      failure = std::current_exception();
    }
    // What EGL keeps for the thread goes with it.
    if (ownThread) eglReleaseThread();
  }

  const int32_t width;
  const int32_t height;
  const Options options;
  std::thread maker;
  SPLinuxGLContext made;
  std::exception_ptr failure;
  bool finished = false;
};

std::function<SPLinuxGLContext()> LinuxGLContext::startHeadless(int32_t width, int32_t height,
                                                                 const Options& options) {
  const std::shared_ptr<BackgroundStart> start = std::make_shared<BackgroundStart>(width, height, options);
  start->start(start);
  return [start] { return start->finish(); };
}

LinuxGLContext::LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height)
    : LinuxGLContext(std::move(surface), width, height, Options()) {}

LinuxGLContext::LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height,
                               const Options& options)
    : LinuxGLContext(std::move(surface), width, height, options, true) {}

LinuxGLContext::LinuxGLContext(std::unique_ptr<Surface> surface, int32_t width, int32_t height,
                               const Options& options, bool installsRunner)
    : surface(std::move(surface)) {
  if (!this->surface) VREK_THROW(NullPointerException, "The given surface cannot be null.");
  if (width <= 0 || height <= 0) {
    VREK_THROW(IllegalArgumentException, StringUtils::format("The screen size %dx%d is not positive", width, height));
  }
  try {
    create(options, width, height);
  } catch (...) {
    release();
    throw;
  }
  if (installsRunner) installRunner(this);
}

LinuxGLContext::~LinuxGLContext() {
  removeRunner(this);
  release();
}

void LinuxGLContext::create(const Options& options, int32_t width, int32_t height) {
  display = surface->getDisplay();
  if (display == EGL_NO_DISPLAY) VREK_THROW(IllegalStateException, eglFailure("No EGL display"));
  // The display stays initialised for the rest of the process: EGL displays
  // are process-wide and not reference counted, so terminating one would end
  // it for every other context on it, and initialising it again reloads the
  // driver. Initialising an initialised display does nothing.
  if (!eglInitialize(display, nullptr, nullptr)) {
    VREK_THROW(IllegalStateException, eglFailure("Cannot initialize the EGL display"));
  }
  // The EGL dispatcher loads the display's vendor library ("libEGL_<vendor>")
  // to initialise it and unloads it in its destructor at exit. The vendor
  // holds the display and the driver's screen on statics of its own, and
  // the display outlives every context, so the vendor is made resident: the
  // leak checker's scan at exit, after the destructors, still finds the
  // driver's screen through it.
  static std::once_flag vendorsKept;
  std::call_once(vendorsKept, [] { keepLoadedLibrariesResident("libEGL_"); });
  if (!eglBindAPI(EGL_OPENGL_ES_API)) VREK_THROW(IllegalStateException, eglFailure("EGL offers no OpenGL ES"));

  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                     surface->getSurfaceType(), EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    VREK_THROW(IllegalStateException, eglFailure("No EGL configuration renders OpenGL ES 2"));
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    VREK_THROW(IllegalStateException, eglFailure("Cannot create an OpenGL ES 2 context"));
  }
  eglConfig = config;
  eglSurface = surface->createEGLSurface(display, config);
  makeCurrent();
  checkScreenSize(width, height);

  pixelFormat = options.pixelFormat;
  depthFormat = options.depthFormat;
  if (options.samples >= 2) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &largest);
    samples = std::min<int32_t>(options.samples, largest);
    if (samples < 2) {
      VREK_LOG_WARNING("OpenGL ES offers no multisampling (at most %d samples); the screen draws with one sample",
                       static_cast<int>(largest));
      samples = 0;
    }
  }
  // A multisampled framebuffer resolves only into the same format, and
  // OpenGL ES on Mesa makes no BGRA renderbuffer.
  if (pixelFormat == GL_BGRA8_EXT && samples != 0) pixelFormat = GL_RGBA8_OES;

  // The colour buffer first, so that it is renderbuffer 1 (texture 1 for a
  // BGRA screen).
  if (pixelFormat == GL_BGRA8_EXT) {
    glGenTextures(1, &colorTexture);
    if (colorTexture == 0) VREK_THROW(IllegalStateException, "Can't create the screen's colour texture");
  } else {
    glGenRenderbuffers(1, &colorRenderbuffer);
    if (colorRenderbuffer == 0) VREK_THROW(IllegalStateException, "Can't create default render buffer");
  }
  glGenFramebuffers(1, &defaultFramebuffer);
  if (defaultFramebuffer == 0) VREK_THROW(IllegalStateException, "Can't create default frame buffer");
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  if (colorTexture != 0) {
    // A name becomes a texture when first bound; only then can it be
    // attached.
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  } else {
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
  }
  if (samples != 0) {
    glGenFramebuffers(1, &msaaFramebuffer);
    glGenRenderbuffers(1, &msaaColorRenderbuffer);
    if (msaaFramebuffer == 0 || msaaColorRenderbuffer == 0) {
      VREK_THROW(IllegalStateException, "Can't create the multisampled frame buffer");
    }
  }

  GLenum error = GL_NO_ERROR;
  const bool complete = allocateScreen(width, height, error);
  if (error == GL_NO_ERROR) {
    error = glGetError();
    if (error != GL_NO_ERROR) VREK_LOG_ERROR("OpenGL error 0x%04X", static_cast<unsigned>(error));
  }
  if (error != GL_NO_ERROR) {
    VREK_THROW(IllegalStateException, "OpenGL error '" + std::to_string(error) + "'");
  }
  if (!complete) {
    VREK_THROW(IllegalStateException,
               StringUtils::format("Failed to make complete framebuffer object %x",
                                   static_cast<unsigned>(glCheckFramebufferStatus(GL_FRAMEBUFFER))));
  }
  VREK_LOG_DEBUG("OpenGL ES context: %s, %s; screen %dx%d", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)), backingWidth, backingHeight);
}

void LinuxGLContext::release() {
  if (context != EGL_NO_CONTEXT) {
    if (defaultFramebuffer != 0 || colorRenderbuffer != 0 || colorTexture != 0 || depthRenderbuffer != 0 ||
        msaaFramebuffer != 0 || msaaColorRenderbuffer != 0) {
      try {
        runInContext([this] {
          if (defaultFramebuffer != 0) glDeleteFramebuffers(1, &defaultFramebuffer);
          if (msaaFramebuffer != 0) glDeleteFramebuffers(1, &msaaFramebuffer);
          if (colorRenderbuffer != 0) glDeleteRenderbuffers(1, &colorRenderbuffer);
          if (colorTexture != 0) glDeleteTextures(1, &colorTexture);
          if (msaaColorRenderbuffer != 0) glDeleteRenderbuffers(1, &msaaColorRenderbuffer);
          if (depthRenderbuffer != 0) glDeleteRenderbuffers(1, &depthRenderbuffer);
        });
      } catch (const std::exception& exception) {
        // The objects go with the context below.
        VREK_LOG_ERROR("Cannot delete the screen's OpenGL objects: %s", exception.what());
      }
      defaultFramebuffer = 0;
      colorRenderbuffer = 0;
      colorTexture = 0;
      depthRenderbuffer = 0;
      msaaFramebuffer = 0;
      msaaColorRenderbuffer = 0;
    }
    if (eglGetCurrentContext() == context) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
    context = EGL_NO_CONTEXT;
  }
  if (eglSurface != EGL_NO_SURFACE) {
    surface->destroyEGLSurface(display, eglSurface);
    eglSurface = EGL_NO_SURFACE;
  }
}

void LinuxGLContext::replaceSurface(std::unique_ptr<Surface> next) {
  if (!next) VREK_THROW(NullPointerException, "The surface cannot be null");
  if (next->getDisplay() != display) VREK_THROW(IllegalStateException, "The new surface is on another EGL display");
  const EGLSurface created = next->createEGLSurface(display, eglConfig);
  if (!eglMakeCurrent(display, created, created, context)) {
    const std::string failure = eglFailure("Cannot make the OpenGL ES context current on the new surface");
    next->destroyEGLSurface(display, created);
    makeCurrent();
    VREK_THROW(IllegalStateException, failure);
  }
  if (eglSurface != EGL_NO_SURFACE) surface->destroyEGLSurface(display, eglSurface);
  surface = std::move(next);
  eglSurface = created;
  surfaceDropped = false;
}

void LinuxGLContext::dropSurface() {
  if (eglSurface == EGL_NO_SURFACE) return;
  if (eglGetCurrentContext() == context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  surface->destroyEGLSurface(display, eglSurface);
  eglSurface = EGL_NO_SURFACE;
  surfaceDropped = true;
}

void LinuxGLContext::makeCurrent() {
  if (!eglMakeCurrent(display, eglSurface, eglSurface, context)) {
    VREK_THROW(IllegalStateException, eglFailure("Cannot make the OpenGL ES context current"));
  }
}

void LinuxGLContext::checkScreenSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    VREK_THROW(IllegalArgumentException, StringUtils::format("The screen size %dx%d is not positive", width, height));
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  if (width > largest || height > largest) {
    VREK_THROW(IllegalArgumentException,
               StringUtils::format("The screen size %dx%d exceeds the largest renderbuffer, %d", width, height,
                                   static_cast<int>(largest)));
  }
}

bool LinuxGLContext::allocateScreen(int32_t width, int32_t height, GLenum& error) {
  // The renderbuffer bound when done: the colour one, else the caller's.
  GLint finalRenderbuffer = static_cast<GLint>(colorRenderbuffer);
  GLenum colorError = GL_NO_ERROR;
  if (colorTexture != 0) {
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &finalRenderbuffer);
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    colorError = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // A refused storage leaves the texture as it was.
    if (colorError == GL_NO_ERROR) {
      backingWidth = width;
      backingHeight = height;
    }
  } else {
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, pixelFormat, width, height);
    colorError = glGetError();
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    backingWidth = storedWidth;
    backingHeight = storedHeight;
  }
  if (colorError != GL_NO_ERROR) {
    VREK_LOG_ERROR("OpenGL error 0x%04X", static_cast<unsigned>(colorError));
    error = colorError;
    return false;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  if (samples != 0) {
    // The resolved screen is complete on its own: it takes the blit.
    const GLenum resolvedStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (resolvedStatus != GL_FRAMEBUFFER_COMPLETE) {
      VREK_LOG_ERROR("Failed to make complete framebuffer object %x", static_cast<unsigned>(resolvedStatus));
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColorRenderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, pixelFormat, backingWidth, backingHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(finalRenderbuffer));
    const GLenum msaaError = glGetError();
    if (msaaError != GL_NO_ERROR) {
      VREK_LOG_ERROR("OpenGL error 0x%04X", static_cast<unsigned>(msaaError));
      error = msaaError;
      return false;
    }
  }
  // The framebuffer drawing goes to is bound from here on.
  if (depthFormat != 0) {
    // One depth renderbuffer for the context's life; a resize gives it new
    // storage.
    const bool attach = depthRenderbuffer == 0;
    if (attach) glGenRenderbuffers(1, &depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    if (samples != 0) {
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, backingWidth, backingHeight);
    } else {
      glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, backingWidth, backingHeight);
    }
    const GLenum depthError = glGetError();
    if (attach) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
      if (depthFormat == GL_DEPTH24_STENCIL8_OES) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
      }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(finalRenderbuffer));
    if (depthError != GL_NO_ERROR) {
      VREK_LOG_ERROR("OpenGL error 0x%04X", static_cast<unsigned>(depthError));
      error = depthError;
      return false;
    }
  }

  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    VREK_LOG_ERROR("Failed to make complete framebuffer object %x", static_cast<unsigned>(status));
    return false;
  }
  return true;
}

int32_t LinuxGLContext::getBackingWidth() { return backingWidth; }

int32_t LinuxGLContext::getBackingHeight() { return backingHeight; }

uint32_t LinuxGLContext::getDefaultFramebuffer() { return samples != 0 ? msaaFramebuffer : defaultFramebuffer; }

GLDriverSettings LinuxGLContext::getDriverSettings() {
  GLDriverSettings settings;
  // Mesa's software rasteriser draws a pair of triangles that share an edge
  // and form a screen-aligned rectangle on a path much cheaper than its
  // triangles, but only when a draw reaches it whole: at most 1,020 indices
  // (its vertex stage cuts longer draws into pieces of 1,023) and no vertex
  // outside the viewport (one such vertex sends the whole draw through its
  // clipper as single triangles).
  settings.quadRunIndices = 1020;
  // Its rasteriser threads start on what was handed over while this thread
  // records the rest of a frame; a millisecond of drawing between flushes
  // keeps them busy without splitting short frames.
  settings.flushInterval = std::chrono::milliseconds(1);
  // Its rasteriser starts on a frame only when the frame is handed over, and
  // nothing bounds how many it queues: a page that never reads back (WebGL
  // drawing to its canvas) would queue frame after frame while its
  // animation frames keep coming, and frame rates and screenshots would say
  // nothing of the drawing. One frame drawn while the next is recorded.
  settings.maxFramesInFlight = 1;
  return settings;
}

bool LinuxGLContext::isGLES2() {
  EGLint version = 0;
  return eglQueryContext(display, context, EGL_CONTEXT_CLIENT_VERSION, &version) && version == 2;
}

void LinuxGLContext::runInContext(const std::function<void()>& block) {
  const EGLContext previousContext = eglGetCurrentContext();
  if (previousContext == context) {
    block();
    return;
  }
  const EGLDisplay previousDisplay = eglGetCurrentDisplay();
  const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
  makeCurrent();
  if (previousContext == EGL_NO_CONTEXT) {
    block();
    return;
  }
  // Restores the previous context also when block throws.
  struct Restore {
    EGLDisplay display;
    EGLSurface draw;
    EGLSurface read;
    EGLContext context;
    ~Restore() {
      if (!eglMakeCurrent(display, draw, read, context)) {
        VREK_LOG_ERROR("Cannot make the previous EGL context current again (EGL error 0x%04X)",
                       static_cast<unsigned>(eglGetError()));
      }
    }
  } restore{previousDisplay, previousDraw, previousRead, previousContext};
  block();
}

bool LinuxGLContext::resize(int32_t width, int32_t height) {
  bool complete = false;
  runInContext([&] {
    checkScreenSize(width, height);
    GLenum error = GL_NO_ERROR;
    complete = allocateScreen(width, height, error);
  });
  return complete;
}

void LinuxGLContext::present() {
  if (surfaceDropped) return;
  runInContext([this] {
    resolve();
    surface->present(*this);
  });
}

void LinuxGLContext::resolve() {
  if (samples == 0) return;
  runInContext([this] {
    blitColor(msaaFramebuffer, backingWidth, backingHeight, defaultFramebuffer, backingWidth, backingHeight,
              GL_NEAREST);
  });
}

uint32_t LinuxGLContext::resolveScreen() {
  resolve();
  return defaultFramebuffer;
}

void LinuxGLContext::blitColor(uint32_t read, int32_t readWidth, int32_t readHeight, uint32_t draw,
                               int32_t drawWidth, int32_t drawHeight, uint32_t filter) {
  GLint previousRead = 0;
  GLint previousDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  // The blit is clipped by the scissor box: the copy takes the whole rectangle.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  glBlitFramebuffer(0, 0, readWidth, readHeight, 0, 0, drawWidth, drawHeight, GL_COLOR_BUFFER_BIT, filter);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

std::vector<uint8_t> LinuxGLContext::readPixels() {
  std::vector<uint8_t> pixels;
  runInContext([&] {
    resolve();
    GLint previousFramebuffer = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
      // Rows of 4-byte pixels need no padding at an alignment of 4.
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      const size_t rowSize = static_cast<size_t>(backingWidth) * 4;
      std::vector<uint8_t> bottomUp(rowSize * static_cast<size_t>(backingHeight));
      glReadPixels(0, 0, backingWidth, backingHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
      pixels.resize(bottomUp.size());
      for (int32_t row = 0; row < backingHeight; ++row) {
        std::memcpy(&pixels[static_cast<size_t>(row) * rowSize],
                    &bottomUp[static_cast<size_t>(backingHeight - 1 - row) * rowSize], rowSize);
      }
      glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      VREK_THROW(IllegalStateException,
                 StringUtils::format("Cannot read the screen back: its framebuffer is not complete (%x)",
                                     static_cast<unsigned>(status)));
    }
  });
  return pixels;
}

}  // namespace util
}  // namespace tarvo

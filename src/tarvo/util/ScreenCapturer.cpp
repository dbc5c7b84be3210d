/*
 * Reads the OpenGL ES framebuffer into an image, obtains a snapshot of the native views and blends
 * the second into the first. The combined captures take the GL frame first, then the snapshot, and
 * write the composite into the GL frame's own pixels. The snapshot comes from a process-wide
 * source kept behind a mutex; when it draws nothing, a transparent or empty image stands in. The
 * delayed forms look up the scheduler on the caller's thread and capture in the scheduled call.
 */
#include "tarvo/util/ScreenCapturer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/HostServices.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace util {

namespace {

// The host's GL context; null, logged, when there is none.
SPGLContext applicationGLContext() {
  const SPGLContext context = HostServices::getGLContext();
  if (!context) VREK_LOG_ERROR("Cannot capture the screen: there is no application with an OpenGL ES context");
  return context;
}

// Throws where applicationGLContext only logs: the asynchronous methods call this on the caller's
// thread, so the exception reaches the caller before anything is queued.
SPScheduler applicationScheduler() {
  const SPScheduler scheduler = HostServices::getScheduler();
  if (!scheduler) {
    VREK_THROW(IllegalStateException, "Cannot capture the screen later: there is no application with a scheduler");
  }
  return scheduler;
}

// The backing size of context, or false (logged when it is out of range)
// when it holds no pixel.
bool backingSize(const SPGLContext& context, int32_t& width, int32_t& height) {
  width = context->getBackingWidth();
  height = context->getBackingHeight();
  if (width <= 0 || height <= 0) return false;
  if (width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) {
    VREK_LOG_ERROR("Cannot capture the screen: its size %dx%d exceeds the largest image", width, height);
    return false;
  }
  return true;
}

// The native views' snapshot, taken on the calling thread.
SPImage nativeSnapshot();

std::mutex& sourceLock() {
  static std::mutex lock;
  return lock;
}

// Hands out a reference to shared state: hold sourceLock while reading or replacing it.
ScreenCapturer::NativeSnapshotSource& installedSource() {
  static ScreenCapturer::NativeSnapshotSource source;
  return source;
}

SPImage emptyImage() {
  SPImage image = std::make_shared<Image>();
  image->setRawData(nullptr, 0, 0, true, true);
  return image;
}

uint8_t toByte(float value) {
  // Written as a negation so that NaN also gives 0; std::lround then sees only values between 0
  // and 255, and 127.5 becomes 128.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(std::lround(value));
}

// Runs inside a delayed call and queues a second one for the snapshot, so callback fires in a
// later call than the GL read. The closure's shared pointer keeps the frame alive in between.
void internalDelayedScreenCapture(const ScreenCapturer::Callback& callback) {
  const SPImage screen = HostServices::getGLContext() ? ScreenCapturer::captureGLScreen() : SPImage();
  ScreenCapturer::captureNativeScreenAsync([callback, screen](const SPImage& native) {
    if (!screen) {
      callback(native);
      return;
    }
    ScreenCapturer::compositeOver(native, screen);
    callback(screen);
  });
}

}  // namespace

SPImage ScreenCapturer::captureGLScreen() {
  const SPGLContext context = applicationGLContext();
  int32_t width = 0;
  int32_t height = 0;
  if (!context || !backingSize(context, width, height)) return emptyImage();

  GLint previousFramebuffer = 0;
  GLint previousAlignment = 4;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
  // A multisampled screen is read once resolved.
  const GLuint screenFramebuffer = context->resolveScreen();
  const bool rebind = static_cast<GLuint>(previousFramebuffer) != screenFramebuffer;
  if (rebind) glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
  // At any other alignment an odd width would pad the rows past the buffer.
  if (previousAlignment != 4) glPixelStorei(GL_PACK_ALIGNMENT, 4);

  // Width 3 gives 12-byte rows, already a multiple of 4, so alignment 4 adds no padding; alignment
  // 8 would set them 16 bytes apart.
  const size_t rowSize = static_cast<size_t>(width) * 4;
  // Zeroed, so that a failed read leaves transparent black.
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(rowSize * static_cast<size_t>(height));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());

  if (previousAlignment != 4) glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
  if (rebind) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));

  // OpenGL reads the bottom row first.
  for (int32_t row = 0; row < height / 2; ++row) {
    // With height 5, rows 0 and 4 and rows 1 and 3 trade places and row 2 stays.
    uint8_t* top = pixels.get() + static_cast<size_t>(row) * rowSize;
    uint8_t* bottom = pixels.get() + static_cast<size_t>(height - 1 - row) * rowSize;
    std::swap_ranges(top, top + rowSize, bottom);
  }

  SPImage image = std::make_shared<Image>();
  image->setRawData(std::move(pixels), width, height, true, true);
  return image;
}

uint32_t ScreenCapturer::readableFramebuffer(uint32_t framebuffer) {
  const SPGLContext context = HostServices::getGLContext();
  if (!context || framebuffer != context->getDefaultFramebuffer()) return framebuffer;
  return context->resolveScreen();
}

SPImage ScreenCapturer::captureScreen() {
  // Without an OpenGL ES screen the views are the whole picture.
  if (!HostServices::getGLContext()) return captureNativeScreen();
  const SPImage screen = captureGLScreen();
  // An empty GL frame has no pixels, so compositeOver leaves it alone and the empty image is
  // returned even if views are shown.
  compositeOver(captureNativeScreen(), screen);
  return screen;
}

void ScreenCapturer::setNativeSnapshotSource(const NativeSnapshotSource& source) {
  std::lock_guard<std::mutex> guard(sourceLock());
  installedSource() = source;
}

void ScreenCapturer::captureScreenAsync(const Callback& callback) {
  // The closure owns its copy, since the caller's function object may be gone when the delayed
  // call runs.
  const Callback copy = callback;
  applicationScheduler()->scheduleFunctionCallAfterDelay(
      [copy] {
        if (copy) internalDelayedScreenCapture(copy);
      },
      0);
}

void ScreenCapturer::captureGLScreenAsync(const Callback& callback) {
  const Callback copy = callback;
  applicationScheduler()->scheduleFunctionCallAfterDelay(
      [copy] {
        if (copy) copy(captureGLScreen());
      },
      0);
}

SPImage ScreenCapturer::captureNativeScreen() {
  // The snapshot is taken on the main thread, where the views live; a caller
  // on another thread waits until it has been taken there.
  const SPScheduler scheduler = HostServices::getScheduler();
  if (scheduler) {
    SPImage image;
    // Capturing image by reference works only because this call returns after the function has
    // run.
    scheduler->scheduleFunctionCallInMainThread([&image] { image = nativeSnapshot(); });
    // nativeSnapshot itself never returns null; image stays null when an exception ended the call
    // in the scheduler.
    return image ? image : emptyImage();
  }
  return nativeSnapshot();
}

namespace {

SPImage nativeSnapshot() {
  ScreenCapturer::NativeSnapshotSource source;
  {
    // The source is copied under the lock and called outside it, so a source that calls
    // setNativeSnapshotSource does not deadlock on the non-recursive mutex.
    std::lock_guard<std::mutex> guard(sourceLock());
    source = installedSource();
  }
  const SPGLContext context = HostServices::getGLContext();
  int32_t width = 0;
  int32_t height = 0;
  const bool screen = context && backingSize(context, width, height);
  if (source) {
    // Without a screen the views' place gives the size.
    SPImage drawn = source(screen ? width : 0, screen ? height : 0);
    if (drawn && drawn->getPixels()) return drawn;
  }
  if (!screen) {
    if (!source) VREK_LOG_ERROR("Cannot capture the screen: there is no application with an OpenGL ES context");
    return emptyImage();
  }
  SPImage image = std::make_shared<Image>();
  // make_unique zeroes the buffer, and compositeOver skips pixels of alpha 0, so this image
  // changes nothing when composited.
  image->setRawData(std::make_unique<uint8_t[]>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4), width,
                    height, true, true);
  return image;
}

}  // namespace

void ScreenCapturer::captureNativeScreenAsync(const Callback& callback) {
  const Callback copy = callback;
  applicationScheduler()->scheduleFunctionCallAfterDelay(
      [copy] {
        if (copy) copy(captureNativeScreen());
      },
      0);
}

void ScreenCapturer::compositeOver(const SPImage& native, const SPImage& screen) {
  if (!native || !screen || !native->getPixels() || !screen->getPixels()) return;
  if (!native->hasAlphaChannel() || !screen->hasAlphaChannel()) return;
  // Images of different size are aligned at the top left corner; each row pointer below uses its
  // own image's width as stride.
  const int32_t width = std::min<int32_t>(native->getWidth(), screen->getWidth());
  const int32_t height = std::min<int32_t>(native->getHeight(), screen->getHeight());
  const bool nativePremultiplied = native->isPremultiplied();
  const bool screenPremultiplied = screen->isPremultiplied();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* over = native->getPixels() + (static_cast<size_t>(y) * native->getWidth()) * 4;
    uint8_t* under = screen->getPixels() + (static_cast<size_t>(y) * screen->getWidth()) * 4;
    for (int32_t x = 0; x < width; ++x, over += 4, under += 4) {
      if (over[3] == 0) continue;
      const float overAlpha = over[3] / 255.0f;
      const float underAlpha = under[3] / 255.0f;
      const float keep = 1.0f - overAlpha;
      // With premultiplied images, an over value of 128 at alpha 128 on an opaque 200 gives 128 +
      // 0.498 * 200 = 227.6, stored as 228, and alpha stays 255.
      const float alpha = overAlpha + keep * underAlpha;
      for (int channel = 0; channel < 3; ++channel) {
        const float top = nativePremultiplied ? over[channel] : over[channel] * overAlpha;
        const float bottom = screenPremultiplied ? under[channel] : under[channel] * underAlpha;
        float colour = top + keep * bottom;
        // Straight colour is divided by the new alpha: 200 at alpha 128 over 100 at alpha 128 sums
        // to 125.4, and 125.4 / 0.752 gives 167, with alpha 192.
        if (!screenPremultiplied) colour = alpha > 0.0f ? colour / alpha : 0.0f;
        under[channel] = toByte(colour);
      }
      under[3] = toByte(alpha * 255.0f);
    }
  }
}

}  // namespace util
}  // namespace tarvo

// Pictures of what the user sees: the OpenGL ES frame the runtime has drawn,
// optionally with the native views over it composited on top.
//
// Every capture is a raw image (format RAW, 8 bits per component, 4-byte
// R, G, B, A pixels, top row first, no row padding) of the screen's backing
// size. The OpenGL ES frame holds colour premultiplied by alpha, as
// everything the 2D back end draws, and the image is flagged premultiplied
// so that saving it as a PNG stores the straight colour.
//
// Native views: the platform's views shown over the GL view (web views and
// web dialogs in a window) come from the native snapshot source that the
// platform's view library installs; it draws each view where it stands,
// scaled to the screen's backing size. Without a source, or with no view
// shown (headless), the native snapshot is fully transparent and the
// composite equals the OpenGL ES frame alone. Without an OpenGL ES context
// the composite is the native snapshot at the size of the views' place.
//
// The capture needs the registered application, which it reaches through
// util::HostServices: its GL context service for the screen's framebuffer
// and backing size, and its scheduler for the asynchronous forms. Without
// an application or a GL context, a capture is an empty image (no pixels),
// logged as an error.
//
// Threads: the synchronous captures run on the main thread with the OpenGL
// ES context current. The asynchronous ones may be called from any thread;
// they return at once and their callback runs later, on the main thread,
// through a delayed call of the application's scheduler (never inside the
// call that asked for it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tarvo/Image.h"

namespace tarvo {
namespace util {

class ScreenCapturer {
 public:
  typedef std::function<void(const SPImage&)> Callback;

  ScreenCapturer() = delete;

  // Reads back the on-screen framebuffer, whatever framebuffer is bound:
  // the binding and the pack alignment are the same afterwards. A zero
  // backing size gives an empty image.
  static SPImage captureGLScreen();
  // captureGLScreen with the native snapshot composited over it; the
  // native snapshot alone when there is no OpenGL ES screen.
  static SPImage captureScreen();
  // IllegalStateException, before anything is scheduled, when there is no
  // application or it has no scheduler.
  static void captureScreenAsync(const Callback& callback);
  static void captureGLScreenAsync(const Callback& callback);

  // The native views over the GL view, premultiplied, of the backing size
  // (of the views' place without an OpenGL ES screen; see above). Taken on
  // the main thread: from another thread, the call blocks until the main
  // loop has taken it.
  static SPImage captureNativeScreen();

  // Draws the shown native views into a premultiplied RGBA image of width
  // x height, the screen's backing size, or of the views' own place when
  // both are 0 (no OpenGL ES screen); an image without pixels when there is
  // nothing to draw. Called on the main thread.
  typedef std::function<SPImage(int32_t width, int32_t height)> NativeSnapshotSource;
  // Process-wide, like the views it draws; empty for none.
  static void setNativeSnapshotSource(const NativeSnapshotSource& source);
  // Makes the native snapshot on a later turn of the main loop and hands it
  // to callback; nothing is made when callback is empty. IllegalStateException
  // as for captureScreenAsync.
  static void captureNativeScreenAsync(const Callback& callback);

  // The framebuffer to read framebuffer's pixels from: where framebuffer is
  // the screen's drawing framebuffer and the screen is multisampled, the
  // screen resolved into its single-sampled framebuffer (OpenGL ES reads
  // no multisampled one); any other framebuffer itself. The bindings stay.
  static uint32_t readableFramebuffer(uint32_t framebuffer);

  // Composites native over screen in place (source over), for every pixel
  // that both images have. The result keeps screen's premultiplied flag; an
  // image not flagged premultiplied is read as straight colour. Does nothing
  // unless both images have 4-byte pixels.
  static void compositeOver(const SPImage& native, const SPImage& screen);
};

}  // namespace util
}  // namespace tarvo

// The GTK half of an embeddable view made as a widget (MirethJSView.h): the
// overlay the application adds to its window, the drawing area in it that
// the game's GL surface is on, its frame clock, its pointer and touches, and
// the web-view host of the overlay. It lives in a module of its own
// (tarvo_embed_widget, which links GTK and WebKit): the first widget view
// makes it by class name (CLASS_NAME, in the module table of
// EmbedRegistrations.cpp), so a program whose views are all headless loads
// neither. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "linux/util/LinuxGLContext.h"
#include "tarvo/Object.h"
#include "tarvo/gui/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace input {
class LinuxInput;
}

namespace mirethjs {

class ViewWidget : public Object {
 public:
  static constexpr const char* CLASS_NAME = "tarvo::mirethjs::GtkViewWidget";

  // What the widgets tell their view, each on the main thread.
  struct Events {
    // The drawing area has its native window (the GL surface can be made).
    std::function<void()> realized;
    // The drawing area loses its native window: the surface must go first.
    std::function<void()> unrealized;
    // The drawing area's new size in pixels.
    std::function<void(int32_t width, int32_t height)> resized;
  };

  // Makes the overlay and the drawing area in it, each holding a reference
  // of its own until this object goes; events go to the view from now on.
  virtual void create(const Events& events) = 0;
  // The overlay, and the drawing area in it.
  virtual GtkWidget* getContainer() const = 0;
  virtual GtkWidget* getDrawingArea() const = 0;
  // The window that holds the drawing area (a GtkWindow); null while the
  // area is in none.
  virtual GtkWidget* getWindow() const = 0;
  // The drawing area's size in pixels; 0 for a side not yet allocated.
  virtual int32_t getPixelWidth() const = 0;
  virtual int32_t getPixelHeight() const = 0;
  // A GL surface on the drawing area.
  virtual std::unique_ptr<util::LinuxGLContext::Surface> newSurface() = 0;
  // Starts WebKit ahead of the runtime, where a display can be opened (the
  // runtime and WebKit share the JavaScript engine).
  virtual void startWebEngine() = 0;
  // Where the web views of the view's pages show: the overlay.
  virtual gui::SPWebViewHost getWebViewHost() const = 0;
  // The drawing area's frame clock calls tick with the frame's time and
  // the display's refresh interval (microseconds) until stopTicks.
  virtual void startTicks(const std::function<void(int64_t frameTime, int64_t refreshInterval)>& tick) = 0;
  virtual void stopTicks() = 0;
  // The drawing area's pointer and touches go to input (which outlives the
  // connection) until disconnectInput.
  virtual void connectInput(input::LinuxInput& input) = 0;
  virtual void disconnectInput() = 0;
};

typedef std::shared_ptr<ViewWidget> SPViewWidget;

}  // namespace mirethjs
}  // namespace tarvo

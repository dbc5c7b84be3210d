// The widget half of an embeddable view on GTK (ViewWidget.h): a
// GtkOverlay around a GtkDrawingArea, the overlay also the host of the
// view's web views. Registered as ViewWidget::CLASS_NAME.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "linux/embed/ViewWidget.h"
#include "linux/window/WindowInput.h"

namespace tarvo {
namespace gui {
class LinuxWebViewHost;
}

namespace mirethjs {

class GtkViewWidget : public ViewWidget {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }

  GtkViewWidget() {}
  ~GtkViewWidget() override;

  void create(const Events& events) override;
  GtkWidget* getContainer() const override { return container; }
  GtkWidget* getDrawingArea() const override { return widget; }
  GtkWidget* getWindow() const override;
  int32_t getPixelWidth() const override;
  int32_t getPixelHeight() const override;
  std::unique_ptr<util::LinuxGLContext::Surface> newSurface() override;
  void startWebEngine() override;
  gui::SPWebViewHost getWebViewHost() const override;
  void startTicks(const std::function<void(int64_t frameTime, int64_t refreshInterval)>& tick) override;
  void stopTicks() override;
  void connectInput(input::LinuxInput& input) override;
  void disconnectInput() override;

 private:
  static void onRealize(GtkWidget* widget, gpointer self);
  static void onUnrealize(GtkWidget* widget, gpointer self);
  static void onContainerDestroy(GtkWidget* widget, gpointer self);
  static void onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  // The overlay goes: its web views move offscreen.
  void releaseWebViewHost();

  Events events;
  GtkWidget* container = nullptr;
  GtkWidget* widget = nullptr;
  std::shared_ptr<gui::LinuxWebViewHost> webViewHost;
  std::function<void(int64_t, int64_t)> tick;
  guint tickId = 0;
  std::unique_ptr<window::WindowInput> input;
};

}  // namespace mirethjs
}  // namespace tarvo

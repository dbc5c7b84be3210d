#include "linux/embed/GtkViewWidget.h"

#include "linux/webview/LinuxWebView.h"
#include "linux/webview/LinuxWebViewHost.h"
#include "linux/window/FrameClockTick.h"
#include "linux/window/ViewSurface.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace mirethjs {

// The module's one registration: the first widget view loads it for this.
SPClass GtkViewWidget::classObject = InstantiableClassT<GtkViewWidget>::getInstance(ViewWidget::CLASS_NAME);

GtkViewWidget::~GtkViewWidget() {
  stopTicks();
  input.reset();
  if (widget == nullptr) return;
  releaseWebViewHost();
  g_signal_handlers_disconnect_by_data(container, this);
  g_signal_handlers_disconnect_by_data(widget, this);
  g_object_unref(widget);
  g_object_unref(container);
}

void GtkViewWidget::create(const Events& viewEvents) {
  events = viewEvents;
  // The game draws into a drawing area that fills an overlay; the overlay
  // is what the application adds to its window, and it hosts the web view
  // of the web-view runtime above the game while this view is drawn into.
  container = gtk_overlay_new();
  g_object_ref_sink(container);
  widget = gtk_drawing_area_new();
  g_object_ref_sink(widget);
  gtk_container_add(GTK_CONTAINER(container), widget);
  gtk_widget_show(widget);
  webViewHost = std::make_shared<gui::LinuxWebViewHost>(container);
  // Before the overlay's own handler destroys its children: a web view in
  // it moves to its offscreen window and lives on.
  g_signal_connect(container, "destroy", G_CALLBACK(&GtkViewWidget::onContainerDestroy), this);
  gtk_widget_set_app_paintable(widget, TRUE);
  gtk_widget_set_can_focus(widget, TRUE);
  g_signal_connect(widget, "draw", G_CALLBACK(&GtkViewWidget::onDraw), this);
  g_signal_connect_after(widget, "realize", G_CALLBACK(&GtkViewWidget::onRealize), this);
  // Before the default handler, which destroys the native window the GL
  // surface is on.
  g_signal_connect(widget, "unrealize", G_CALLBACK(&GtkViewWidget::onUnrealize), this);
  g_signal_connect(widget, "size-allocate", G_CALLBACK(&GtkViewWidget::onSizeAllocate), this);
}

GtkWidget* GtkViewWidget::getWindow() const {
  GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  return top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? top : nullptr;
}

int32_t GtkViewWidget::getPixelWidth() const {
  const int allocated = gtk_widget_get_allocated_width(widget);
  return allocated > 1 ? allocated * gtk_widget_get_scale_factor(widget) : 0;
}

int32_t GtkViewWidget::getPixelHeight() const {
  const int allocated = gtk_widget_get_allocated_height(widget);
  return allocated > 1 ? allocated * gtk_widget_get_scale_factor(widget) : 0;
}

std::unique_ptr<util::LinuxGLContext::Surface> GtkViewWidget::newSurface() { return window::newViewSurface(widget); }

void GtkViewWidget::startWebEngine() { gui::LinuxWebView::startEngine(); }

gui::SPWebViewHost GtkViewWidget::getWebViewHost() const { return webViewHost; }

void GtkViewWidget::startTicks(const std::function<void(int64_t, int64_t)>& callback) {
  stopTicks();
  tick = callback;
  tickId = gtk_widget_add_tick_callback(widget, &GtkViewWidget::onTick, this, nullptr);
}

void GtkViewWidget::stopTicks() {
  if (tickId != 0) gtk_widget_remove_tick_callback(widget, tickId);
  tickId = 0;
  tick = nullptr;
}

void GtkViewWidget::connectInput(input::LinuxInput& target) {
  input.reset(new window::WindowInput(target));
  input->connectView(widget);
}

void GtkViewWidget::disconnectInput() { input.reset(); }

void GtkViewWidget::onRealize(GtkWidget* widget, gpointer self) {
  gdk_window_ensure_native(gtk_widget_get_window(widget));
  const Events& events = static_cast<GtkViewWidget*>(self)->events;
  if (events.realized) events.realized();
}

void GtkViewWidget::onUnrealize(GtkWidget*, gpointer self) {
  const Events& events = static_cast<GtkViewWidget*>(self)->events;
  if (events.unrealized) events.unrealized();
}

void GtkViewWidget::onContainerDestroy(GtkWidget*, gpointer self) {
  static_cast<GtkViewWidget*>(self)->releaseWebViewHost();
}

void GtkViewWidget::releaseWebViewHost() {
  if (webViewHost) webViewHost->setOverlay(nullptr);
}

void GtkViewWidget::onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self) {
  const Events& events = static_cast<GtkViewWidget*>(self)->events;
  const int scale = gtk_widget_get_scale_factor(widget);
  if (events.resized && allocation->width > 0 && allocation->height > 0) {
    events.resized(allocation->width * scale, allocation->height * scale);
  }
}

gboolean GtkViewWidget::onDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

gboolean GtkViewWidget::onTick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  return tickFromFrameClock(clock, static_cast<GtkViewWidget*>(self)->tick);
}

}  // namespace mirethjs
}  // namespace tarvo

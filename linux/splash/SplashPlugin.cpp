/*
 * Runs the life of the splash widget over the host's view. Showing it disables input, starts
 * watching for resizes and posts a delayed hide; hiding undoes all three. A resize posts a redraw
 * that swaps the widget alone. The two ids are 0 while nothing is pending, and a null imageView
 * means that no splash is shown, which is what the methods test to make repeated calls harmless.
 */
#include "linux/splash/SplashPlugin.h"

#include <gtk/gtk.h>

#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "linux/container/NotificationCenter.h"
#include "linux/splash/SplashPainter.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace splash {

using container::ContainerHost;
using container::MainQueue;
using container::NotificationCenter;

const char* const SplashPlugin::FACTORY_NAME = "SplashPlugin";

SplashPlugin::SplashPlugin() {}

SplashPlugin::~SplashPlugin() {
  // Both delayed calls and the observer capture this, so they must be gone before the object is.
  MainQueue::cancel(hideId);
  MainQueue::cancel(redrawId);
  stopObserving();
  removeImageView();
}

void SplashPlugin::pluginInitialize() {
  ContainerHost* host = getHost();
  if (!host) return;
  // Absence is reported as nullopt instead of an empty string, so that the default survives only
  // for a missing key.
  settings = SplashSettings::read([host](const std::string& key) -> std::optional<std::string> {
    if (!host->hasSetting(key)) return std::nullopt;
    return host->getSetting(key, std::string());
  });
  showSplash();
}

void SplashPlugin::dispose() {
  MainQueue::cancel(hideId);
  hideId = 0;
  MainQueue::cancel(redrawId);
  redrawId = 0;
  if (imageView) {
    hideSplash();
  } else {
    stopObserving();
  }
}

void SplashPlugin::showSplash() {
  ContainerHost* host = getHost();
  if (!host || imageView) return;
  host->setInteractionEnabled(false);
  addImageView();
  if (!observing) {
    NotificationCenter::getDefault().addObserver(NotificationCenter::VIEW_DID_RESIZE, this,
                                                 [this](const std::string&, void* object) {
                                                   // The notification centre is shared, so resizes of
                                                   // other objects are filtered out here.
                                                   if (object == getHost()) onResize();
                                                 });
    observing = true;
  }
  MainQueue::cancel(hideId);
  hideId = MainQueue::postDelayed(settings.delay, [this]() {
    // Cleared first, because the call is already running and hideSplash would otherwise cancel its
    // own id.
    hideId = 0;
    hideSplash();
  });
}

void SplashPlugin::hideSplash() {
  if (!imageView) return;
  MainQueue::cancel(hideId);
  hideId = 0;
  removeImageView();
  if (ContainerHost* host = getHost()) host->setInteractionEnabled(true);
  MainQueue::cancel(redrawId);
  redrawId = 0;
  stopObserving();
}

// Callers must have checked that there is a host and that imageView is null.
void SplashPlugin::addImageView() {
  ContainerHost* host = getHost();
  GtkWidget* overlay = host->getWidget();
  const int scale = gtk_widget_get_scale_factor(overlay);
  cairo_surface_t* splash = drawSplash(settings, host->getWidth(), host->getHeight(), scale);
  if (splash) {
    imageView = gtk_image_new_from_surface(splash);
    // The image widget holds its own reference to the surface.
    cairo_surface_destroy(splash);
  } else {
    // A size no bitmap can have: an empty widget stands in, so that the
    // splash still has its time and the view's input stays off until then.
    VREK_LOG_WARNING("The splash cannot be drawn at %dx%d; an empty image stands in", host->getWidth(),
                  host->getHeight());
    imageView = gtk_image_new();
  }
  // Turns the floating reference into one owned here, so the pointer stays valid even if the
  // overlay drops the widget. removeImageView releases it.
  g_object_ref_sink(imageView);
  gtk_widget_set_halign(imageView, GTK_ALIGN_FILL);
  gtk_widget_set_valign(imageView, GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(host->getOverlay(), imageView);
  // Above every other overlay child.
  gtk_overlay_reorder_overlay(host->getOverlay(), imageView, -1);
  gtk_widget_show(imageView);
}

void SplashPlugin::removeImageView() {
  if (!imageView) return;
  // Destroying takes the widget out of the overlay; the unref then gives up the reference taken in
  // addImageView.
  gtk_widget_destroy(imageView);
  g_object_unref(imageView);
  imageView = nullptr;
}

void SplashPlugin::onResize() {
  if (!imageView || redrawId != 0) return;
  // Not inside the host's size allocation: the overlay's children change
  // at the next turn.
  redrawId = MainQueue::postDelayed(0, [this]() {
    // Reset before the redraw, so that a later resize can schedule another.
    redrawId = 0;
    if (!imageView || !getHost()) return;
    // Goes around hideSplash on purpose: input stays off, and the observer and the pending hide
    // are kept.
    removeImageView();
    addImageView();
  });
}

void SplashPlugin::stopObserving() {
  if (!observing) return;
  NotificationCenter::getDefault().removeObserver(static_cast<const void*>(this));
  observing = false;
}

}  // namespace splash
}  // namespace tarvo

// The splash plug-in of the container host: covers the host's view with the
// splash (SplashPainter) from its initialisation until the configured delay
// has passed, while the engine's view takes no input.
//
// - pluginInitialize reads the four settings from the host (SplashSettings)
//   and shows the splash.
// - showSplash adds an image widget with the splash drawn for the host's
//   size and scale above everything in the host's overlay, switches the
//   engine view's input off, observes the host's size changes and schedules
//   hideSplash after the delay (a negative delay: at the next turn of the
//   main loop). Nothing while a splash is shown.
// - hideSplash removes the widget, switches input on again and stops
//   observing; it does nothing while no splash is shown.
// - While shown, each change of the host's size draws a new splash for the
//   new size (at the next turn of the main loop, once for a burst of
//   changes); the scheduled hide stays where it is.
// - dispose (and the destructor) drop what is scheduled and hide the
//   splash.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "linux/container/ContainerPlugin.h"
#include "linux/splash/SplashSettings.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace splash {

class SplashPlugin : public container::ContainerPlugin {
 public:
  // The factory name the container's configuration uses for this plug-in.
  static const char* const FACTORY_NAME;

  SplashPlugin();
  ~SplashPlugin() override;

  void pluginInitialize() override;
  void dispose() override;

  void showSplash();
  void hideSplash();

  const SplashSettings& getSettings() const { return settings; }
  // The widget showing the splash; null while none is shown.
  GtkWidget* getImageView() const { return imageView; }

 private:
  // Adds a widget with the splash for the host's current size.
  void addImageView();
  void removeImageView();
  void onResize();
  void stopObserving();

  SplashSettings settings;
  GtkWidget* imageView = nullptr;
  uint32_t hideId = 0;
  uint32_t redrawId = 0;
  bool observing = false;
};

}  // namespace splash
}  // namespace tarvo

// The container host: the app's window content, its engine and its
// plug-ins (what the host app's view controller is elsewhere).
//
// The host's widget (getWidget) is a GtkOverlay the application puts in its
// window; the engine's view is its main child and plug-ins cover it with
// overlay children (getOverlay). The host:
// - makes the engine named by the configuration (PluginRegistry) with the
//   host's size, registers it as the plug-in of that name and initialises
//   it; an empty engine name leaves the host without an engine and without
//   pages (a host for plug-ins alone);
// - start: makes and initialises the "onload" plug-ins in name order, then
//   loads the start page through the engine (when allowed);
// - tells the engine once its widget is mapped on screen (viewDidAppear);
// - posts VIEW_DID_RESIZE (NotificationCenter) at the next turn of the main
//   loop after its size changed, before the window's next frame however
//   long frames take (once for several changes in one turn);
// - makes the other plug-ins on first use (getPluginInstance), giving each
//   the host and the host's command delegate before pluginInitialize;
// - disposes every plug-in it made, in the reverse order, when it is
//   destroyed.
// The process's current host is the most recently made one still alive.
// The host hands itself to its engine's factory and to its plug-ins
// (setHost); only the page's bridge finds it as the current host.
// Main thread only; GTK must be initialised.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/container/CommandDelegate.h"
#include "linux/container/ContainerConfiguration.h"
#include "linux/container/ContainerPlugin.h"
#include "linux/container/WebViewEngine.h"

namespace tarvo {
namespace container {

class ContainerHost {
 public:
  // IllegalArgumentException for a size that is not positive or an engine
  // name no factory has; what the engine's factory throws.
  ContainerHost(const ContainerConfiguration& configuration, int32_t width, int32_t height);
  ~ContainerHost();

  ContainerHost(const ContainerHost&) = delete;
  ContainerHost& operator=(const ContainerHost&) = delete;

  // Process-wide registry: the current host, null when there is none. The
  // page's bridge reaches its host here: it is an extension of the runtime
  // inside the engine's view, made from that runtime's configuration, which
  // cannot be handed the host.
  static ContainerHost* getCurrent();

  // Makes the onload plug-ins and loads the start page. Once.
  void start();

  const ContainerConfiguration& getConfiguration() const { return configuration; }
  // A setting by name in any letter case.
  std::string getSetting(const std::string& name, const std::string& defaultValue) const {
    return configuration.getSetting(name, defaultValue);
  }
  bool hasSetting(const std::string& name) const { return configuration.hasSetting(name); }
  // The engine view's settings (the configuration's viewSettings; an
  // empty dictionary when it has none).
  SPDictionary getViewSettings() const;

  GtkWidget* getWidget() const { return overlay; }
  GtkOverlay* getOverlay() const { return GTK_OVERLAY(overlay); }
  // The host's size in pixels: the size it was made with until GTK gives
  // it another.
  int32_t getWidth() const;
  int32_t getHeight() const;

  // Whether the engine's view takes input.
  void setInteractionEnabled(bool enabled);
  bool isInteractionEnabled() const { return interactionEnabled; }

  const SPWebViewEngine& getEngine() const { return engine; }
  const SPCommandDelegate& getCommandDelegate() const { return commandDelegate; }

  // The plug-in of that name, made and initialised on first use; null when
  // the configuration has no such plug-in or its factory is unknown or
  // fails (logged).
  SPContainerPlugin getPluginInstance(const std::string& pluginName);
  // The plug-in when it has been made already; null otherwise.
  SPContainerPlugin findPluginInstance(const std::string& pluginName) const;

  // Tells the engine that the view has appeared (also done when the widget
  // is mapped). Once.
  void viewDidAppear();

 private:
  static void onMap(GtkWidget* widget, gpointer self);
  static void onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean onResized(gpointer self);
  void initializePlugin(const std::string& pluginName, const SPContainerPlugin& plugin);

  ContainerConfiguration configuration;
  int32_t width;
  int32_t height;
  GtkWidget* overlay = nullptr;
  SPWebViewEngine engine;
  SPCommandDelegate commandDelegate;
  std::map<std::string, SPContainerPlugin> plugins;
  // The plug-ins in the order they were made, for dispose.
  std::vector<SPContainerPlugin> madeOrder;
  bool started = false;
  bool appeared = false;
  bool interactionEnabled = true;
  guint resizeSource = 0;
  ContainerHost* previousCurrent = nullptr;
};

}  // namespace container
}  // namespace tarvo

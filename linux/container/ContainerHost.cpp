#include "linux/container/ContainerHost.h"

#include <glib.h>

#include <algorithm>

#include "linux/container/MainQueue.h"
#include "linux/container/NotificationCenter.h"
#include "linux/container/PluginRegistry.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace container {

namespace {

// Process-wide registry of the current host (getCurrent): the newest live
// one. Each host keeps the one it hid and hands it back when it ends. Main
// thread only.
ContainerHost* currentHost = nullptr;

// The host's own command delegate. The page's callbacks live in the bridge,
// which gives the plug-ins it calls a delegate of its own; a result sent
// here has no page function waiting for it and is logged and dropped.
// Script goes to the engine. The host pointer is cleared when the host
// ends; posted work checks it on the main thread.
class HostCommandDelegate : public CommandDelegate {
 public:
  explicit HostCommandDelegate(ContainerHost* host) : host(std::make_shared<ContainerHost*>(host)) {}

  void detach() { *host = nullptr; }

  void sendPluginResult(const PluginResult& result, const std::string& callbackId) override {
    VREK_LOG_DEBUG("No page callback waits for the result (status %d) of callback id '%s'; it is dropped",
                   static_cast<int>(result.getStatus()), callbackId.c_str());
  }

  void evalJs(const std::string& script) override {
    const std::shared_ptr<ContainerHost*> target = host;
    MainQueue::post([target, script]() {
      ContainerHost* host = *target;
      if (!host || !host->getEngine()) return;
      host->getEngine()->evaluateJavaScript(script, WebViewEngine::EvaluationHandler());
    });
  }

  SPContainerPlugin getCommandInstance(const std::string& pluginName) override {
    return *host ? (*host)->getPluginInstance(pluginName) : SPContainerPlugin();
  }

  std::string pathForResource(const std::string& name) override {
    if (!*host || name.empty() || g_path_is_absolute(name.c_str())) return std::string();
    const std::string folder = (*host)->getConfiguration().getBundleFolder();
    gchar* root = g_canonicalize_filename(folder.c_str(), nullptr);
    gchar* joined = g_canonicalize_filename(name.c_str(), root);
    const std::string rootText = root;
    const std::string path = joined;
    g_free(joined);
    g_free(root);
    // Only paths inside the bundle folder, compared by whole components.
    const std::string prefix = rootText == "/" ? rootText : rootText + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::string();
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return std::string();
    return path;
  }

 private:
  std::shared_ptr<ContainerHost*> host;
};

}  // namespace

ContainerHost::ContainerHost(const ContainerConfiguration& configuration, int32_t width, int32_t height)
    : configuration(configuration), width(width), height(height) {
  if (width <= 0 || height <= 0) {
    VREK_THROW(IllegalArgumentException, "The container's size must be positive.");
  }
  PluginRegistry::EngineFactory engineFactory;
  if (!configuration.getEngineName().empty()) {
    engineFactory = PluginRegistry::findEngine(configuration.getEngineName());
    if (!engineFactory) {
      VREK_THROW(IllegalArgumentException, "No engine is named '" + configuration.getEngineName() + "'.");
    }
  }
  commandDelegate = std::make_shared<HostCommandDelegate>(this);
  overlay = gtk_overlay_new();
  g_object_ref_sink(overlay);
  gtk_widget_set_size_request(overlay, width, height);
  g_signal_connect(overlay, "map", G_CALLBACK(onMap), this);
  g_signal_connect(overlay, "size-allocate", G_CALLBACK(onSizeAllocate), this);
  previousCurrent = currentHost;
  currentHost = this;
  try {
    if (engineFactory) {
      engine = engineFactory(*this, width, height);
      if (!engine) VREK_THROW(IllegalStateException, "The engine '" + configuration.getEngineName() + "' was not made.");
      if (GtkWidget* view = engine->getEngineWebView()) {
        gtk_widget_set_hexpand(view, TRUE);
        gtk_widget_set_vexpand(view, TRUE);
        gtk_container_add(GTK_CONTAINER(overlay), view);
      }
      initializePlugin(configuration.getEngineName(), engine);
    }
  } catch (...) {
    currentHost = previousCurrent;
    static_cast<HostCommandDelegate*>(commandDelegate.get())->detach();
    g_signal_handlers_disconnect_by_data(overlay, this);
    g_object_unref(overlay);
    throw;
  }
}

ContainerHost::~ContainerHost() {
  g_signal_handlers_disconnect_by_data(overlay, this);
  if (resizeSource != 0) g_source_remove(resizeSource);
  for (auto plugin = madeOrder.rbegin(); plugin != madeOrder.rend(); ++plugin) {
    try {
      (*plugin)->dispose();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The plug-in '%s' failed to end: %s", (*plugin)->getPluginName().c_str(), e.what());
    }
    (*plugin)->setHost(nullptr);
  }
  static_cast<HostCommandDelegate*>(commandDelegate.get())->detach();
  plugins.clear();
  madeOrder.clear();
  engine.reset();
  if (currentHost == this) currentHost = previousCurrent;
  gtk_widget_destroy(overlay);
  g_object_unref(overlay);
}

ContainerHost* ContainerHost::getCurrent() { return currentHost; }

void ContainerHost::start() {
  if (started) return;
  started = true;
  for (const auto& entry : configuration.getPlugins()) {
    if (entry.second.onload) getPluginInstance(entry.first);
  }
  const std::string url = configuration.getStartURL();
  if (!engine || url.empty()) return;
  const SPURLRequest request = std::make_shared<URLRequest>(url);
  if (!engine->canLoadRequest(request)) {
    VREK_LOG_ERROR("The start page '%s' is not of an allowed origin; it is not loaded", url.c_str());
    return;
  }
  engine->loadRequest(request);
}

SPDictionary ContainerHost::getViewSettings() const {
  return configuration.getViewSettings() ? configuration.getViewSettings() : Dictionary::New();
}

int32_t ContainerHost::getWidth() const { return width; }

int32_t ContainerHost::getHeight() const { return height; }

void ContainerHost::setInteractionEnabled(bool enabled) {
  interactionEnabled = enabled;
  if (engine && engine->getEngineWebView()) gtk_widget_set_sensitive(engine->getEngineWebView(), enabled);
}

SPContainerPlugin ContainerHost::findPluginInstance(const std::string& pluginName) const {
  const auto found = plugins.find(pluginName);
  return found == plugins.end() ? SPContainerPlugin() : found->second;
}

SPContainerPlugin ContainerHost::getPluginInstance(const std::string& pluginName) {
  if (SPContainerPlugin plugin = findPluginInstance(pluginName)) return plugin;
  const auto entry = configuration.getPlugins().find(pluginName);
  if (entry == configuration.getPlugins().end()) return SPContainerPlugin();
  const PluginRegistry::PluginFactory factory = PluginRegistry::findPlugin(entry->second.factory);
  if (!factory) {
    VREK_LOG_ERROR("The plug-in '%s' names the factory '%s', which is not known", pluginName.c_str(),
                   entry->second.factory.c_str());
    return SPContainerPlugin();
  }
  SPContainerPlugin plugin;
  try {
    plugin = factory();
    if (plugin) initializePlugin(pluginName, plugin);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The plug-in '%s' could not be made: %s", pluginName.c_str(), e.what());
    return SPContainerPlugin();
  }
  return plugin;
}

void ContainerHost::initializePlugin(const std::string& pluginName, const SPContainerPlugin& plugin) {
  plugin->setPluginName(pluginName);
  plugin->setHost(this);
  plugin->setCommandDelegate(commandDelegate);
  plugins[pluginName] = plugin;
  madeOrder.push_back(plugin);
  try {
    plugin->pluginInitialize();
  } catch (...) {
    plugins.erase(pluginName);
    madeOrder.pop_back();
    plugin->setHost(nullptr);
    throw;
  }
}

void ContainerHost::viewDidAppear() {
  if (appeared) return;
  appeared = true;
  if (engine) engine->viewDidAppear();
}

void ContainerHost::onMap(GtkWidget*, gpointer self) {
  static_cast<ContainerHost*>(self)->viewDidAppear();
}

void ContainerHost::onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  ContainerHost* host = static_cast<ContainerHost*>(self);
  if (allocation->width == host->width && allocation->height == host->height) return;
  host->width = allocation->width;
  host->height = allocation->height;
  // Observers may change widgets, which GTK does not allow while it lays
  // them out: they hear it at the next turn, once for a run of changes.
  // GTK lays widgets out inside the frame clock's paint, so that turn comes
  // once the frame is done; the notification runs before the frame clock's
  // next paint, whose layout takes what the observers changed. At the
  // default idle priority it waited for a turn with no paint due, which
  // never comes while frames take longer than a display refresh (a loaded
  // machine, a sanitizer build), and observers such as the splash kept
  // what they had made for the old size.
  if (host->resizeSource == 0) {
    host->resizeSource = g_idle_add_full(GDK_PRIORITY_REDRAW - 1, &ContainerHost::onResized, host, nullptr);
  }
}

gboolean ContainerHost::onResized(gpointer self) {
  ContainerHost* host = static_cast<ContainerHost*>(self);
  host->resizeSource = 0;
  NotificationCenter::getDefault().post(NotificationCenter::VIEW_DID_RESIZE, host);
  return G_SOURCE_REMOVE;
}

}  // namespace container
}  // namespace tarvo

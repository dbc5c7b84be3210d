// The common base of the JavaScript runtimes: the load listeners, the
// current location that reload repeats, and the navigation policy. Main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/js/JavaScriptService.h"

namespace tarvo {
namespace js {

class AbstractJavaScriptService : public Object, public JavaScriptService {
 public:
  // Hands the runtime's own application extension (made by
  // createApplicationJSExtension) to addExtension; the runtime calls it once,
  // before it publishes its extensions.
  virtual void registerApplicationExtension();
  // The application extension of this runtime, published as `ext.VREK_APP`.
  virtual SPJavaScriptExtension createApplicationJSExtension() = 0;

  // loadFromPath with the current storage type and path.
  void reload() override;
  void addServiceListener(const SPJavaScriptServiceListener& listener) override;
  void removeServiceListener(const SPJavaScriptServiceListener& listener) override;

  // Kept for the runtime's page, which asks it (PageRuntime::allowsNavigation).
  void setNavigationPolicy(const NavigationPolicy& policy) override { navigationPolicy = policy; }
  const NavigationPolicy& getNavigationPolicy() const { return navigationPolicy; }
  // Kept for the web views made for the runtime's pages (its application
  // extension's web dialogs ask it).
  void setWebViewHost(const std::shared_ptr<gui::WebViewHost>& host) override { webViewHost = host; }
  std::shared_ptr<gui::WebViewHost> getWebViewHost() override { return webViewHost; }

 protected:
  // Each tells every listener of a copy of the list.
  void notifyLoadFinished();
  void notifyLoadFailed(const SPError& error);

  std::vector<SPJavaScriptServiceListener> serviceListeners;
  std::string currentPath;
  io::FileSystem::StorageType currentStorageType = io::FileSystem::APP_STORAGE;
  NavigationPolicy navigationPolicy;
  std::shared_ptr<gui::WebViewHost> webViewHost;
};

}  // namespace js
}  // namespace tarvo

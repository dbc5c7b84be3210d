// The interface of the JavaScript runtimes, and of those who hear of their
// page loads.
//
// The launcher, the extensions and the embedding classes talk to whichever
// runtime is active through this interface only. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tarvo/Class.h"
#include "tarvo/Error.h"
#include "tarvo/Geometry.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/page/JavaScriptExtension.h"

namespace tarvo {
namespace gui {
class WebViewHost;
}  // namespace gui

namespace js {

class JavaScriptServiceListener {
 public:
  virtual ~JavaScriptServiceListener() {}
  virtual void onLoadFinished(const SPJavaScriptService& service) = 0;
  virtual void onLoadFailed(const SPJavaScriptService& service, const SPError& error) = 0;
};

typedef std::shared_ptr<JavaScriptServiceListener> SPJavaScriptServiceListener;

// Whether a page may navigate itself to url: the absolute address or file
// URL its target resolves to, or the target exactly as the page gave it
// when that names a scheme that is no address (a "javascript:" URL, a
// malformed address). Asked on the main thread, before anything is loaded.
typedef std::function<bool(const std::string& url)> NavigationPolicy;

class JavaScriptService {
 public:
  // Registered as the non-instantiable class "tarvo::js::JavaScriptService":
  // other services find the running runtimes by its instance test.
  static SPClass classObject;

  // The result text and a null error, or an empty text and the error.
  typedef std::function<void(const std::string& result, const SPError& error)> EvaluationCallback;

  virtual ~JavaScriptService() {}
  // Runs a script in the page; errors are reported, not thrown.
  virtual void evaluateJavaScript(const std::string& script) = 0;
  virtual std::string evaluateJavaScriptAndGetResult(const std::string& script) = 0;
  // The callback, when not empty, receives the result later on the main
  // thread, never inside this call.
  virtual void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) = 0;
  virtual void loadFromPath(const std::string& path) = 0;
  virtual void loadFromPath(io::FileSystem::StorageType storageType, const std::string& path) = 0;
  virtual void reload() = 0;
  // Drops the running page.
  virtual void reset() = 0;
  virtual void show() = 0;
  virtual void showInRect(const Rect& rectangle) = 0;
  virtual void hide() = 0;
  // Publishes extension to the pages as `ext.<its name>`; an extension is
  // held once, in the order of addition.
  virtual void addExtension(const SPJavaScriptExtension& extension) = 0;
  virtual void setBasePath(io::FileSystem::StorageType storageType, const std::string& path) = 0;
  // Null is refused (IllegalArgumentException); no duplicates.
  virtual void addServiceListener(const SPJavaScriptServiceListener& listener) = 0;
  virtual void removeServiceListener(const SPJavaScriptServiceListener& listener) = 0;
  // Whether the page lets the application finish now.
  virtual bool shouldAppFinish() = 0;
  virtual std::string getURL() = 0;
  virtual void setWebGLEnabled(bool enabled) = 0;
  virtual bool isWebGLEnabled() = 0;
  virtual void setRemoteDebuggingEnabled(bool enabled, int32_t port) = 0;
  // True for a runtime that runs pages in the platform's web view.
  virtual bool isWebViewRuntime() = 0;
  // The policy that decides where the page may go by itself (location.href,
  // window.open, the application extension's loads); empty, as at first,
  // lets it go wherever the runtime's own rules let it. Loads the host asks
  // for do not ask it. A runtime whose pages never navigate themselves
  // through it ignores the policy.
  virtual void setNavigationPolicy(const NavigationPolicy&) {}
  // The host (window or embedding view) the runtime's pages belong to: the
  // web views made for them (the web-view runtime's own, the pages' web
  // dialogs) show there. Null, as at first: the platform's default place.
  // A runtime that makes no web views keeps nothing.
  virtual void setWebViewHost(const std::shared_ptr<gui::WebViewHost>&) {}
  virtual std::shared_ptr<gui::WebViewHost> getWebViewHost() { return std::shared_ptr<gui::WebViewHost>(); }
  // Stops the page where it stands (its frames, timers, audio and
  // extensions) until resume; neither counts, and neither runs page script.
  virtual void pause() = 0;
  virtual void resume() = 0;
};

}  // namespace js
}  // namespace tarvo

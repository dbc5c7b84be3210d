// The container's web-view engine: what shows the app's pages. An engine is
// also a plug-in (it hears pluginInitialize and dispose).
//
// Requests and navigations follow the host's allowed origins
// (ContainerConfiguration): canLoadRequest and shouldAllowRequestForURL
// answer no for anything else, null included. loadHTMLString and
// evaluateJavaScript report what really happened: the completion receives
// the script's result, or an error when there is none to give.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/container/ContainerPlugin.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Error.h"

namespace tarvo {
namespace container {

// A request to load a page.
struct URLRequest {
  explicit URLRequest(const std::string& url) : url(url) {}
  std::string url;
};
typedef std::shared_ptr<const URLRequest> SPURLRequest;

class WebViewEngine : public ContainerPlugin {
 public:
  // The result's text and a null error, or an empty text and the error.
  typedef std::function<void(const std::string& result, const SPError& error)> EvaluationHandler;

  // Loads the request (when allowed); nothing for null.
  virtual void loadRequest(const SPURLRequest& request) = 0;
  // Shows the HTML text; an Error when the engine cannot, null on success.
  virtual SPError loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
  // Runs the script in the page; the handler (optional) runs later on the
  // main thread, never inside the call.
  virtual void evaluateJavaScript(const std::string& script, const EvaluationHandler& handler) = 0;
  // The address of the page shown; empty when none is known.
  virtual std::string getURL() = 0;
  virtual bool canLoadRequest(const SPURLRequest& request) = 0;
  virtual bool shouldAllowRequestForURL(const std::string& url) = 0;
  virtual void updateWithInfo(const SPDictionary& info) = 0;
  // The engine's widget (owned by the engine).
  virtual GtkWidget* getEngineWebView() = 0;
  // The host's view has appeared on screen.
  virtual void viewDidAppear() {}
};

typedef std::shared_ptr<WebViewEngine> SPWebViewEngine;

}  // namespace container
}  // namespace tarvo

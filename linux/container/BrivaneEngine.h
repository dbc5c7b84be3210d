// The engine plug-in: the container shows its pages in the accelerated
// runtime of the embeddable view instead of a web view. Registered as the
// engine "BrivaneEngine" (PluginRegistry); a configuration selects it with
// "engine": "BrivaneEngine".
//
// - Made with the host's size; its view's application keeps its files under
//   the bundle folder of the current host and its data under the setting
//   "ApplicationId" ("container" without one). The first engine of the
//   process starts the framework once its widget is realised.
// - pluginInitialize gives the view a delegate that posts the page
//   notifications (TarvoDefaultMirethJSViewDelegate) and the host's view
//   settings; dispose stops the page.
// - loadRequest loads requests of the host's allowed origins only (others
//   are logged and dropped). The page's own navigation in the view
//   (location.href, window.open, ext.VREK_APP's loadPath and
//   loadInTheWebView) follows the same check, shouldAllowRequestForURL:
//   a refused target is not loaded, a warning is logged and the page runs
//   on. With loading on appearance enabled
//   (enableLoadOnDidAppear, process-wide, never switched off), a request
//   made before the view appeared waits for viewDidAppear, a later one
//   replacing it; only the last loads, once.
// - setViewDelegate: an app's own view delegate (not owned) hears every
//   load, failure, exit and reload question of the view in place of the
//   default delegate, which then posts nothing; null returns to the default.
// - evaluateJavaScript hands its handler the script's result or an error,
//   later on the main thread; loadHTMLString answers an error (the
//   accelerated runtime shows pages from files and addresses only).
// - getURL: the address the engine last loaded (empty before).
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "linux/container/TarvoDefaultMirethJSViewDelegate.h"
#include "linux/container/WebViewEngine.h"
#include "linux/embed/MirethJSView.h"

namespace tarvo {
namespace container {

class ContainerHost;

class BrivaneEngine : public WebViewEngine {
 public:
  static constexpr const char* ENGINE_NAME = "BrivaneEngine";

  // The engine of host (its bundle folder and application id), with a view
  // of width x height pixels.
  BrivaneEngine(const ContainerHost& host, int32_t width, int32_t height);
  ~BrivaneEngine() override;

  void pluginInitialize() override;
  void dispose() override;

  void loadRequest(const SPURLRequest& request) override;
  SPError loadHTMLString(const std::string& html, const std::string& baseURL) override;
  void evaluateJavaScript(const std::string& script, const EvaluationHandler& handler) override;
  std::string getURL() override { return url; }
  bool canLoadRequest(const SPURLRequest& request) override;
  bool shouldAllowRequestForURL(const std::string& url) override;
  void updateWithInfo(const SPDictionary& info) override;
  GtkWidget* getEngineWebView() override;
  void viewDidAppear() override;

  // Requests wait for viewDidAppear from now on (process-wide).
  static void enableLoadOnDidAppear();
  static bool isLoadOnDidAppearEnabled();
  void setViewDelegate(mirethjs::MirethJSViewDelegate* delegate);
  // The key of the page's ciphered resources.
  void setDecipher(const std::string& key);

  mirethjs::MirethJSView* getView() const { return engineWebView.get(); }
  // The request waiting for viewDidAppear; null when none waits.
  const SPURLRequest& getDidAppearRequest() const { return didAppearRequest; }

 private:
  void load(const SPURLRequest& request);

  // Shared with the view's navigation policy, which asks the engine
  // while it lives.
  std::shared_ptr<BrivaneEngine*> self = std::make_shared<BrivaneEngine*>(this);
  std::unique_ptr<mirethjs::MirethJSView> engineWebView;
  std::unique_ptr<TarvoDefaultMirethJSViewDelegate> defaultDelegate;
  mirethjs::MirethJSViewDelegate* appDelegate = nullptr;
  SPURLRequest didAppearRequest;
  bool didAppearReceived = false;
  std::string url;
};

}  // namespace container
}  // namespace tarvo

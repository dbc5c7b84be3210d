#include "linux/container/BrivaneEngine.h"

#include "linux/container/AcceleratedViewFunctions.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/PluginRegistry.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace container {

namespace {

// Process-wide setting: the host turns it on (enableLoadOnDidAppear) before
// it makes engines, and every engine made afterwards follows it. Main
// thread only.
bool loadOnDidAppear = false;

// Registers the engine under its name when the library is loaded.
const bool registered = [] {
  PluginRegistry::registerEngine(BrivaneEngine::ENGINE_NAME,
                                 [](const ContainerHost& host, int32_t width, int32_t height) {
                                   return std::make_shared<BrivaneEngine>(host, width, height);
                                 });
  return true;
}();

}  // namespace

BrivaneEngine::BrivaneEngine(const ContainerHost& host, int32_t width, int32_t height) {
  const std::string bundle = host.getConfiguration().getBundleFolder();
  const std::string applicationId = host.getSetting("ApplicationId", "container");
  engineWebView = createAcceleratedView(width, height, bundle, applicationId);
  // The page's own navigation follows the same allow list as the requests.
  // The runtime may keep the policy past the engine: once the engine has
  // gone it refuses everything.
  const std::weak_ptr<BrivaneEngine*> engine = self;
  engineWebView->setNavigationPolicy([engine](const std::string& target) {
    const std::shared_ptr<BrivaneEngine*> alive = engine.lock();
    return alive && (*alive)->shouldAllowRequestForURL(target);
  });
}

BrivaneEngine::~BrivaneEngine() {
  self.reset();
  if (engineWebView) engineWebView->setDelegate(nullptr);
}

void BrivaneEngine::pluginInitialize() {
  defaultDelegate.reset(new TarvoDefaultMirethJSViewDelegate(engineWebView.get()));
  mirethjs::MirethJSViewDelegate* delegate = appDelegate ? appDelegate : defaultDelegate.get();
  if (getHost()) attachAcceleratedView(engineWebView.get(), delegate, *getHost());
}

void BrivaneEngine::setViewDelegate(mirethjs::MirethJSViewDelegate* delegate) {
  appDelegate = delegate;
  // Before pluginInitialize the view has no delegate yet; it gets one there.
  if (defaultDelegate) engineWebView->setDelegate(appDelegate ? appDelegate : defaultDelegate.get());
}

void BrivaneEngine::dispose() { stopAcceleratedView(engineWebView.get()); }

void BrivaneEngine::loadRequest(const SPURLRequest& request) {
  if (!request) return;
  if (!canLoadRequest(request)) {
    VREK_LOG_ERROR("'%s' is not of an allowed origin; it is not loaded", request->url.c_str());
    return;
  }
  if (loadOnDidAppear && !didAppearReceived) {
    didAppearRequest = request;
    return;
  }
  load(request);
}

void BrivaneEngine::load(const SPURLRequest& request) {
  url = request->url;
  loadAcceleratedViewURL(engineWebView.get(), request);
}

void BrivaneEngine::viewDidAppear() {
  if (didAppearRequest) {
    const SPURLRequest request = didAppearRequest;
    didAppearRequest.reset();
    load(request);
  }
  didAppearReceived = true;
}

void BrivaneEngine::enableLoadOnDidAppear() { loadOnDidAppear = true; }

bool BrivaneEngine::isLoadOnDidAppearEnabled() { return loadOnDidAppear; }

void BrivaneEngine::setDecipher(const std::string& key) { engineWebView->setDecipher(key); }

SPError BrivaneEngine::loadHTMLString(const std::string&, const std::string&) {
  return Error::New("The accelerated view shows pages from files and addresses only; it cannot show HTML text.");
}

void BrivaneEngine::evaluateJavaScript(const std::string& script, const EvaluationHandler& handler) {
  evaluateInAcceleratedView(engineWebView.get(), script, handler);
}

bool BrivaneEngine::canLoadRequest(const SPURLRequest& request) {
  return request && shouldAllowRequestForURL(request->url);
}

bool BrivaneEngine::shouldAllowRequestForURL(const std::string& address) {
  return getHost() ? getHost()->getConfiguration().isAllowedURL(address)
                   : ContainerConfiguration().isAllowedURL(address);
}

void BrivaneEngine::updateWithInfo(const SPDictionary&) {}

GtkWidget* BrivaneEngine::getEngineWebView() { return engineWebView->getWidget(); }

}  // namespace container
}  // namespace tarvo

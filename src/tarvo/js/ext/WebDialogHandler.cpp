/*
 * Drives a web view from its making, through loading and scripting, to its end. init creates the
 * view, and show has no effect without one; show starts a load, and onPageFinished or onPageFailed
 * hears how it went. The flags closed and loaded steer the rest: scripts queue until loaded is
 * set, and once closed is set, close, dismiss, eval and the page events return at once. close,
 * dismiss and a failed load all meet in finish, which leaves the end of the view to
 * endWebViewLater.
 */
#include "tarvo/js/ext/WebDialogHandler.h"

#include <exception>

#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/gui/AbstractWebView.h"
#include "tarvo/js/ext/ApplicationJSExtension.h"
#include "tarvo/net/URL.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {

const char* const WebDialogHandler::PAGE_OBJECT = "MirethJS.WebDialog";

WebDialogHandler::WebDialogHandler(int32_t id, const std::weak_ptr<ApplicationJSExtension>& owner)
    : id(id), owner(owner) {}

// A handler being destroyed can no longer hand out a shared pointer to itself, which finish and
// endWebViewLater need, so the view is ended directly. After a close whose later turn has run,
// webView is null and nothing is left to do.
WebDialogHandler::~WebDialogHandler() {
  if (!webView) return;
  if (!closed) webView->hide();
  endWebView();
}

bool WebDialogHandler::init(const gui::SPWebViewHost& host) {
  webView = gui::WebView::New();
  if (!webView) return false;
  webView->setHost(host);
  webView->addWebViewListener(getSPThis<gui::WebViewListener>());
  auto options = std::make_shared<gui::WebView::VisualOptions>();
  options->onTop = true;
  webView->setVisualOptions(options);
  // The page's close() reaches the handler while it lives; a call from a
  // page of a dialog already closed does nothing.
  const std::weak_ptr<WebDialogHandler> self = getSPThis<WebDialogHandler>();
  const gui::SPJSObjectBindingMethod closeMethod = std::make_shared<gui::WebView::JSObjectBindingMethod>(
      "close",
      [self](const std::string&, const SPData&, SPError&) {
        if (std::shared_ptr<WebDialogHandler> handler = self.lock()) handler->close();
        return SPString();
      },
      true);
  webView->registerJSObjectBinding(PAGE_OBJECT, {closeMethod}, std::string());
  return true;
}

void WebDialogHandler::show(io::FileSystem::StorageType storageType, const std::string& path) {
  if (!webView) return;
  closed = false;
  loaded = false;
  webView->setFullScreenFrame();
  webView->show();
  if (net::isValidURL(path)) {
    // Only the dialog's own origin gets the page object (and may be
    // navigated to).
    const std::string origin = gui::AbstractWebView::originOf(path);
    // The origins are set before the load starts, so they already hold for the first page. An
    // address that yields no origin is limited to local files.
    webView->setAllowedOrigins({origin.empty() ? std::string("file:") : origin});
    requestedURL = path;
    webView->loadURL(path);
  } else {
    webView->setAllowedOrigins({"file:"});
    const framework::SPApplication application = framework::Application::getInstance();
    requestedURL = application && application->getFileSystem()
                       ? "file://" + application->getFileSystem()->getAbsolutePath(storageType, path)
                       : std::string();
    webView->loadURL(path, storageType);
  }
}

void WebDialogHandler::close() {
  if (closed) return;
  finish(true, {});
}

void WebDialogHandler::dismiss() {
  if (closed) return;
  finish(false, {});
}

void WebDialogHandler::eval(const std::string& script) {
  if (closed) return;
  if (loaded && webView) {
    webView->evaluateJavaScript(script);
  } else {
    pendingScripts.push_back(script);
  }
}

std::string WebDialogHandler::getShownURL() const {
  // Once the web view has been ended, this falls back to the address that show was given.
  if (loaded && webView) return webView->getURL();
  return requestedURL;
}

void WebDialogHandler::onPageFinished(const gui::SPWebView& view) {
  if (closed || view != webView) return;
  loaded = true;
  webView->setFullScreenFrame();
  webView->show();
  // Each waiting script runs once: a later page of the dialog does not run
  // them again. A page of another site than the owner's (a redirect, a
  // link) gets none of them.
  std::vector<std::string> scripts;
  // The queue is emptied before the check below, so refused scripts are gone and do not wait for a
  // later page.
  scripts.swap(pendingScripts);
  if (scripts.empty()) return;
  const std::shared_ptr<ApplicationJSExtension> extension = owner.lock();
  // Stays false when the owner has gone or the check throws, so the scripts run only on a clear
  // yes.
  bool allowed = false;
  try {
    allowed = extension && extension->mayScriptDialogPage(webView->getURL());
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "The web dialog's page could not be checked: %s", e.what());
  }
  if (!allowed) {
    VREK_LOG_ERROR_TAG("JS", "The web dialog shows a page of another site (%s): its waiting scripts were dropped",
                       gui::AbstractWebView::originOf(webView->getURL()).c_str());
    return;
  }
  for (const std::string& script : scripts) webView->evaluateJavaScript(script);
}

void WebDialogHandler::onPageFailed(const gui::SPWebView& view, const SPError& error) {
  if (closed || view != webView) return;
  // Both arms are cast to Object because the conditional needs one common type. The callback thus
  // gets exactly one argument, even when the view reports no error object.
  finish(true, {error ? std::static_pointer_cast<Object>(error) : std::static_pointer_cast<Object>(
                                                                      Error::New("The page could not be loaded"))});
}

void WebDialogHandler::finish(bool tell, const std::vector<SPObject>& arguments) {
  // Kept until the end of this call, which may drop the owner's hold.
  const std::shared_ptr<WebDialogHandler> keep = getSPThis<WebDialogHandler>();
  // Set before anything else, so that a close or dismiss made from within the calls below stops at
  // its guard and the callback is not called a second time.
  closed = true;
  pendingScripts.clear();
  if (webView) webView->hide();
  const SPFunction callback = closeCallback;
  closeCallback.reset();
  if (tell && callback) {
    try {
      callback->invokeAsync(arguments, FunctionCallback());
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "The web dialog's close callback could not be called: %s", e.what());
    }
  }
  if (std::shared_ptr<ApplicationJSExtension> extension = owner.lock()) extension->forgetWebDialog(id, this);
  endWebViewLater();
}

void WebDialogHandler::endWebViewLater() {
  const framework::SPApplication application = framework::Application::getInstance();
  const util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
  if (!scheduler) {
    endWebView();
    return;
  }
  // The task holds the handler strongly: the owner may have dropped it by then, and its destructor
  // would otherwise end the view too early.
  const std::shared_ptr<WebDialogHandler> self = getSPThis<WebDialogHandler>();
  scheduler->scheduleFunctionCallAfterDelay([self]() { self->endWebView(); }, 0);
}

void WebDialogHandler::endWebView() {
  if (!webView) return;
  // The member is cleared before the view is ended, so a nested or repeated call finds null and
  // returns. The local pointer keeps the view alive for the two calls below.
  const gui::SPWebView view = webView;
  webView.reset();
  view->unregisterJSObjectBinding(PAGE_OBJECT);
  view->end();
}

}  // namespace js
}  // namespace tarvo

/*
 * Runs a page in the platform web view and passes the JavaScript service calls on to it. The order
 * is init, which makes the web view, then dependenciesSolved, which registers for application
 * events and publishes the extensions, and last end, which unbinds the extensions and drops the
 * web view. A load records the path, settles the base path if none is set and hands one location
 * to the web view, whose page events come back through the listener methods. The exit question is
 * answered later, through callbacks that hold the service only weakly.
 */
#include "com/merovand/service/js/JavaScriptServiceWebView.h"

#include <algorithm>

#include "tarvo/Array.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/ext/ApplicationJSExtensionWebView.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/WebUtils.h"
#include "tarvo/util/MessageBox.h"
#include "tarvo/util/StringUtils.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

using tarvo::IllegalArgumentException;
using tarvo::IllegalStateException;
using tarvo::SPObject;
using tarvo::framework::Application;
using tarvo::io::FileSystem;

tarvo::SPClass JavaScriptServiceWebView::classObject =
    tarvo::InstantiableClassT<JavaScriptServiceWebView>::getInstance(
        "com::merovand::service::js::JavaScriptServiceWebView");

namespace {

// A program that can run this runtime beside the accelerated one has the
// platform's browser engine set up before the accelerated runtime makes
// its first context: the two share the JavaScript engine.
[[maybe_unused]] const bool preparedBeforeTheEngine =
    (tarvo::js::PageHost::beforeFirstGlobalContext([] { tarvo::gui::WebView::preparePlatform(); }), true);

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name of a page: at least one character, then ".htm" or ".html".
bool isPageName(const std::string& name) {
  // The size tests refuse a bare extension: ".html" has exactly 5 characters and ".htm" exactly 4,
  // so neither counts as a page.
  return (endsWith(name, ".html") && name.size() > 5) || (endsWith(name, ".htm") && name.size() > 4);
}

}  // namespace

JavaScriptServiceWebView::JavaScriptServiceWebView() {}

JavaScriptServiceWebView::~JavaScriptServiceWebView() {}

tarvo::SPClass JavaScriptServiceWebView::getClass() const { return classObject; }

std::string JavaScriptServiceWebView::getVersion() { return "MirethJS JavaScriptCore runtime 1"; }

void JavaScriptServiceWebView::set(const std::string& name, const SPObject& value) {
  if (name == "debugService") {
    // The cast result is stored before the check, so a value of the wrong type has already cleared
    // the old service when the exception is raised. Null clears it without an exception.
    debugService = std::dynamic_pointer_cast<tarvo::debug::DebugService>(value);
    if (value && !debugService) {
      VREK_THROW(IllegalArgumentException,
                 "The given value for the '" + name + "' attribute does not inherit from DebugService.");
    }
  } else if (name == "bridgeJavaScriptService") {
    bridgeJavaScriptService = std::dynamic_pointer_cast<tarvo::js::JavaScriptService>(value);
  } else if (name == "extension") {
    const auto extension = std::dynamic_pointer_cast<tarvo::js::JavaScriptExtension>(value);
    if (!extension) {
      VREK_LOG_WARNING_TAG("JS", "The given value for the 'extension' attribute is not a JavaScript extension");
      return;
    }
    pendingExtensions.push_back(extension);
  } else if (name == "acceleratedWebview") {
    // The flag reaches only an existing web view and is not remembered; before init the context
    // key of the same name decides.
    const auto flag = std::dynamic_pointer_cast<tarvo::Boolean>(value);
    if (flag && webView) webView->setAccelerated(flag->boolValue());
  } else {
    VREK_THROW(IllegalArgumentException, "The given '" + name + "' attributeName is unknown.");
  }
}

tarvo::js::SPJavaScriptExtension JavaScriptServiceWebView::createApplicationJSExtension() {
  tarvo::js::ApplicationJSExtension::Settings settings;
  // The schemes are handed over as they stand at this moment, so init must have read its context
  // key before the extension is made.
  settings.openURLSchemes = openURLSchemes;
  return std::make_shared<tarvo::js::ApplicationJSExtensionWebView>(getSPThis<JavaScriptServiceWebView>(), settings);
}

void JavaScriptServiceWebView::init(const tarvo::framework::SPServiceContext& context) {
  const bool accelerated =
      context->getCheckedDefaultValue<tarvo::Boolean>("acceleratedWebview", tarvo::Boolean(false))->boolValue();
  if (const tarvo::SPArray schemes = context->getCheckedValue<tarvo::Array>("openURLSchemes", false)) {
    // A given array replaces the default schemes instead of adding to them, so an empty array
    // leaves none. Null entries are skipped and the rest are kept in lower case.
    openURLSchemes.clear();
    for (uint32_t i = 0; i < schemes->size(); ++i) {
      if (const SPObject scheme = schemes->get(i)) {
        openURLSchemes.push_back(tarvo::util::StringUtils::toLowerCase(scheme->toString()));
      }
    }
  }
  webView = tarvo::gui::WebView::New(accelerated);
  if (!webView) VREK_THROW(IllegalStateException, "This program has no platform web view");
  // Hands over a host that was set before the web view existed; setWebViewHost passes on later
  // ones itself.
  webView->setHost(webViewHost);
  // Without the key the web view keeps its own default origins, since setAllowedOrigins is then
  // not called.
  if (const tarvo::SPArray origins = context->getCheckedValue<tarvo::Array>("allowedOrigins", false)) {
    std::vector<std::string> list;
    for (uint32_t i = 0; i < origins->size(); ++i) {
      if (const SPObject origin = origins->get(i)) list.push_back(origin->toString());
    }
    webView->setAllowedOrigins(list);
  }
  webView->addWebViewListener(getSPThis<tarvo::gui::WebViewListener>());
  initialized = true;
}

void JavaScriptServiceWebView::dependenciesSolved(const tarvo::framework::SPServiceContext&) {
  if (const tarvo::framework::SPApplication application = Application::getInstance()) {
    application->addApplicationListener(getSPThis<tarvo::framework::ApplicationListener>());
  }
  registerApplicationExtension();
  // The list is copied and emptied before publishing, so an extension that is set while
  // addExtension runs cannot disturb the loop.
  const std::vector<tarvo::js::SPJavaScriptExtension> pending = pendingExtensions;
  pendingExtensions.clear();
  for (const auto& extension : pending) addExtension(extension);
}

void JavaScriptServiceWebView::end() {
  if (!initialized) {
    VREK_THROW(IllegalStateException, "Trying to end JavaScriptServiceWebView with non initialized state");
  }
  // The listener goes first, so that ending the web view below no longer reports page events to
  // this service.
  webView->removeWebViewListener(getSPThis<tarvo::gui::WebViewListener>());
  // The extensions may outlive this runtime (a host keeps its own): each
  // lets go of its bridge, which would otherwise keep it, the web view and
  // itself alive and pass its events on to an ended web view.
  for (const auto& bridge : webViewExtensions) bridge->unbind();
  webViewExtensions.clear();
  pendingExtensions.clear();
  webView->end();
  webView.reset();
  // The paired runtime holds this one too: neither would ever be released.
  bridgeJavaScriptService.reset();
  // From here a second end raises IllegalStateException, and addExtension does too until another
  // init has made a web view.
  initialized = false;
}

void JavaScriptServiceWebView::addExtension(const tarvo::js::SPJavaScriptExtension& extension) {
  if (!extension) return;
  // Physics steps with the accelerated runtime's frames; a web-view page
  // does not get it.
  if (extension->getName() == "VREK_SRV_BOX2D") {
    VREK_LOG_WARNING_TAG("JS", "The physics extension is not published in the web view");
    return;
  }
  if (!webView) VREK_THROW(IllegalStateException, "Extensions are added to JavaScriptServiceWebView after its init");
  // The bridge is bound before it joins the list; onPageStarted initialises the extensions in that
  // list and end unbinds them.
  const SPWebViewExtension bridge = std::make_shared<WebViewExtension>(extension, webView);
  bridge->bind();
  webViewExtensions.push_back(bridge);
}

void JavaScriptServiceWebView::evaluateJavaScript(const std::string& script) {
  if (webView) webView->evaluateJavaScript(script);
}

std::string JavaScriptServiceWebView::evaluateJavaScriptAndGetResult(const std::string& script) {
  return webView ? webView->evaluateJavaScriptAndGetResult(script) : std::string();
}

// Without a web view the script is dropped and the callback is not called.
void JavaScriptServiceWebView::evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) {
  if (webView) webView->evaluateJavaScriptAsync(script, callback);
}

void JavaScriptServiceWebView::loadFromPath(const std::string& path) {
  // A path without a storage is looked up in the temporary storage; for an address the storage
  // plays no part in the load.
  loadFromPath(FileSystem::TEMPORARY_STORAGE, path);
}

std::string JavaScriptServiceWebView::chooseStartPage(const std::vector<std::string>& names) {
  std::vector<std::string> pages;
  for (const std::string& name : names) {
    if (!isPageName(name)) continue;
    // An index page ends the search at once, so of index.html and index.htm the one listed first
    // wins. The comparison is exact: "Index.html" is treated as an ordinary page.
    if (name == "index.html" || name == "index.htm") return name;
    pages.push_back(name);
  }
  if (pages.empty()) return std::string();
  // With "b.html" and "a.htm" this gives "a.htm". Upper-case letters sort before lower-case ones,
  // so "Z.html" would come before both.
  return *std::min_element(pages.begin(), pages.end());
}

void JavaScriptServiceWebView::loadFromPath(FileSystem::StorageType storageType, const std::string& path) {
  currentStorageType = storageType;
  currentPath = path;
  if (!webView) return;
  // Each load returns the view to full screen, so a frame given to showInRect has to be set again
  // afterwards.
  webView->setFullScreenFrame();
  if (tarvo::net::isValidURL(path)) {
    // The base path is filled only while empty: one set by the host beforehand, or by an earlier
    // load, stays in force.
    if (basePath.empty()) setBasePath(storageType, path);
    webView->loadURL(path);
    return;
  }
  const tarvo::framework::SPApplication application = Application::getInstance();
  const tarvo::io::SPFileSystem files = application ? application->getFileSystem() : tarvo::io::SPFileSystem();
  if (files && files->isFile(storageType, path)) {
    if (basePath.empty()) setBasePath(storageType, tarvo::io::AbstractFileSystem::getParentPath(path));
    webView->loadURL(path, storageType);
    return;
  }
  // A path that is neither a file nor a folder also arrives here; it yields no names and is passed
  // to the web view unchanged.
  if (basePath.empty()) setBasePath(storageType, path);
  std::vector<std::string> names;
  if (files && files->isDirectory(storageType, path)) {
    names = files->listContentsOfDirectory(storageType, path, ".+\\.htm[l]?", false, false, false);
  }
  const std::string page = chooseStartPage(names);
  if (page.empty()) {
    webView->loadURL(path, storageType);
    return;
  }
  // An empty path gets no slash, so the page name stays relative to the storage root; "game" and
  // "index.html" give "game/index.html".
  webView->loadURL(path.empty() || endsWith(path, "/") ? path + page : path + "/" + page, storageType);
}

void JavaScriptServiceWebView::setBasePath(FileSystem::StorageType storageType, const std::string& path) {
  baseStorageType = storageType;
  if (!tarvo::net::isValidURL(path)) {
    basePath = path;
    baseIsURL = false;
    return;
  }
  baseIsURL = true;
  const size_t slash = path.rfind('/');
  const size_t separator = path.find("://");
  if (slash == std::string::npos || (separator != std::string::npos && slash <= separator + 3)) {
    basePath = path + "/";
  } else {
    basePath = path.substr(0, slash + 1);
  }
}

// Rewrites both arguments in place. With an empty local base only the storage changes, and an
// empty path becomes the base path itself.
void JavaScriptServiceWebView::resolvePath(FileSystem::StorageType& storageType, std::string& path) const {
  if (tarvo::net::isValidURL(path)) {
    storageType = FileSystem::EXTERNAL_STORAGE;
    return;
  }
  if (!baseIsURL) {
    storageType = baseStorageType;
    if (basePath.empty()) return;
    if (path.empty()) {
      path = basePath;
    } else {
      const bool baseSlash = endsWith(basePath, "/");
      const bool pathSlash = path[0] == '/';
      // Exactly one slash joins the parts: "game/" with "/a.png" and "game" with "a.png" both give
      // "game/a.png".
      path = baseSlash && pathSlash ? basePath + path.substr(1)
             : baseSlash || pathSlash ? basePath + path
                                      : basePath + "/" + path;
    }
    return;
  }
  storageType = FileSystem::EXTERNAL_STORAGE;
  path = tarvo::util::WebUtils::resolveRelativeURL(basePath, path);
}

void JavaScriptServiceWebView::reset() {
  // Only the running load is stopped; the base path and the published extensions stay.
  if (webView) webView->stopLoading();
}

void JavaScriptServiceWebView::show() {
  if (!webView) return;
  webView->setFullScreenFrame();
  webView->show();
}

void JavaScriptServiceWebView::showInRect(const tarvo::Rect& rectangle) {
  if (!webView) return;
  webView->setFrame(rectangle);
  webView->show();
}

void JavaScriptServiceWebView::setWebViewHost(const tarvo::gui::SPWebViewHost& host) {
  AbstractJavaScriptService::setWebViewHost(host);
  if (webView) webView->setHost(host);
}

void JavaScriptServiceWebView::hide() {
  if (webView) webView->hide();
}

std::string JavaScriptServiceWebView::getURL() { return webView ? webView->getURL() : std::string(); }

void JavaScriptServiceWebView::setWebGLEnabled(bool) {
  VREK_LOG_ERROR("setWebGLEnabled not implemented in JavaScriptServiceWebView");
}

bool JavaScriptServiceWebView::isWebGLEnabled() {
  VREK_LOG_ERROR("isWebGLEnabled not implemented in JavaScriptServiceWebView");
  return false;
}

void JavaScriptServiceWebView::setRemoteDebuggingEnabled(bool enabled, int32_t port) {
  if (webView) webView->setRemoteDebugEnabled(enabled, port);
}

bool JavaScriptServiceWebView::shouldAppFinish() {
  if (!webView) return false;
  // The page answers after this method has returned, so the callback must neither keep the service
  // alive nor use it once it is gone.
  const std::weak_ptr<JavaScriptServiceWebView> self = getSPThis<JavaScriptServiceWebView>();
  webView->evaluateJavaScriptAsync(
      "(function () { if (typeof window.onvrekappfinish === 'function') { return window.onvrekappfinish(); }"
      " return true; })();",
      [self](const std::string& result, const tarvo::SPError&) {
        if (const std::shared_ptr<JavaScriptServiceWebView> service = self.lock()) service->onExitAnswer(result);
      });
  return false;
}

void JavaScriptServiceWebView::onExitAnswer(const std::string& answer) {
  // The answer arrives as text, and anything but exactly "true" leaves the application running.
  // The web view is checked again because end may have run since the question was sent.
  if (answer != "true" || !webView) return;
  if (webView->canGoBack()) {
    webView->goBack();
    return;
  }
  // One question at a time.
  if (exitQuestionOpen) return;
  const tarvo::util::SPMessageBox box =
      tarvo::util::MessageBox::New("Exit", "Are you sure you want to exit?", "No", {"Yes"});
  if (!box) {
    VREK_LOG_WARNING_TAG("JS", "There is no dialog to ask the user whether to exit; the application does not finish");
    return;
  }
  exitQuestionOpen = true;
  const std::weak_ptr<JavaScriptServiceWebView> self = getSPThis<JavaScriptServiceWebView>();
  box->show([self](int32_t, bool cancelled) {
    // Cleared before the cancel test, so that after either answer the question can be asked again.
    if (const std::shared_ptr<JavaScriptServiceWebView> service = self.lock()) service->exitQuestionOpen = false;
    // "No" is the cancel button and "Yes" the only other one, so the button index is not needed.
    if (cancelled) return;
    if (const tarvo::framework::SPApplication application = Application::getInstance()) {
      application->forceToFinish();
    }
  });
}

void JavaScriptServiceWebView::onPageStarted(const tarvo::gui::SPWebView&) {
  const tarvo::js::SPJavaScriptService self = getSPThis<tarvo::js::JavaScriptService>();
  // Works on a copy, so that an extension added during initialize does not invalidate the loop.
  // This runs at every page start, so extensions are initialised again for each page.
  const std::vector<SPWebViewExtension> extensions = webViewExtensions;
  for (const auto& extension : extensions) extension->getExtension()->initialize(self);
}

void JavaScriptServiceWebView::onPageFinished(const tarvo::gui::SPWebView&) { notifyLoadFinished(); }

void JavaScriptServiceWebView::onPageFailed(const tarvo::gui::SPWebView&, const tarvo::SPError& error) {
  notifyLoadFailed(error);
}

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

#include "tarvo/js/ext/ApplicationJSExtensionWebView.h"

#include <cctype>

#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace js {

using com::merovand::service::js::JavaScriptServiceWebView;
using io::FileSystem;

namespace {

typedef std::vector<SPObject> Arguments;

// A local path of a page checked to stay beneath its storage's root, in
// its normalised form; IllegalArgumentException when it climbs out or is
// absolute, for the runtime's internal storage and for the remote sites'
// folder.
std::string beneathPageRoot(const std::string& path, FileSystem::StorageType storageType) {
  const std::string normalised = PairedApplicationJSExtension::beneathRoot(path, path, storageType, false);
  PairedApplicationJSExtension::refuseInternalStorage(storageType, path);
  // What a remote site saved never runs as a local page.
  if (PageFiles::isRemoteSitesFile(storageType, normalised)) {
    throw IllegalArgumentException("'" + path + "' is a file a remote site saved; it does not run as a local page");
  }
  return normalised;
}

std::string remoteRefusal(const std::string& text) { return "A remote page cannot open local pages: '" + text + "'"; }

// An http or https address.
bool isWebAddress(const std::string& text) {
  std::string scheme = text.substr(0, text.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (scheme == "http" || scheme == "https") && net::isValidURL(text);
}

}  // namespace

ApplicationJSExtensionWebView::ApplicationJSExtensionWebView(const Runtime& runtime, const Settings& settings)
    : PairedApplicationJSExtension(settings), runtime(runtime) {}

ApplicationJSExtensionWebView::~ApplicationJSExtensionWebView() {}

std::shared_ptr<JavaScriptServiceWebView> ApplicationJSExtensionWebView::lockRuntime() const {
  std::shared_ptr<JavaScriptServiceWebView> service = runtime.lock();
  if (!service) throw IllegalStateException("The web-view runtime of the application extension has ended");
  return service;
}

SPJavaScriptService ApplicationJSExtensionWebView::bridge() const {
  const std::shared_ptr<JavaScriptServiceWebView> service = runtime.lock();
  return service ? service->getBridgeJavaScriptService() : SPJavaScriptService();
}

void ApplicationJSExtensionWebView::logForwardCall(const std::string& script) {
  VREK_LOG_INFO("LOGGING FORWARD CALL IN THE WEBVIEW -> %s", script.c_str());
}

SPObject ApplicationJSExtensionWebView::makeCall(const std::string& functionName, const Arguments& arguments,
                                                 SPError& error) {
  const std::string& name = functionName;
  SPObject result;
  if (makeForwardCall(name, arguments, result)) return result;
  // The names are tried in this order; a command whose condition fails goes
  // on to the base's table, which refuses names it does not know.
  if (name == "show") {
    const std::shared_ptr<JavaScriptServiceWebView> service = lockRuntime();
    if (arguments.size() == 4) {
      if (const gui::SPWebView& webView = service->getWebView()) webView->show();
      const SPNumber x = numberAt(arguments, 0);
      const SPNumber y = numberAt(arguments, 1);
      const SPNumber width = numberAt(arguments, 2);
      const SPNumber height = numberAt(arguments, 3);
      if (x && y && width && height) {
        service->showInRect(Rect(x->floatValue(), y->floatValue(), width->floatValue(), height->floatValue()));
        return SPObject();
      }
    }
    service->show();
    return SPObject();
  } else if (name == "hide") {
    if (const gui::SPWebView& webView = lockRuntime()->getWebView()) webView->hide();
    return SPObject();
  } else if ((name == "loadPath" || name == "loadURL") && !arguments.empty()) {
    const LoadTarget target = parseLoadArguments(arguments);
    lockRuntime()->loadFromPath(target.storageType, target.path);
    return SPObject();
  } else if (name == "reload") {
    lockRuntime()->reload();
    return SPObject();
  }
  return ApplicationJSExtension::makeCall(functionName, arguments, error);
}

void ApplicationJSExtensionWebView::resolvePath(const std::string& url, FileSystem::StorageType& storageType,
                                                std::string& path) {
  path = url;
  lockRuntime()->resolvePath(storageType, path);
}

ApplicationJSExtensionWebView::LoadTarget ApplicationJSExtensionWebView::parseLoadArguments(
    const Arguments& arguments) {
  if (!present(arguments, 0)) throw IllegalArgumentException("The argument 0 ('path') is null");
  LoadTarget target;
  const std::string text = arguments[0]->toString();
  // As in the accelerated runtime, a remote page opens web addresses only:
  // no file URL, no file of a storage, and no path taken as one.
  const bool remote = !pageOrigin().empty();
  if (remote && present(arguments, 1)) throw IllegalArgumentException(remoteRefusal(text));
  if (!present(arguments, 1)) {
    resolvePath(text, target.storageType, target.path);
    if (remote && !isWebAddress(target.path)) throw IllegalArgumentException(remoteRefusal(text));
    if (target.storageType != FileSystem::EXTERNAL_STORAGE || !net::isValidURL(target.path)) {
      target.path = beneathPageRoot(target.path, target.storageType);
    }
    return target;
  }
  const std::string name = arguments[1]->toString();
  try {
    target.storageType = FileSystem::stringToStorageType(name);
  } catch (const IllegalArgumentException&) {
    throw IllegalArgumentException("stringToStorageType received an unknown storage type: " + name);
  }
  if (net::isValidURL(text)) {
    // An address names no storage.
    target.storageType = FileSystem::EXTERNAL_STORAGE;
    target.path = text;
    return target;
  }
  target.path = beneathPageRoot(text, target.storageType);
  return target;
}

}  // namespace js
}  // namespace tarvo

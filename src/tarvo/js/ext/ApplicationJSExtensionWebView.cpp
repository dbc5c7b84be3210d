#include "tarvo/js/ext/ApplicationJSExtensionWebView.h"

#include <exception>

#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/ext/SynchronousForward.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace js {

using com::merovand::service::js::JavaScriptServiceWebView;
using io::FileSystem;

namespace {

typedef std::vector<SPObject> Arguments;

// Whether argument index is given and not null: null counts as absent.
bool present(const Arguments& arguments, size_t index) { return index < arguments.size() && arguments[index]; }

SPNumber numberAt(const Arguments& arguments, size_t index) {
  return index < arguments.size() ? std::dynamic_pointer_cast<Number>(arguments[index]) : SPNumber();
}

std::string storageName(FileSystem::StorageType type) {
  switch (type) {
    case FileSystem::APP_STORAGE:
      return "APP_STORAGE";
    case FileSystem::INTERNAL_STORAGE:
      return "INTERNAL_STORAGE";
    case FileSystem::EXTERNAL_STORAGE:
      return "EXTERNAL_STORAGE";
    case FileSystem::TEMPORARY_STORAGE:
      return "TEMPORARY_STORAGE";
    case FileSystem::DOCUMENTS_STORAGE:
      return "DOCUMENTS_STORAGE";
  }
  return "an unknown storage";
}

// A local path of a page checked to stay beneath its storage's root, in
// its normalised form; IllegalArgumentException when it climbs out or is
// absolute.
std::string beneathRoot(const std::string& path, FileSystem::StorageType storageType) {
  std::string normalised;
  if ((!path.empty() && path[0] == '/') || !io::AbstractFileSystem::normaliseRelative(path, normalised)) {
    throw IllegalArgumentException("The path '" + path + "' climbs out of " + storageName(storageType));
  }
  if (storageType == FileSystem::INTERNAL_STORAGE) {
    throw IllegalArgumentException("INTERNAL_STORAGE keeps the runtime's own files, not pages: '" + path + "'");
  }
  return normalised;
}

}  // namespace

ApplicationJSExtensionWebView::ApplicationJSExtensionWebView(const Runtime& runtime, const Settings& settings)
    : ApplicationJSExtension(settings), runtime(runtime) {}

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

void ApplicationJSExtensionWebView::initialize(const SPJavaScriptService& service) {
  logForwardCalls = false;
  if (const SPJavaScriptService paired = bridge()) paired->addServiceListener(getSPThis<JavaScriptServiceListener>());
  ApplicationJSExtension::initialize(service);
}

void ApplicationJSExtensionWebView::finalize(const SPJavaScriptService& service) {
  logForwardCalls = false;
  if (const SPJavaScriptService paired = bridge()) paired->removeServiceListener(getSPThis<JavaScriptServiceListener>());
  ApplicationJSExtension::finalize(service);
}

SPObject ApplicationJSExtensionWebView::makeCall(const std::string& functionName, const Arguments& arguments,
                                                 SPError& error) {
  const std::string& name = functionName;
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
  } else if (name == "forward" && present(arguments, 0)) {
    if (const SPJavaScriptService paired = bridge()) {
      const std::string script = arguments[0]->toString();
      ext::SynchronousForward waiting;
      if (logForwardCalls) VREK_LOG_INFO("LOGGING FORWARD CALL IN THE WEBVIEW -> %s", script.c_str());
      return String::New(paired->evaluateJavaScriptAndGetResult(script));
    }
  } else if (name == "forwardAvailable") {
    return Number::NewBoolean(static_cast<bool>(bridge()));
  } else if (name == "setLogForwardCalls") {
    const SPBoolean flag = arguments.empty() ? SPBoolean() : std::dynamic_pointer_cast<Boolean>(arguments[0]);
    if (flag) logForwardCalls = flag->boolValue();
    return SPObject();
  }
  return ApplicationJSExtension::makeCall(functionName, arguments, error);
}

void ApplicationJSExtensionWebView::makeCallAsync(const std::string& functionName, const Arguments& arguments,
                                                  SPError& error) {
  const SPJavaScriptService paired = functionName == "forward" ? bridge() : SPJavaScriptService();
  if (!paired || !present(arguments, 0)) {
    ApplicationJSExtension::makeCallAsync(functionName, arguments, error);
    return;
  }
  const SPFunction callback = std::dynamic_pointer_cast<Function>(arguments.back());
  paired->evaluateJavaScriptAsync(arguments[0]->toString(), [callback](const std::string& result, const SPError& failure) {
    if (!callback) return;
    try {
      callback->invokeAsync({String::New(result), failure}, FunctionCallback());
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The forward callback could not be called: %s", e.what());
    }
  });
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
  if (!present(arguments, 1)) {
    resolvePath(text, target.storageType, target.path);
    if (target.storageType != FileSystem::EXTERNAL_STORAGE || !net::isValidURL(target.path)) {
      target.path = beneathRoot(target.path, target.storageType);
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
  target.path = beneathRoot(text, target.storageType);
  return target;
}

void ApplicationJSExtensionWebView::onLoadFinished(const SPJavaScriptService& service) {
  notifyEvent("forwardpageload", String::New(service ? service->getURL() : std::string()));
}

void ApplicationJSExtensionWebView::onLoadFailed(const SPJavaScriptService&, const SPError& error) {
  notifyEvent("forwardpagefail", String::New(error ? error->getMessage() : std::string()));
}

}  // namespace js
}  // namespace tarvo

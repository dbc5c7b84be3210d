#include "com/merovand/service/js/JavaScriptServiceJSCore.h"

#include <exception>

#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/Scheduler.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

using tarvo::IllegalArgumentException;
using tarvo::IllegalStateException;
using tarvo::SPError;
using tarvo::SPObject;
using tarvo::framework::Application;
using tarvo::io::FileSystem;
using tarvo::js::WebKitContext;
using tarvo::js::utils::JSUtilities;

JavaScriptServiceJSCore::JavaScriptServiceJSCore() { clearColor.a = 1; }

JavaScriptServiceJSCore::~JavaScriptServiceJSCore() {}

tarvo::SPClass JavaScriptServiceJSCore::getClass() const { return classObject; }

std::string JavaScriptServiceJSCore::getVersion() { return "MirethJS JavaScriptCore runtime 1"; }

void JavaScriptServiceJSCore::init(const tarvo::framework::SPServiceContext& context) {
  documentContext = WebKitContext::getInstance();
  documentContext->setJavaScriptService(getSPThis<tarvo::js::JavaScriptService>());
  const std::string colour = context->getCheckedDefaultValue<tarvo::String>("clearColor", tarvo::String("black"))
                                 ->toString();
  if (!clearColor.parseColor(colour)) {
    VREK_LOG_WARNING_TAG("JS", "The clear colour '%s' is not a CSS colour; black is used", colour.c_str());
  }
  tarvo::js::WebKitSceneRenderer::setClearColor(clearColor);
  documentContext->setDecipherKey(
      context->getCheckedDefaultValue<tarvo::String>("decipher", tarvo::String(""))->toString());
  setWebGLEnabled(context->getCheckedDefaultValue<tarvo::Boolean>("webglEnabled", tarvo::Boolean(true))->boolValue());
  documentContext->initGlobalContext();
  initialized = true;
}

void JavaScriptServiceJSCore::dependenciesSolved(const tarvo::framework::SPServiceContext&) {
  if (tarvo::framework::SPApplication application = Application::getInstance()) {
    application->addApplicationListener(getSPThis<tarvo::framework::ApplicationListener>());
  }
}

void JavaScriptServiceJSCore::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end JavaScriptServiceJSCore with non initialized state");
  documentContext->endGlobalContext();
  initialized = false;
  pageLoaded = false;
  WebKitContext::destroyInstance();
  documentContext = nullptr;
}

void JavaScriptServiceJSCore::set(const std::string& name, const SPObject& value) {
  if (name == "bridgeJavaScriptService") {
    auto bridge = std::dynamic_pointer_cast<tarvo::js::JavaScriptService>(value);
    if (!bridge) {
      bridgeService.reset();
      VREK_THROW(IllegalArgumentException,
                 "The given '" + name + "' attributeName does not inherit from JavaScriptService.");
    }
    if (bridge == bridgeService) return;
    bridgeService = bridge;
    value->set("bridgeJavaScriptService", getSPThis());
  } else if (name == "decipher") {
    if (auto key = std::dynamic_pointer_cast<tarvo::String>(value)) {
      if (documentContext != nullptr) {
        documentContext->setDecipherKey(key->toString());
      } else {
        WebKitContext::getInstance()->setDecipherKey(key->toString());
      }
    } else {
      VREK_LOG_WARNING_TAG("JS", "The attribute 'decipher' needs a String; the decipher key is unchanged");
    }
  } else if (name == "webglEnabled") {
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) setWebGLEnabled(number->boolValue());
  } else if (name == "debugType") {
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) debugType = number->uint32Value();
  } else if (name == "debugService" || name == "scaleMode" || name == "webglScreenCanvasMode") {
    // An empty value clears what is not there.
    if (value) {
      VREK_LOG_WARNING_TAG("JS", "The attribute '%s' is not available in this build; nothing changed", name.c_str());
    }
  } else if (name == "extension") {
    VREK_LOG_WARNING_TAG("JS", "The attribute 'extension' is not available in this build; nothing changed");
  } else {
    VREK_THROW(IllegalArgumentException, "The given '" + name + "' attributeName is unknown.");
  }
}

void JavaScriptServiceJSCore::evaluateJavaScript(const std::string& script) {
  if (documentContext != nullptr) documentContext->evaluateJavaScript(script, "Native Eval", "native_eval");
}

std::string JavaScriptServiceJSCore::evaluateJavaScriptAndGetResult(const std::string& script) {
  if (documentContext == nullptr) return std::string();
  return documentContext->evaluateJavaScriptAndGetResult(script, std::string(), std::string());
}

void JavaScriptServiceJSCore::evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) {
  if (documentContext == nullptr) return;
  if (!callback) {
    documentContext->evaluateJavaScript(script, "forward", std::string());
    return;
  }
  tarvo::framework::SPApplication application = Application::getInstance();
  if (!application || !application->getScheduler()) {
    VREK_THROW(IllegalStateException, "An asynchronous evaluation needs the application's scheduler");
  }
  SPError error;
  const std::string result = documentContext->evaluateJavaScriptAndGetResult(script, "Native Eval", "native_eval",
                                                                             &error);
  application->getScheduler()->scheduleFunctionCallAfterDelay([callback, result, error]() { callback(result, error); },
                                                              0);
}

void JavaScriptServiceJSCore::loadFromPath(const std::string& path) {
  loadFromPath(FileSystem::TEMPORARY_STORAGE, path);
}

namespace {

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

void JavaScriptServiceJSCore::loadFromPath(FileSystem::StorageType storageType, const std::string& path) {
  VREK_LOG_INFO_TAG("JS", "original path = %s", path.c_str());
  if (documentContext == nullptr) VREK_THROW(IllegalStateException, "The JavaScript service is not initialized");
  if (pageLoaded) reset();
  currentStorageType = storageType;
  currentPath = path;
  documentContext->setURL(path);
  std::string error;
  bool succeeded = false;
  tarvo::framework::SPApplication application = Application::getInstance();
  const tarvo::io::SPFileSystem files = application ? application->getFileSystem() : tarvo::io::SPFileSystem();
  if (lowerExtension(path) == "js" && files) {
    try {
      const tarvo::SPData data = files->loadFile(storageType, path);
      const std::string text = data ? std::string(reinterpret_cast<const char*>(data->getData()), data->getSize())
                                    : std::string();
      const std::string fileName = files->getAbsolutePath(storageType, path);
      VREK_LOG_DEBUG_TAG("JS", "Evaluate JavaScript from file %s", fileName.c_str());
      documentContext->evaluateJavaScript(text, std::string(), fileName);
      succeeded = true;
    } catch (const std::exception& e) {
      error = std::string("Native Exception evaluating javascript: ") + e.what();
    } catch (...) {
      error = "Native Exception evaluating javascript: Unknown";
    }
  } else {
    error = "Could not find anything to be executed. This build runs single script files (.js) only. "
            "originalPath = '" + path + "'";
  }
  if (!succeeded) {
    VREK_LOG_ERROR_TAG("JS", "%s", error.c_str());
    notifyLoadFailed(tarvo::Error::New(error));
  } else {
    notifyLoadFinished();
  }
  pageLoaded = true;
}

void JavaScriptServiceJSCore::reset() {
  if (documentContext == nullptr) return;
  documentContext->reload();
  pageLoaded = false;
}

void JavaScriptServiceJSCore::setBasePath(FileSystem::StorageType storageType, const std::string& path) {
  currentStorageType = storageType;
  currentPath = path;
}

bool JavaScriptServiceJSCore::shouldAppFinish() {
  if (documentContext == nullptr || documentContext->getGlobalContext() == nullptr) return true;
  JSGlobalContextRef ctx = documentContext->getGlobalContext();
  JSObjectRef global = documentContext->getGlobalObject();
  JSValueRef handler = JSUtilities::GetPropertyAsJSValue(ctx, global, "onvrekappfinish");
  if (handler == nullptr || JSValueIsUndefined(ctx, handler) || JSValueIsNull(ctx, handler)) {
    VREK_LOG_WARNING_TAG("JS", "The page has no onvrekappfinish handler and this build has no exit dialog to ask "
                               "the user; the application does not finish");
    return false;
  }
  JSObjectRef function = JSUtilities::ValueToObject(ctx, handler);
  if (function == nullptr) return true;
  JSValueRef result = JSUtilities::CallJSFunction(ctx, function, global, 0, nullptr, "onvrekappfinish");
  if (result == nullptr || JSValueIsUndefined(ctx, result) || JSValueIsNull(ctx, result)) return true;
  return JSValueToBoolean(ctx, result);
}

std::string JavaScriptServiceJSCore::getURL() {
  return documentContext != nullptr ? documentContext->getURL() : std::string();
}

void JavaScriptServiceJSCore::applicationLaunched(const tarvo::framework::ApplicationEvent&) {
  if (documentContext == nullptr || !documentContext->getSceneRenderer()) return;
  tarvo::framework::SPApplication application = Application::getInstance();
  if (!application) return;
  documentContext->getSceneRenderer()->init(static_cast<int32_t>(application->getScaledWidth()),
                                            static_cast<int32_t>(application->getScaledHeight()));
}

void JavaScriptServiceJSCore::applicationTick(const tarvo::framework::ApplicationEvent&) {
  if (pageLoaded) {
    try {
      // Held for the frame: a page may replace the global context meanwhile.
      const tarvo::js::SPWebKitSceneRenderer renderer =
          documentContext != nullptr ? documentContext->getSceneRenderer() : tarvo::js::SPWebKitSceneRenderer();
      if (renderer) renderer->renderScene();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception in render tick: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception in render tick: Unknown");
    }
  }
  if (documentContext != nullptr) documentContext->frameEnded();
}

void JavaScriptServiceJSCore::applicationEvent(const tarvo::framework::ApplicationEvent& event) {
  if (documentContext == nullptr || documentContext->getGlobalContext() == nullptr) return;
  if (event.type == tarvo::framework::ORIENTATION_CHANGED || event.type == tarvo::framework::SIZE_CHANGED) {
    const tarvo::js::SPWebKitSceneRenderer& renderer = documentContext->getSceneRenderer();
    tarvo::framework::SPApplication application = Application::getInstance();
    if (renderer && application) {
      renderer->resize(static_cast<int32_t>(application->getScaledWidth()),
                       static_cast<int32_t>(application->getScaledHeight()));
    }
  }
  if (event.type == tarvo::framework::MEMORY_WARNING) {
    VREK_LOG_WARNING_TAG("JS", "Received memory warning");
    tarvo::util::ScopeProfiler scope("JS Garbage Collector");
    JSGarbageCollect(documentContext->getGlobalContext());
  }
}

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

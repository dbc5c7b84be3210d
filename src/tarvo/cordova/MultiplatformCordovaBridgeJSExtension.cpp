/*
 * Carries calls from a page's script to the platform's plug-ins and brings their answers back.
 * Calls enter through makeCall: "prompt" and "retrieveJsMessages" answer in the return value,
 * while "exec" returns just whether the command was reached and its result arrives later through
 * onPluginResult. pluginCallbacks joins those two halves: execCall adds an entry before the
 * plug-in runs, and onPluginResult looks it up by id. The map has no lock, so both halves must
 * stay on the same thread.
 */
#include "tarvo/cordova/MultiplatformCordovaBridgeJSExtension.h"

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/util/JSONUtils.h"

namespace tarvo {
namespace cordova {

namespace {

const char* const VERSION = "mirethjs-container-bridge-1";

// Replaces the container library's exec with one that calls the bridge.
const char* const INJECTED_SCRIPT = R"JS((function () {
  var exec = function (success, error, pluginName, methodName, args) {
    ext.VREK_SRV_CORDOVA.makeCall("exec", success, error, pluginName, methodName, args);
  };
  exec.nativeEvalAndFetch = function (func) {
    try {
      func();
    } catch (e) {
      console.error("Error running exec.nativeEvalAndFetch:" + e);
    }
  };
  var global = typeof window !== "undefined" ? window : this;
  var registerBridge = function () {
    var library = global.mirethContainer;
    if (library && typeof library === "object") {
      library.exec = exec;
      if (library.modules && typeof library.modules === "object" &&
          Object.prototype.hasOwnProperty.call(library.modules, "mirethContainer/exec")) {
        library.modules["mirethContainer/exec"] = exec;
      }
    }
  };
  registerBridge();
  if (typeof document !== "undefined" && document && typeof document.addEventListener === "function") {
    document.addEventListener("DOMContentLoaded", registerBridge, false);
    document.addEventListener("deviceready", registerBridge, false);
  }
})();)JS";

// A missing argument, a null and a value that is not a function all come out as null, so a page
// may leave out either function.
SPFunction functionOrNull(const std::vector<SPObject>& arguments, size_t index) {
  return index < arguments.size() ? std::dynamic_pointer_cast<Function>(arguments[index]) : SPFunction();
}

}  // namespace

MultiplatformCordovaBridgeJSExtension::MultiplatformCordovaBridgeJSExtension() {
  pluginCallbacks.max_load_factor(1.0f);
}

MultiplatformCordovaBridgeJSExtension::~MultiplatformCordovaBridgeJSExtension() {}

std::string MultiplatformCordovaBridgeJSExtension::getInjectedScript() { return INJECTED_SCRIPT; }

void MultiplatformCordovaBridgeJSExtension::initialize(const js::SPJavaScriptService& runtime) {
  if (!runtime) return;
  runtime->evaluateJavaScript(INJECTED_SCRIPT);
  // The choice is held weakly: once the chosen runtime is gone, the next web view to publish the
  // bridge takes the place. While an accelerated runtime lives, a web view that comes later does
  // not displace it.
  const bool webView = runtime->isWebViewRuntime();
  if (webView) runtime->addServiceListener(getSPThis<js::JavaScriptServiceListener>());
  // An accelerated runtime always takes the place; among web-view runtimes
  // the first stays.
  if (!webView || scriptRuntime.expired()) scriptRuntime = runtime;
}

void MultiplatformCordovaBridgeJSExtension::onLoadFinished(const js::SPJavaScriptService& runtime) {
  // A newly loaded page has a new global object and document, so both the replaced exec and the
  // event listeners of the earlier run are gone.
  if (runtime) runtime->evaluateJavaScript(INJECTED_SCRIPT);
}

void MultiplatformCordovaBridgeJSExtension::onLoadFailed(const js::SPJavaScriptService&, const SPError&) {}

SPObject MultiplatformCordovaBridgeJSExtension::makeCall(const std::string& functionName,
                                                        const std::vector<SPObject>& arguments, SPError&) {
  if (functionName == "exec") return execCall(arguments);
  if (functionName == "retrieveJsMessages") {
    const int32_t secret = getCheckedValue<Number>(arguments, "bridgeSecret", 0)->int32Value();
    const bool fromOnlineEvent = getCheckedValue<Number>(arguments, "opt_fromOnlineEvent", 1)->boolValue();
    return String::New(retrieveJsMessages(secret, fromOnlineEvent));
  }
  if (functionName == "prompt") {
    const std::string text = getCheckedValue<String>(arguments, "text", 0)->toString();
    const std::string defaultText = getCheckedValue<String>(arguments, "defaultText", 1)->toString();
    return String::New(prompt(text, defaultText));
  }
  throw IllegalArgumentException("unknown functionName");
}

// The positions follow the order in which the injected script passes its values: 0 and 1 are the
// functions, 2 and 3 the names, 4 the argument array. The names are read before an id is taken, so
// a call refused for a bad name leaves nothing pending.
SPObject MultiplatformCordovaBridgeJSExtension::execCall(const std::vector<SPObject>& arguments) {
  const std::string pluginName = getCheckedValue<String>(arguments, "pluginName", 2)->toString();
  const std::string methodName = getCheckedValue<String>(arguments, "methodName", 3)->toString();
  // A missing or non-array value becomes an empty array, so exec implementations get an array
  // object rather than null.
  SPArray callArguments = arguments.size() > 4 ? std::dynamic_pointer_cast<Array>(arguments[4]) : SPArray();
  if (!callArguments) callArguments = Array::New();
  // The counter just goes up, and end does not reset it, so a late result for a forgotten call
  // cannot reach the functions of a newer one.
  const int64_t callbackId = ++lastCallbackId;
  // Stored before exec runs, because a plug-in may answer from inside that call and onPluginResult
  // would ignore an id it cannot find.
  pluginCallbacks[callbackId] = PluginCallback{functionOrNull(arguments, 0), functionOrNull(arguments, 1)};
  bool called = false;
  try {
    called = exec(callbackId, pluginName, methodName, callArguments);
  } catch (...) {
    // Erasing by id does nothing if an answer given during exec has already removed the entry.
    pluginCallbacks.erase(callbackId);
    throw;
  }
  // A call that reached no plug-in can never be answered.
  if (!called) pluginCallbacks.erase(callbackId);
  return Number::NewBoolean(called);
}

void MultiplatformCordovaBridgeJSExtension::onPluginResult(int64_t callbackId, int32_t status, bool keepCallback,
                                                           const std::vector<std::string>& messages) {
  const auto found = pluginCallbacks.find(callbackId);
  if (found == pluginCallbacks.end()) return;
  // A copy, since the erase below destroys the map's entry while the function is still to be
  // called.
  const PluginCallback callback = found->second;
  // Happens whatever the status is, so a result with STATUS_NO_RESULT also ends the call unless it
  // keeps the callback.
  if (!keepCallback) pluginCallbacks.erase(found);

  SPFunction function;
  if (status == STATUS_SUCCESS) function = callback.success;
  if (status == STATUS_ERROR) function = callback.error;
  if (!function) return;
  // Each message fills one place, even when it cannot be parsed, so later arguments do not shift:
  // the texts 1, oops and 2 arrive as 1, null and 2.
  std::vector<SPObject> values;
  values.reserve(messages.size());
  for (const std::string& message : messages) {
    try {
      values.push_back(util::JSONUtils::JSONToSPObject(message.c_str(), nullptr));
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("A plug-in result for callback id %lld is not JSON (%s); it is passed on as null",
                     static_cast<long long>(callbackId), e.what());
      values.push_back(SPObject());
    }
  }
  // A failed invocation is logged here and does not travel back into the plug-in that delivered
  // the result. A kept callback stays pending for further results.
  try {
    function->invokeAsync(values, FunctionCallback());
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The page's function for callback id %lld cannot be called: %s",
                   static_cast<long long>(callbackId), e.what());
  }
}

void MultiplatformCordovaBridgeJSExtension::evaluateScript(const std::string& script) {
  // The locked pointer keeps the runtime alive until the evaluation returns.
  if (const js::SPJavaScriptService runtime = scriptRuntime.lock()) runtime->evaluateJavaScript(script);
}

std::string MultiplatformCordovaBridgeJSExtension::getName() { return name; }

std::string MultiplatformCordovaBridgeJSExtension::getVersion() { return VERSION; }

// getName answers from this field, so init has to run before the name is asked for.
void MultiplatformCordovaBridgeJSExtension::init(const framework::SPServiceContext&) { name = NAME; }

void MultiplatformCordovaBridgeJSExtension::end() { pluginCallbacks.clear(); }

void MultiplatformCordovaBridgeJSExtension::dependenciesSolved(const framework::SPServiceContext&) {}

}  // namespace cordova
}  // namespace tarvo

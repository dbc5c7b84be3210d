// The container bridge: the extension "VREK_SRV_CORDOVA" through which a
// page written for the plug-in container calls native plug-ins.
//
// When a runtime publishes it, the bridge evaluates its script there: the
// script defines an exec(success, error, pluginName, methodName, args)
// that passes its five arguments to makeCall("exec", ...), and puts it in
// place of the container script library's own exec (the library's global
// object, mirethContainer, and its module table), at once, on
// "DOMContentLoaded" and on "deviceready". A web-view runtime hears the
// bridge as its service listener, so the script returns after every page
// load.
//
// makeCall("exec") stores the page's two functions under a new callback id
// (1, 2, ...) and asks the platform part (exec) to call the plug-in's
// command with that id. When exec answers false (no such plug-in or
// command) or throws, the stored functions are dropped at once. The
// plug-in's results come back through onPluginResult on the main thread:
// each message is JSON text that becomes one argument; status 0 calls the
// success function, 1 the error function, 2 neither; the call is
// asynchronous (Function::invokeAsync). Unless the result keeps the
// callback, the id is then forgotten; results for ids that are not
// pending are ignored. end forgets every pending id.
//
// The runtime in which plug-ins' script runs (evaluateScript) is the last
// accelerated runtime that published the bridge, else the first web-view
// runtime. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/Array.h"
#include "tarvo/Function.h"
#include "tarvo/framework/Service.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/ext/AbstractJavaScriptExtensionService.h"

namespace tarvo {
namespace cordova {

// The page's two functions of one pending exec call; null when the page
// gave none.
struct PluginCallback {
  SPFunction success;
  SPFunction error;
};

// The bridge needs no framework service; this stands for the service type.
class Dummy {
 public:
  virtual ~Dummy() {}
};

class MultiplatformCordovaBridgeJSExtension : public js::AbstractJavaScriptExtensionService<Dummy>,
                                              public js::JavaScriptServiceListener,
                                              public framework::Service {
 public:
  static constexpr const char* NAME = "VREK_SRV_CORDOVA";
  // The statuses of onPluginResult.
  static constexpr int32_t STATUS_SUCCESS = 0;
  static constexpr int32_t STATUS_ERROR = 1;
  static constexpr int32_t STATUS_NO_RESULT = 2;

  MultiplatformCordovaBridgeJSExtension();
  ~MultiplatformCordovaBridgeJSExtension() override;

  // JavaScriptExtension
  void initialize(const js::SPJavaScriptService& service) override;
  // "exec", "retrieveJsMessages" and "prompt"; IllegalArgumentException
  // "unknown functionName" for any other name, and the framework's argument
  // messages.
  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;
  std::string getName() override;

  // Service
  std::string getVersion() override;
  void init(const framework::SPServiceContext& context) override;
  void end() override;
  void dependenciesSolved(const framework::SPServiceContext& context) override;

  // JavaScriptServiceListener: the script again after each page load.
  void onLoadFinished(const js::SPJavaScriptService& service) override;
  void onLoadFailed(const js::SPJavaScriptService& service, const SPError& error) override;

  // Calls the plug-in's command; whether it was called.
  virtual bool exec(int64_t callbackId, const std::string& pluginName, const std::string& methodName,
                    const SPArray& arguments) = 0;
  virtual std::string prompt(const std::string& text, const std::string& defaultText) = 0;
  virtual std::string retrieveJsMessages(int32_t bridgeSecret, bool fromOnlineEvent) = 0;

  // A plug-in's result for the callback id (main thread).
  void onPluginResult(int64_t callbackId, int32_t status, bool keepCallback, const std::vector<std::string>& messages);
  // Runs a plug-in's script in the script runtime; nothing when there is
  // none.
  void evaluateScript(const std::string& script);

  // The script the bridge evaluates in each runtime.
  static std::string getInjectedScript();

  size_t getPendingCallbackCount() const { return pluginCallbacks.size(); }
  bool isCallbackPending(int64_t callbackId) const { return pluginCallbacks.count(callbackId) != 0; }
  js::SPJavaScriptService getScriptRuntime() const { return scriptRuntime.lock(); }

 protected:
  std::string name;
  std::unordered_map<int64_t, PluginCallback> pluginCallbacks;
  int64_t lastCallbackId = 0;
  // Not owned: the runtime owns the bridge, not the other way round.
  std::weak_ptr<js::JavaScriptService> scriptRuntime;

 private:
  SPObject execCall(const std::vector<SPObject>& arguments);
};

typedef std::shared_ptr<MultiplatformCordovaBridgeJSExtension> SPMultiplatformCordovaBridgeJSExtension;

}  // namespace cordova
}  // namespace tarvo

// The command delegate the container bridge gives the plug-ins it calls.
//
// sendPluginResult (any thread) turns the result into the bridge's terms:
// its messages as JSON texts (one for a single result, one per part of a
// multipart one), the status (OK: success, no result: no result, error:
// error), the keep-callback flag and the callback id as a number; on the
// main thread the bridge's onPluginResult runs at once, from any other
// thread it is posted to the main thread. evalJs (any thread) runs the
// script in the bridge's script runtime, on the main thread. Plug-in
// lookups and resource paths are the host's.
//
// The delegate refers to its bridge until the bridge ends (detach); work
// that reaches the main thread after that is dropped.
#pragma once

#include <memory>
#include <string>

#include "linux/container/CommandDelegate.h"

namespace tarvo {
namespace cordova {

class MultiplatformCordovaBridgeJSExtension;

class LinuxCordovaCommandDelegate : public container::CommandDelegate {
 public:
  explicit LinuxCordovaCommandDelegate(MultiplatformCordovaBridgeJSExtension* bridge);
  ~LinuxCordovaCommandDelegate() override;

  void sendPluginResult(const container::PluginResult& result, const std::string& callbackId) override;
  void evalJs(const std::string& script) override;
  std::shared_ptr<container::ContainerPlugin> getCommandInstance(const std::string& pluginName) override;
  std::string pathForResource(const std::string& name) override;

  // Main thread: the bridge has ended.
  void detach();

 private:
  // Shared with posted work; only read and cleared on the main thread.
  std::shared_ptr<MultiplatformCordovaBridgeJSExtension*> bridge;
};

}  // namespace cordova
}  // namespace tarvo

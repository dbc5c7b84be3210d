// The container bridge over this program's container host.
//
// exec finds the plug-in through the current host's command delegate (the
// plug-ins the configuration names), gives it the bridge's command
// delegate (LinuxCordovaCommandDelegate; also in place of the delegate of
// an earlier bridge that has ended) so that its results reach the page,
// and runs the command through the plug-in's command table: a page
// reaches registered commands only. Without a host, or for a plug-in the
// host does not know, or a command the plug-in did not register, the error
// is logged and exec answers false. prompt returns the text unchanged and
// retrieveJsMessages the empty string (results never queue: they go to the
// page's functions).
//
// Registered as the instantiable class
// "tarvo::cordova::LinuxCordovaBridgeJSExtension", so a framework
// configuration creates it by name and hands it to a runtime as an
// extension. end cuts the command delegate off: results that arrive later
// are dropped. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "tarvo/cordova/MultiplatformCordovaBridgeJSExtension.h"

namespace tarvo {
namespace cordova {

class LinuxCordovaCommandDelegate;

class LinuxCordovaBridgeJSExtension : public MultiplatformCordovaBridgeJSExtension {
 public:
  // Registered as "tarvo::cordova::LinuxCordovaBridgeJSExtension"
  // (instantiable).
  static SPClass classObject;

  LinuxCordovaBridgeJSExtension();
  ~LinuxCordovaBridgeJSExtension() override;

  SPClass getClass() const override;

  void init(const framework::SPServiceContext& context) override;
  void end() override;

  bool exec(int64_t callbackId, const std::string& pluginName, const std::string& methodName,
            const SPArray& arguments) override;
  std::string prompt(const std::string& text, const std::string& defaultText) override;
  std::string retrieveJsMessages(int32_t bridgeSecret, bool fromOnlineEvent) override;

  // The command delegate given to the plug-ins; null before init and after
  // end.
  const std::shared_ptr<LinuxCordovaCommandDelegate>& getCommandDelegate() const { return commandDelegate; }

 private:
  std::shared_ptr<LinuxCordovaCommandDelegate> commandDelegate;
};

}  // namespace cordova
}  // namespace tarvo

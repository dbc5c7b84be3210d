// What a plug-in talks back through: the results of its commands, script
// for the page, the other plug-ins and the app's files.
//
// sendPluginResult and evalJs may be called from any thread: the delegate
// moves the work to the main thread (the main loop's default context)
// itself. getCommandInstance and pathForResource are main thread only.
#pragma once

#include <memory>
#include <string>

#include "linux/container/PluginResult.h"

namespace tarvo {
namespace container {

class ContainerPlugin;

class CommandDelegate {
 public:
  virtual ~CommandDelegate() {}
  // Delivers the result to the page's callback of that id.
  virtual void sendPluginResult(const PluginResult& result, const std::string& callbackId) = 0;
  // Runs script in the page; its result is not returned.
  virtual void evalJs(const std::string& script) = 0;
  // The plug-in of that name (made on first use); null when the
  // configuration names no such plug-in or it could not be made.
  virtual std::shared_ptr<ContainerPlugin> getCommandInstance(const std::string& pluginName) = 0;
  // The path of a file of the app's bundle folder; empty when the name
  // leaves the folder or names nothing there.
  virtual std::string pathForResource(const std::string& name) = 0;
};

typedef std::shared_ptr<CommandDelegate> SPCommandDelegate;

}  // namespace container
}  // namespace tarvo

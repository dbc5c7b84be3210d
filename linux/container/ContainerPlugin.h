// The base of the container's plug-ins.
//
// Contract:
// - A plug-in is made by its factory (PluginRegistry), under the name the
//   configuration gives it (getPluginName). The host then gives it the host
//   (getHost: the window's content it may cover, the settings) and a
//   command delegate, and calls pluginInitialize once. Plug-ins the
//   configuration marks "onload" are made when the host starts; the others
//   on their first command.
// - dispose is called once when the host ends (or drops the plug-in);
//   afterwards the host is gone: a plug-in cancels what it scheduled
//   (MainQueue) and leaves every observation (NotificationCenter) there.
// - Commands: a page reaches only the commands the plug-in registered with
//   registerCommand (normally in its constructor or pluginInitialize);
//   execute runs one on the calling thread (the main thread) and answers
//   false for a name that is not registered. A command answers through
//   getCommandDelegate()->sendPluginResult with the command's callback id,
//   at once or later, from any thread.
// - The view a plug-in may cover is the host's overlay
//   (ContainerHost::getOverlay): widgets added with gtk_overlay_add_overlay
//   lie above the engine's view. ContainerHost::setInteractionEnabled stops
//   the engine's view taking input while something covers it.
// - Settings: ContainerHost::getSetting, names looked up in lower case.
// Main thread only, apart from the command delegate's two any-thread
// operations.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/container/CommandDelegate.h"
#include "linux/container/ContainerCommand.h"

namespace tarvo {
namespace container {

class ContainerHost;

class ContainerPlugin {
 public:
  typedef std::function<void(const ContainerCommand& command)> CommandHandler;

  virtual ~ContainerPlugin();

  // Called once the host and the command delegate are set.
  virtual void pluginInitialize() {}
  // Called once when the host ends or drops the plug-in.
  virtual void dispose() {}

  const std::string& getPluginName() const { return pluginName; }
  void setPluginName(const std::string& name) { pluginName = name; }
  // The host the plug-in belongs to (not owned); null before it was given
  // one and after dispose.
  ContainerHost* getHost() const { return host; }
  void setHost(ContainerHost* value) { host = value; }
  const SPCommandDelegate& getCommandDelegate() const { return commandDelegate; }
  void setCommandDelegate(const SPCommandDelegate& delegate) { commandDelegate = delegate; }

  bool hasCommand(const std::string& commandName) const;
  // The names of the registered commands, in byte order.
  std::vector<std::string> getCommandNames() const;
  // Runs the command registered under the command's name; false (and
  // nothing run) when there is none. What the handler throws reaches the
  // caller.
  bool execute(const ContainerCommand& command);

 protected:
  // Registers (or replaces) the handler of a command name.
  void registerCommand(const std::string& commandName, const CommandHandler& handler);

 private:
  std::string pluginName;
  ContainerHost* host = nullptr;
  SPCommandDelegate commandDelegate;
  std::map<std::string, CommandHandler> commands;
};

typedef std::shared_ptr<ContainerPlugin> SPContainerPlugin;

}  // namespace container
}  // namespace tarvo

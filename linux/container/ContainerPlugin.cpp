/*
 * Keeps a plug-in's commands in a map from name to handler: registerCommand fills it, and
 * hasCommand and execute look names up in it.
 */
#include "linux/container/ContainerPlugin.h"

namespace tarvo {
namespace container {

ContainerPlugin::~ContainerPlugin() {}

bool ContainerPlugin::hasCommand(const std::string& commandName) const {
  return commands.find(commandName) != commands.end();
}

std::vector<std::string> ContainerPlugin::getCommandNames() const {
  std::vector<std::string> names;
  for (const auto& entry : commands) names.push_back(entry.first);
  return names;
}

bool ContainerPlugin::execute(const ContainerCommand& command) {
  const auto found = commands.find(command.getCommandName());
  if (found == commands.end()) return false;
  // A copy: the handler may register commands and so move the map's entry.
  const CommandHandler handler = found->second;
  // The map is no longer touched here, so a handler may even replace its own entry while it runs.
  handler(command);
  return true;
}

void ContainerPlugin::registerCommand(const std::string& commandName, const CommandHandler& handler) {
  commands[commandName] = handler;
}

}  // namespace container
}  // namespace tarvo

// One call of a page into a plug-in: the callback id the result is sent
// back under, the plug-in's name, the command's name and its arguments.
//
// The arguments are a GVariant array "av" (each element a variant holding
// the page's value as PlatformObjectUtils converts it: strings "s", every
// number and boolean the double "d", arrays "av", objects "a{sv}", null
// the null marker). The command holds its own reference; copies share it.
// GVariants are immutable, so a command may be handed to another thread.
#pragma once

#include <glib.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tarvo {
namespace container {

class ContainerCommand {
 public:
  // arguments: an "av" array (borrowed; a floating reference is sunk), or
  // null for none. IllegalArgumentException for any other type.
  ContainerCommand(const std::string& callbackId, const std::string& pluginName, const std::string& commandName,
                   GVariant* arguments);

  const std::string& getCallbackId() const { return callbackId; }
  const std::string& getPluginName() const { return pluginName; }
  const std::string& getCommandName() const { return commandName; }

  // The "av" array; never null (empty when there were no arguments).
  GVariant* getArguments() const { return arguments.get(); }
  size_t getArgumentCount() const;
  // The value inside the variant at index, a new reference; null when the
  // index is out of range.
  GVariant* copyArgument(size_t index) const;
  // The argument as a string or a number when it is one; the default
  // otherwise (missing, null or another type).
  std::string getStringArgument(size_t index, const std::string& defaultValue) const;
  double getNumberArgument(size_t index, double defaultValue) const;

 private:
  std::string callbackId;
  std::string pluginName;
  std::string commandName;
  std::shared_ptr<GVariant> arguments;
};

}  // namespace container
}  // namespace tarvo

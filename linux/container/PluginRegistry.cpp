/*
 * Maps names to the functions that make plug-ins and engines, with a separate table for each kind.
 * Registering a name again replaces its factory. Finding an unknown name gives an empty function,
 * which the caller has to test before calling.
 */
#include "linux/container/PluginRegistry.h"

#include <map>

namespace tarvo {
namespace container {

namespace {

// Process-wide registries of factories, filled by static initialisers
// before the container starts: plugins and engines by name.
std::map<std::string, PluginRegistry::PluginFactory>& plugins() {
  // Built on the first call, so a static initialiser in another translation unit can register
  // whatever the initialisation order.
  static std::map<std::string, PluginRegistry::PluginFactory> table;
  return table;
}

std::map<std::string, PluginRegistry::EngineFactory>& engines() {
  static std::map<std::string, PluginRegistry::EngineFactory> table;
  return table;
}

}  // namespace

void PluginRegistry::registerPlugin(const std::string& factoryName, const PluginFactory& factory) {
  plugins()[factoryName] = factory;
}

void PluginRegistry::registerEngine(const std::string& engineName, const EngineFactory& factory) {
  engines()[engineName] = factory;
}

void PluginRegistry::unregisterPlugin(const std::string& factoryName) { plugins().erase(factoryName); }

PluginRegistry::PluginFactory PluginRegistry::findPlugin(const std::string& factoryName) {
  const auto found = plugins().find(factoryName);
  // The caller gets a copy, which stays usable after unregisterPlugin.
  return found == plugins().end() ? PluginFactory() : found->second;
}

PluginRegistry::EngineFactory PluginRegistry::findEngine(const std::string& engineName) {
  const auto found = engines().find(engineName);
  return found == engines().end() ? EngineFactory() : found->second;
}

}  // namespace container
}  // namespace tarvo

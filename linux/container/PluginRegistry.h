// The factories of plug-ins and engines, by the names the configuration
// uses. A library or program registers its own (normally from a static
// initialiser); the host looks them up when it makes a plug-in. Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "linux/container/ContainerPlugin.h"

namespace tarvo {
namespace container {

class ContainerHost;
class WebViewEngine;

class PluginRegistry {
 public:
  typedef std::function<SPContainerPlugin()> PluginFactory;
  // Makes the engine of host, whose view is width x height pixels.
  typedef std::function<std::shared_ptr<WebViewEngine>(const ContainerHost& host, int32_t width, int32_t height)>
      EngineFactory;

  // Registers (or replaces) a factory.
  static void registerPlugin(const std::string& factoryName, const PluginFactory& factory);
  static void registerEngine(const std::string& engineName, const EngineFactory& factory);
  static void unregisterPlugin(const std::string& factoryName);
  // The factory; an empty function when none has the name.
  static PluginFactory findPlugin(const std::string& factoryName);
  static EngineFactory findEngine(const std::string& engineName);
};

}  // namespace container
}  // namespace tarvo

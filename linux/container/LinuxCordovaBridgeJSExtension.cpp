/*
 * Takes a page's command call, looks the plug-in up through the current host and runs the command
 * registered under the method name. init makes the command delegate that carries results back to
 * this bridge; end and the destructor detach it. Detaching matters because plug-ins share
 * ownership of the delegate and may keep it longer than the bridge lives.
 */
#include "linux/container/LinuxCordovaBridgeJSExtension.h"

#include <glib.h>

#include "linux/container/ContainerHost.h"
#include "linux/container/LinuxCordovaCommandDelegate.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace cordova {

LinuxCordovaBridgeJSExtension::LinuxCordovaBridgeJSExtension() {}

LinuxCordovaBridgeJSExtension::~LinuxCordovaBridgeJSExtension() {
  if (commandDelegate) commandDelegate->detach();
}

SPClass LinuxCordovaBridgeJSExtension::getClass() const { return classObject; }

void LinuxCordovaBridgeJSExtension::init(const framework::SPServiceContext& context) {
  MultiplatformCordovaBridgeJSExtension::init(context);
  if (commandDelegate) commandDelegate->detach();
  commandDelegate = std::make_shared<LinuxCordovaCommandDelegate>(this);
}

void LinuxCordovaBridgeJSExtension::end() {
  // Detach comes before reset: reset drops only this bridge's reference, while a plug-in may still
  // hold another.
  if (commandDelegate) commandDelegate->detach();
  commandDelegate.reset();
  MultiplatformCordovaBridgeJSExtension::end();
}

bool LinuxCordovaBridgeJSExtension::exec(int64_t callbackId, const std::string& pluginName,
                                         const std::string& methodName, const SPArray& arguments) {
  container::ContainerHost* host = container::ContainerHost::getCurrent();
  // A missing host or delegate (before init, after end) gives a null plug-in and so shares the
  // error path of an unknown name.
  const container::SPContainerPlugin plugin =
      host && commandDelegate ? host->getCommandDelegate()->getCommandInstance(pluginName) : container::SPContainerPlugin();
  if (!plugin) {
    VREK_LOG_ERROR(
        "ERROR: Plugin '%s' not found, or is not a container plug-in. Check your plug-in mapping in the container "
        "configuration (its \"plugins\" member).",
        pluginName.c_str());
    return false;
  }
  if (!std::dynamic_pointer_cast<LinuxCordovaCommandDelegate>(plugin->getCommandDelegate())) {
    plugin->setCommandDelegate(commandDelegate);
  }
  // Tested before the arguments are converted, and so that the name gets logged: execute would
  // answer false without a word.
  if (!plugin->hasCommand(methodName)) {
    VREK_LOG_ERROR("ERROR: Method '%s' not defined in Plugin '%s'", methodName.c_str(), pluginName.c_str());
    return false;
  }
  GVariant* values = PlatformObjectUtils::fromSPArrayToGVariant(arguments);
  // The id travels as decimal text, 42 as "42"; sendPluginResult parses it back into a number.
  gchar* id = g_strdup_printf("%lld", static_cast<long long>(callbackId));
  const container::ContainerCommand command(id, pluginName, methodName, values);
  g_free(id);
  g_variant_unref(values);
  return plugin->execute(command);
}

std::string LinuxCordovaBridgeJSExtension::prompt(const std::string& text, const std::string&) { return text; }

std::string LinuxCordovaBridgeJSExtension::retrieveJsMessages(int32_t, bool) { return std::string(); }

}  // namespace cordova
}  // namespace tarvo

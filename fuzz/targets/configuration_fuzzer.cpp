// The framework configuration as the application reads it once deciphered:
// a property list, then the checks of every level. Every failure is one of
// the documented exceptions.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Exception.h"
#include "tarvo/framework/FrameworkConfiguration.h"
#include "tarvo/framework/PListUtils.h"

using tarvo::framework::FrameworkConfiguration;

namespace {

// Parses the input as a property list, then passes the result through checkRoot and
// checkApplicationContext to reach the modules dictionary. From there checkModules descends
// through modules, services and dependencies, giving each check the enclosing dictionary and a key
// just read from it, so the lookups are for entries that exist. An exception from one check ends
// the whole walk, and the entries after it go unchecked.
void checkModules(const tarvo::SPDictionary& modules) {
  for (const auto& module : *modules) {
    const FrameworkConfiguration::ModuleSettings settings = FrameworkConfiguration::checkModule(modules, module.first);
    // Settings can come back without services, and the loop below dereferences the pointer.
    if (!settings.services) continue;
    for (const auto& service : *settings.services) {
      const FrameworkConfiguration::ServiceSettings serviceSettings =
          FrameworkConfiguration::checkService(settings.services, module.first, service.first);
      FrameworkConfiguration::isMandatory(serviceSettings.service);
      const tarvo::SPDictionary dependencies = FrameworkConfiguration::getDependencies(serviceSettings.service);
      if (!dependencies) continue;
      for (const auto& dependency : *dependencies) {
        FrameworkConfiguration::checkDependency(dependencies, service.first, dependency.first);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Only tarvo::Exception counts as a refusal; another exception type would escape and end the
  // run.
  try {
    const tarvo::SPDictionary root = tarvo::framework::PListUtils::parsePList(text);
    const tarvo::SPDictionary context = FrameworkConfiguration::checkRoot(root);
    const FrameworkConfiguration::ApplicationContextSettings settings =
        FrameworkConfiguration::checkApplicationContext(context);
    if (settings.modules) checkModules(settings.modules);
  } catch (const tarvo::Exception&) {
  }
  return 0;
}

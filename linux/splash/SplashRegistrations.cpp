// The splash library's registrations: its plug-in factory for the
// container host, made when the library is loaded.
#include <memory>

#include "linux/container/PluginRegistry.h"
#include "linux/splash/SplashPlugin.h"

namespace tarvo {
namespace splash {
namespace {

struct Registrations {
  Registrations() {
    container::PluginRegistry::registerPlugin(SplashPlugin::FACTORY_NAME,
                                              []() { return std::make_shared<SplashPlugin>(); });
  }
};

const Registrations registrations;

}  // namespace
}  // namespace splash
}  // namespace tarvo

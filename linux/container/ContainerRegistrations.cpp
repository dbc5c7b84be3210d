// The reflective classes of the container, registered from this
// translation unit's static initialiser.
#include "linux/container/LinuxCordovaBridgeJSExtension.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace cordova {

SPClass LinuxCordovaBridgeJSExtension::classObject =
    InstantiableClassT<LinuxCordovaBridgeJSExtension>::getInstance("tarvo::cordova::LinuxCordovaBridgeJSExtension");

}  // namespace cordova
}  // namespace tarvo

// The reflective classes of the Linux debug service, registered from this
// translation unit's static initialiser.
#include "linux/debug/LinuxDebugService.h"
#include "tarvo/Class.h"

namespace tarvo {
namespace debug {

SPClass LinuxDebugService::classObject =
    InstantiableClassT<LinuxDebugService>::getInstance(LinuxDebugService::CLASS_NAME);

}  // namespace debug
}  // namespace tarvo

// The reflective classes of the application framework, registered from this
// translation unit's static initialiser.
#include "tarvo/Class.h"
#include "tarvo/debug/AbstractDebugService.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/Service.h"

namespace tarvo {
namespace framework {

SPClass Service::classObject = NonInstantiableClassT<Service>::getInstance("tarvo::framework::Service");
SPClass ApplicationDecisionMaker::classObject =
    NonInstantiableClassT<ApplicationDecisionMaker>::getInstance("tarvo::framework::ApplicationDecisionMaker");

}  // namespace framework

namespace debug {

SPClass DebugService::classObject = NonInstantiableClassT<DebugService>::getInstance("tarvo::debug::DebugService");
SPClass AbstractDebugService::classObject =
    NonInstantiableClassT<AbstractDebugService>::getInstance("tarvo::debug::AbstractDebugService");

}  // namespace debug
}  // namespace tarvo

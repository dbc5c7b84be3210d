// The reflective classes of the JavaScript runtime, registered from this
// translation unit's static initialiser.
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/Class.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

tarvo::SPClass JavaScriptServiceJSCore::classObject = tarvo::InstantiableClassT<JavaScriptServiceJSCore>::getInstance(
    "com::merovand::service::js::JavaScriptServiceJSCore");

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

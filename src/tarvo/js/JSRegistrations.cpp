// The reflective classes of the JavaScript runtime, registered from this
// translation unit's static initialiser.
#include "com/merovand/service/box2d/Box2DServiceJSExtension.h"
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/Class.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/ext/ExtensionService.h"

namespace tarvo {

SPClass ExtensionService::classObject = InstantiableClassT<ExtensionService>::getInstance("tarvo::ExtensionService");

namespace js {

SPClass JavaScriptService::classObject =
    NonInstantiableClassT<JavaScriptService>::getInstance("tarvo::js::JavaScriptService");

}  // namespace js
}  // namespace tarvo

namespace com {
namespace merovand {
namespace service {
namespace js {

tarvo::SPClass JavaScriptServiceJSCore::classObject = tarvo::InstantiableClassT<JavaScriptServiceJSCore>::getInstance(
    "com::merovand::service::js::JavaScriptServiceJSCore");

}  // namespace js

namespace box2d {

tarvo::SPClass Box2DServiceJSExtension::classObject = tarvo::InstantiableClassT<Box2DServiceJSExtension>::getInstance(
    "com::merovand::service::box2d::Box2DServiceJSExtension");

}  // namespace box2d
}  // namespace service
}  // namespace merovand
}  // namespace com

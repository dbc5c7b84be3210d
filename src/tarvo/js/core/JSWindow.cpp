#include "tarvo/js/core/JSWindow.h"

#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

void JSWindow::installMembers(JSContextRef ctx) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // Neither deletable nor writable: the script that clears the window at the
  // end of the context reaches every property through it.
  JSStringRef name = JSStringCreateWithUTF8CString("window");
  JSObjectSetProperty(ctx, global, name, global, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete,
                      nullptr);
  JSStringRelease(name);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "screen", JSScreen::JSClass()->makeObject(ctx), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "performance", JSPerformance::JSClass()->makeObject(ctx), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "location", JSLocation::JSClass()->makeObject(ctx), false);
}

void JSWindow::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Window";
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

#include "tarvo/js/core/JSWindow.h"

#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

void JSWindow::installMembers(JSContextRef ctx, const util::SPTimer& pageClock) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // Neither deletable nor writable: the script that clears the window at the
  // end of the context reaches every property through it.
  JSStringRef name = JSStringCreateWithUTF8CString("window");
  JSObjectSetProperty(ctx, global, name, global, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete,
                      nullptr);
  JSStringRelease(name);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "screen", JSScreen::JSClass()->makeObject(ctx), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "performance",
                                     JSPerformance::JSClass()->makeObjectWithTimer(ctx, pageClock), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "location", JSLocation::JSClass()->makeObject(ctx), false);
}

namespace {

const JSStaticFunction staticFunctions[] = {
    {"setInterval", JSWindow::SetInterval, kJSPropertyAttributeNone},
    {"setTimeout", JSWindow::SetTimeout, kJSPropertyAttributeNone},
    {"clearInterval", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"clearTimeout", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"requestAnimationFrame", JSWindow::RequestAnimationFrame, kJSPropertyAttributeNone},
    {"webkitRequestAnimationFrame", JSWindow::RequestAnimationFrame, kJSPropertyAttributeNone},
    {"cancelRequestAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"webkitCancelRequestAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"cancelAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"webkitCancelAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

void JSWindow::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Window";
  definition.staticFunctions = staticFunctions;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

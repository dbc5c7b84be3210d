#include "tarvo/js/core/JSWindow.h"

#include <set>

#include "tarvo/js/FinalizationQueue.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

WindowNode::WindowNode() : WebKitNode("window") { setTouchEnabled(true); }

bool WindowNode::supportsEvent(const std::string& type) {
  static const std::set<std::string> types{"error",         "load",     "resize",
                                           "orientationchange", "activate", "suspend",
                                           "deviceorientation", "devicemotion"};
  return types.count(type) != 0 || WebKitNode::supportsEvent(type);
}

SPWebKitNode JSWindow::getWindowNode(JSContextRef ctx) {
  if (ctx == nullptr) return SPWebKitNode();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, JSContextGetGlobalObject(ctx));
  return holder != nullptr ? *holder : SPWebKitNode();
}

void JSWindow::releaseWindowNode(JSContextRef ctx) {
  if (ctx == nullptr) return;
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  if (privateOf<SPWebKitNode>(ctx, global) == nullptr) return;
  SPWebKitNode* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(global));
  JSObjectSetPrivate(global, nullptr);
  delete holder;
}

void JSWindow::Initialize(JSContextRef, JSObjectRef object) {
  if (JSObjectGetPrivate(object) != nullptr) return;
  auto* holder = new SPWebKitNode(std::make_shared<WindowNode>());
  if (!JSObjectSetPrivate(object, holder)) {
    delete holder;
    return;
  }
  (*holder)->setJSObject(object);
}

// Only reached when the context went away without releaseWindowNode. The
// node's end calls the engine: it is freed on the main thread.
void JSWindow::Finalize(JSObjectRef object) {
  auto* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(object));
  if (holder != nullptr) FinalizationQueue::post([holder]() { delete holder; });
}

JSValueRef JSWindow::AddEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef* exception) {
  return JSNode::addEventListenerTo(ctx, getWindowNode(ctx), argumentCount, arguments, exception);
}

JSValueRef JSWindow::RemoveEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                         const JSValueRef arguments[], JSValueRef*) {
  return JSNode::removeEventListenerFrom(ctx, getWindowNode(ctx), argumentCount, arguments);
}

JSValueRef JSWindow::DispatchEvent(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = getWindowNode(ctx);
  if (node && argumentCount > 0 && JSValueIsObject(ctx, arguments[0])) {
    node->dispatchJSEvent(ctx, JSValueToObject(ctx, arguments[0], nullptr));
  }
  return JSValueMakeBoolean(ctx, true);
}

void JSWindow::installMembers(JSContextRef ctx, const util::SPTimer& pageClock) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // Listeners of the window's events are called with the page's own view of
  // the global object as `this`.
  if (SPWebKitNode node = getWindowNode(ctx)) node->setJSObject(global);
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

const JSStaticValue staticValues[] = {
    {"onload", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchstart", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchend", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchmove", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchcancel", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousedown", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousemove", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmouseup", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousecancel", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onerror", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction staticFunctions[] = {
    {"setInterval", JSWindow::SetInterval, kJSPropertyAttributeNone},
    {"setTimeout", JSWindow::SetTimeout, kJSPropertyAttributeNone},
    {"clearInterval", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"clearTimeout", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"addEventListener", JSWindow::AddEventListener, kJSPropertyAttributeNone},
    {"removeEventListener", JSWindow::RemoveEventListener, kJSPropertyAttributeNone},
    {"dispatchEvent", JSWindow::DispatchEvent, kJSPropertyAttributeNone},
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
  definition.staticValues = staticValues;
  definition.staticFunctions = staticFunctions;
  definition.initialize = Initialize;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

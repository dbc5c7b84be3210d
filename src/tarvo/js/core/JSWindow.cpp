/*
 * Defines what a page's global object offers to scripts: computed properties, on-event handlers, a
 * function table and the members set for each new global context. Handlers and events are not
 * stored on the global object but on the window node of the page's document, looked up from the
 * context at each access. installMembers does the work per context: it sets the plain members,
 * ends the window events of the previous context, starts new ones and routes script errors to the
 * node's "error" event. One class object serves successive contexts, so its stored window events
 * must be replaced each time.
 */
#include "tarvo/js/core/JSWindow.h"

#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/core/WindowEvents.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The window node of the page of ctx.
SPWebKitNode windowNode(JSContextRef ctx) {
  // A context without a page gives an empty pointer, which the callers test before they touch the
  // node.
  PageRuntime* context = PageRuntime::of(ctx);
  return context != nullptr ? context->getDocument().getWindowNode() : SPWebKitNode();
}

// Empty without an application; the callers then fall back to a pixel ratio of 1 and an
// orientation value of 0.
framework::SPSystemInfo systemInfo() {
  framework::SPApplication application = framework::Application::getInstance();
  return application ? application->getSystemInfo() : framework::SPSystemInfo();
}

// Raises the window's "error" event with the exception, the file and the
// line. An exception thrown by an "error" listener is reported without a
// further event, so a failing listener cannot raise events without end.
struct ErrorDispatch {
  // Kept in the state of the page's realm, so one page busy with an error does not silence the
  // errors of another.
  bool dispatching = false;
};

void dispatchError(JSContextRef ctx, JSValueRef exception, const std::string& file, const std::string& line) {
  // A reference into the realm's state, not a copy: a nested call made while a listener runs must
  // see the flag set below.
  bool& dispatching = PageRealm::of(ctx).state<ErrorDispatch>().dispatching;
  SPWebKitNode node = windowNode(ctx);
  // Both tests come before the flag is set, so an early return cannot leave it set and block later
  // errors.
  if (dispatching || !node) return;
  dispatching = true;
  // Listeners get three positional values: the exception itself, or undefined when there is none,
  // then the file and the line, the latter as a string and not a number.
  const JSValueRef arguments[] = {exception != nullptr ? exception : JSValueMakeUndefined(ctx),
                                  JSUtilities::StringToJSValue(ctx, file), JSUtilities::StringToJSValue(ctx, line)};
  node->dispatchEventWithArguments("error", 3, arguments);
  dispatching = false;
}

// --- Static values.

JSValueRef GetGlobal(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  // Serves both "self" and "top", so a script that compares the two to find out whether it runs in
  // a frame finds them equal.
  return JSContextGetGlobalObject(ctx);
}

// Converts the application's scaled width to the page's own units: 960 at a viewport scale of 2
// reads as 480. Without an application or a page it is 0.
JSValueRef GetInnerWidth(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  framework::SPApplication application = framework::Application::getInstance();
  PageRuntime* context = PageRuntime::of(ctx);
  if (!application || context == nullptr) return JSValueMakeNumber(ctx, 0);
  // The cast keeps the fraction whatever type the scale has: 1001 at a scale of 2 gives 500.5.
  return JSValueMakeNumber(ctx, static_cast<double>(application->getScaledWidth()) / context->getDocument().getViewportScale());
}

// Follows the same rule as innerWidth, so both must change together or the page's proportions
// would be wrong.
JSValueRef GetInnerHeight(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  framework::SPApplication application = framework::Application::getInstance();
  PageRuntime* context = PageRuntime::of(ctx);
  if (!application || context == nullptr) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, static_cast<double>(application->getScaledHeight()) / context->getDocument().getViewportScale());
}

// Falls back to 1 when no system information is available, so scripts that multiply or divide by
// the ratio keep working.
JSValueRef GetDevicePixelRatio(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  framework::SPSystemInfo info = systemInfo();
  return JSValueMakeNumber(ctx, info ? static_cast<double>(info->getScreenDensity()) : 1.0);
}

// The ratio is the screen's: an assignment is accepted and changes nothing.
bool SetIgnored(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*) { return true; }

// The interface orientation in degrees: portrait 0, upside down 180,
// landscape left -90, landscape right 90.
JSValueRef GetOrientation(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  framework::SPSystemInfo info = systemInfo();
  const int32_t orientation = info ? info->getInterfaceOrientation() : 0;
  // Upright portrait has no case of its own: it shares the default with values not listed here,
  // and both answer 0.
  switch (orientation) {
    case framework::ORIENTATION_PORTRAIT_UPSIDE_DOWN:
      return JSValueMakeNumber(ctx, 180);
    case framework::ORIENTATION_LANDSCAPE_LEFT:
      return JSValueMakeNumber(ctx, -90);
    case framework::ORIENTATION_LANDSCAPE_RIGHT:
      return JSValueMakeNumber(ctx, 90);
    default:
      return JSValueMakeNumber(ctx, 0);
  }
}

// Stands behind pageXOffset and pageYOffset. It agrees with scrollTo, which is bound to a function
// that does nothing.
JSValueRef GetZero(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) { return JSValueMakeNumber(ctx, 0); }

// The on-event properties: the handler of the type named without "on" on
// the window node.
JSValueRef GetHandler(JSContextRef ctx, JSObjectRef, JSStringRef propertyName, JSValueRef*) {
  SPWebKitNode node = windowNode(ctx);
  if (!node) return JSValueMakeNull(ctx);
  // Cuts off the leading "on", so "onload" asks for "load". This relies on the table binding the
  // function only to names that start with those two letters.
  JSObjectRef handler = node->getEventHandler(JSUtilities::JSStringToString(propertyName).substr(2));
  // A missing handler reads as null, not undefined, so scripts can compare it with null.
  return handler != nullptr ? static_cast<JSValueRef>(handler) : JSValueMakeNull(ctx);
}

// A function becomes the handler; null and undefined remove it; another
// value removes it and throws, as on every node.
bool storeHandler(JSContextRef ctx, JSStringRef propertyName, JSValueRef value, JSValueRef* exception) {
  SPWebKitNode node = windowNode(ctx);
  // Returning true tells the engine that the assignment was handled. With false it would look
  // further for a place to store the value, and could leave an ordinary property on the global
  // object.
  if (!node) return true;
  const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
  // The object test comes first because the conversion would otherwise wrap a primitive such as 5
  // in an object.
  JSObjectRef function = JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
  if (function != nullptr && JSObjectIsFunction(ctx, function)) {
    node->setEventHandler(type, function, ctx);
    return true;
  }
  // Runs before the type check of the value, so a wrong assignment also clears the old handler:
  // after window.onload = 5 no "load" handler is left and the script gets the exception.
  node->setEventHandler(type, nullptr, ctx);
  if (!JSValueIsNull(ctx, value) && !JSValueIsUndefined(ctx, value) && exception != nullptr) {
    *exception = JSUtilities::StringToJSValue(ctx, "The given value for " + type + " event is not a function.");
  }
  // The assignment counts as handled even when it throws; the error travels through the exception
  // parameter alone.
  return true;
}

bool SetHandler(JSContextRef ctx, JSObjectRef, JSStringRef propertyName, JSValueRef value, JSValueRef* exception) {
  return storeHandler(ctx, propertyName, value, exception);
}

// ondeviceorientation and ondevicemotion also start and stop the sensors.
bool SetSensorHandler(JSContextRef ctx, JSObjectRef, JSStringRef propertyName, JSValueRef value,
                      JSValueRef* exception) {
  // Must come before the sensor rule, which depends on the listeners present after the change.
  storeHandler(ctx, propertyName, value, exception);
  // Applied after a removal as well as after a new handler, and also when the value was refused,
  // since the old handler is gone by then. The pointer is null while no window events are
  // installed.
  if (const std::shared_ptr<WindowEvents>& events = JSWindow::JSClass()->getWindowEvents()) events->applySensorRule();
  return true;
}

// The two device properties need SetSensorHandler; with the plain setter the handler would be
// stored but the sensors would not follow. "parent" is not in this table because installMembers
// sets it as an ordinary property.
const JSStaticValue staticValues[] = {
    {"self", GetGlobal, nullptr, kJSPropertyAttributeNone},
    {"innerWidth", GetInnerWidth, nullptr, kJSPropertyAttributeNone},
    {"innerHeight", GetInnerHeight, nullptr, kJSPropertyAttributeNone},
    {"devicePixelRatio", GetDevicePixelRatio, SetIgnored, kJSPropertyAttributeNone},
    {"onload", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"ontouchstart", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"ontouchend", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"ontouchmove", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"ontouchcancel", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"onmousedown", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"onmousemove", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"onmouseup", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"onmousecancel", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"ondeviceorientation", GetHandler, SetSensorHandler, kJSPropertyAttributeNone},
    {"ondevicemotion", GetHandler, SetSensorHandler, kJSPropertyAttributeNone},
    {"onvrekappfinish", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"onerror", GetHandler, SetHandler, kJSPropertyAttributeNone},
    {"top", GetGlobal, nullptr, kJSPropertyAttributeNone},
    {"orientation", GetOrientation, nullptr, kJSPropertyAttributeNone},
    {"pageXOffset", GetZero, nullptr, kJSPropertyAttributeNone},
    {"pageYOffset", GetZero, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

// Several names share one function: both clear calls, and the plain and prefixed animation frame
// names. A change to such a function therefore shows under all its names.
const JSStaticFunction staticFunctions[] = {
    {"alert", JSWindow::Alert, kJSPropertyAttributeNone},
    {"confirm", JSWindow::Confirm, kJSPropertyAttributeNone},
    {"prompt", JSWindow::Prompt, kJSPropertyAttributeNone},
    {"setInterval", JSWindow::SetInterval, kJSPropertyAttributeNone},
    {"setTimeout", JSWindow::SetTimeout, kJSPropertyAttributeNone},
    {"clearInterval", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"clearTimeout", JSWindow::ClearTimer, kJSPropertyAttributeNone},
    {"addEventListener", JSWindow::AddEventListener, kJSPropertyAttributeNone},
    {"removeEventListener", JSWindow::RemoveEventListener, kJSPropertyAttributeNone},
    {"getComputedStyle", JSWindow::GetComputedStyle, kJSPropertyAttributeNone},
    {"scrollTo", JSWindow::DoNothing, kJSPropertyAttributeNone},
    {"postMessage", JSWindow::PostMessage, kJSPropertyAttributeNone},
    {"btoa", JSWindow::Btoa, kJSPropertyAttributeNone},
    {"atob", JSWindow::Atob, kJSPropertyAttributeNone},
    {"dispatchEvent", JSWindow::DispatchEvent, kJSPropertyAttributeNone},
    {"requestAnimationFrame", JSWindow::RequestAnimationFrame, kJSPropertyAttributeNone},
    {"webkitRequestAnimationFrame", JSWindow::RequestAnimationFrame, kJSPropertyAttributeNone},
    {"cancelRequestAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"webkitCancelRequestAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"cancelAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"webkitCancelAnimationFrame", JSWindow::CancelAnimationFrame, kJSPropertyAttributeNone},
    {"focus", JSWindow::DoNothing, kJSPropertyAttributeNone},
    {"open", JSWindow::Open, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Call it once for each new global context. The plain members are set even if the context has no
// page; window events and error reporting need the window node as well.
void JSWindow::installMembers(JSContextRef ctx, const util::SPTimer& pageClock) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // Neither deletable nor writable: the script that clears the window at the
  // end of the context reaches every property through it.
  JSStringRef name = JSStringCreateWithUTF8CString("window");
  // Set through the engine's own call because that is where the two attributes can be passed.
  JSObjectSetProperty(ctx, global, name, global, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete,
                      nullptr);
  // A string made with a Create function belongs to the caller, so it has to be released here.
  JSStringRelease(name);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "screen", JSScreen::JSClass()->makeObject(ctx), false);
  JSUtilities::SetPropertyAsString(ctx, global, "name", std::string(), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "performance",
                                     JSPerformance::JSClass()->makeObjectWithTimer(ctx, pageClock), false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "location", JSLocation::JSClass()->makeObject(ctx), false);
  // The page is its own parent, in line with "top" and "self".
  JSUtilities::SetPropertyAsJSObject(ctx, global, "parent", global, false);
  // This class object outlives global contexts, so events of an earlier one may still be here.
  // They are ended explicitly because dropping this pointer would not stop them while another
  // owner holds them.
  if (windowEvents) windowEvents->end();
  // Cleared before the early return below, so that getWindowEvents answers null for a context
  // without a window node instead of the previous context's events.
  windowEvents.reset();
  PageRuntime* context = PageRuntime::of(ctx);
  SPWebKitNode node = context != nullptr ? context->getDocument().getWindowNode() : SPWebKitNode();
  // A node is only found through a page, so past this line the page pointer is known to be valid
  // too.
  if (!node) return;
  windowEvents = std::make_shared<WindowEvents>(ctx, node);
  windowEvents->start();
  // From here on a script error reported for this page reaches dispatchError and becomes an
  // "error" event on the window node.
  context->getErrors().setErrorDispatcher(dispatchError);
}

// No parent class is passed, so the window inherits nothing from nodes. That is why its listener
// functions and on-event properties are listed in its own tables.
void JSWindow::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Window";
  definition.staticValues = staticValues;
  definition.staticFunctions = staticFunctions;
  createClass(definition);
}

// Only the name is filled in: the class brings no properties or functions of its own, so values on
// an event object have to be set on that object.
void JSDeviceOrientationEvent::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "DeviceOrientationEvent";
  createClass(definition);
}

// Built like the orientation class, but kept separate so that scripts can tell the two kinds of
// event apart.
void JSDeviceMotionEvent::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "DeviceMotionEvent";
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

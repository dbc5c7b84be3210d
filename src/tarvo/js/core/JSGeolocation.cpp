/*
 * Carries calls from page scripts to the location service and its answers back to the page's
 * callbacks. The script functions check their arguments and pass them to the node, which swaps its
 * listeners and starts or stops the service. Updates and errors arrive in locationUpdated and
 * locationError, which check that page and context are still there before they touch a JavaScript
 * value. Both directions share the listener lists, hasPosition and the two protected objects.
 * attach has to run once a shared pointer owns the node, and end undoes it.
 */
#include "tarvo/js/core/JSGeolocation.h"

#include <exception>
#include <memory>

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

const char* const GeolocationNode::POSITION_SUCCESS = "positionsuccess";
const char* const GeolocationNode::POSITION_ERROR = "positionerror";
const char* const GeolocationNode::WATCH_SUCCESS = "watchsuccess";
const char* const GeolocationNode::WATCH_ERROR = "watcherrror";

namespace {

void setNumber(JSContextRef ctx, JSObjectRef object, const char* name, double value) {
  JSUtilities::SetPropertyAsJSValue(ctx, object, name, JSValueMakeNumber(ctx, value), false);
}

// The node of `this` when it is a Geolocation object; null for anything
// else. The object holds the node for as long as a call on it runs.
GeolocationNode* geolocationNodeOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSGeolocation::privateOf<SPWebKitNode>(ctx, value);
  // The holder is typed for a plain WebKitNode, so the cast decides whether it is this kind of
  // node; an empty holder gives null too.
  return holder != nullptr ? dynamic_cast<GeolocationNode*>(holder->get()) : nullptr;
}

JSObjectRef errorObject(JSContextRef ctx, const SPError& error) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  JSUtilities::SetPropertyAsString(ctx, object, "message", error ? error->getMessage() : std::string(), false);
  // The code passes through uint32_t, so -1 would reach the script as 4294967295. Without an error
  // object the message is empty and the code 0.
  setNumber(ctx, object, "code", error ? static_cast<double>(static_cast<uint32_t>(error->getCode())) : 0.0);
  return object;
}

}  // namespace

GeolocationNode::GeolocationNode(JSContextRef ctx) : WebKitNode(ctx, "geolocation") {}

void GeolocationNode::attach(JSContextRef ctx) {
  framework::SPApplication application = framework::Application::getInstance();
  locationManager = application ? application->getLocationManager() : location::SPLocationManager();
  JSObjectRef position = JSObjectMake(ctx, nullptr, nullptr);
  JSObjectRef coords = JSObjectMake(ctx, nullptr, nullptr);
  JSUtilities::SetPropertyAsJSObject(ctx, position, "coords", coords, false);
  // Made before the check for a service, so the position objects exist even when the application
  // has none.
  positionObject = std::make_shared<JSProtectedObject>(ctx, position);
  // Protected on its own as well: locationUpdated writes to coords directly and need not read it
  // back from an object the page has had in its hands.
  coordsObject = std::make_shared<JSProtectedObject>(ctx, coords);
  if (!locationManager) return;
  try {
    if (!locationManager->isInitialized()) locationManager->init();
    // The service takes a shared pointer to the listener, which is why this cannot happen in the
    // constructor. If init throws, the registration is skipped and only the log tells of it.
    locationManager->addLocationListener(std::dynamic_pointer_cast<GeolocationNode>(getSPNode()));
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Geolocation could not use the location service: %s", e.what());
  }
}

void GeolocationNode::end() {
  if (locationManager) {
    // The local copy keeps the manager usable while the member is already null. A second end, or a
    // start or stop requested during the removal, then finds no manager and does nothing.
    const location::SPLocationManager manager = locationManager;
    locationManager.reset();
    try {
      // Removal compares the listener's address: a plain pointer suffices
      // here, where the node may already be leaving its shared owners.
      manager->removeLocationListener(
          location::SPLocationListener(std::shared_ptr<location::LocationListener>(), this));
      if (manager->isInitialized()) {
        if (manager->isStarted()) manager->stop();
        manager->end();
      }
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Geolocation could not leave the location service: %s", e.what());
    }
  }
  // Outside the try block, so the objects are dropped even when the service throws. A late update
  // or delivery sees the null members and returns.
  positionObject.reset();
  coordsObject.reset();
  WebKitNode::end();
}

bool GeolocationNode::hasListeners(const char* type) {
  // find adds no entry for an unknown type, and an entry whose list has become empty counts as no
  // listeners.
  auto entry = listeners.find(type);
  return entry != listeners.end() && !entry->second.empty();
}

void GeolocationNode::startService() {
  if (!locationManager) return;
  try {
    // A request made while a watch is running finds the service started and just waits for the
    // next update.
    if (!locationManager->isStarted()) locationManager->start();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Geolocation could not start the location service: %s", e.what());
  }
}

void GeolocationNode::stopServiceUnlessWatched() {
  // Only a watch keeps the service running; a pending getCurrentPosition is not counted.
  // deliverCurrentPosition therefore removes its listeners before it calls
  // stopServiceUnlessWatched.
  if (!locationManager || hasListeners(WATCH_SUCCESS)) return;
  try {
    if (locationManager->isStarted()) locationManager->stop();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Geolocation could not stop the location service: %s", e.what());
  }
}

void GeolocationNode::getCurrentPosition(JSContextRef ctx, JSObjectRef success, JSObjectRef error) {
  if (isEnded()) return;
  // One request is pending at a time: a second call before the answer replaces the callbacks of
  // the first.
  removeEventListeners(POSITION_SUCCESS);
  removeEventListeners(POSITION_ERROR);
  addEventListener(POSITION_SUCCESS, ctx, success);
  addEventListener(POSITION_ERROR, ctx, error);
  if (!hasPosition) {
    startService();
    return;
  }
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) return;
  // Weak, so that the scheduled call does not keep the node alive. If the node is gone or ended by
  // then, nothing is delivered.
  const std::weak_ptr<WebKitNode> weak = getSPNode();
  // Two calls in one script schedule two deliveries: the first answers the callbacks of the second
  // call and removes them, and the second delivery finds none.
  application->getScheduler()->scheduleFunctionCallAfterDelay(
      [weak]() {
        std::shared_ptr<GeolocationNode> node = std::dynamic_pointer_cast<GeolocationNode>(weak.lock());
        if (node && !node->isEnded()) node->deliverCurrentPosition();
      },
      0);
}

void GeolocationNode::watchPosition(JSContextRef ctx, JSObjectRef success, JSObjectRef error) {
  if (isEnded()) return;
  removeEventListeners(WATCH_ERROR);
  removeEventListeners(WATCH_SUCCESS);
  addEventListener(WATCH_ERROR, ctx, error);
  addEventListener(WATCH_SUCCESS, ctx, success);
  // Started even when a position is already known: a watch is not given the last one but waits for
  // the next update.
  startService();
}

void GeolocationNode::clearWatch() {
  // A pending getCurrentPosition is dropped along with the watch. No callback waits after that, so
  // the service is stopped without asking hasListeners.
  removeEventListeners(POSITION_SUCCESS);
  removeEventListeners(POSITION_ERROR);
  removeEventListeners(WATCH_SUCCESS);
  removeEventListeners(WATCH_ERROR);
  if (!locationManager) return;
  try {
    if (locationManager->isStarted()) locationManager->stop();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Geolocation could not stop the location service: %s", e.what());
  }
}

void GeolocationNode::locationUpdated(const location::SPLocationManager&, const location::SPLocation& location) {
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  JSContextRef ctx = liveContext();
  if (ctx == nullptr || !location || !positionObject || !coordsObject) return;
  // Holds the node until the method returns, since a callback may release the other owners.
  SPWebKitNode self = getSPNode();
  JSObjectRef coords = coordsObject->getObject();
  JSObjectRef position = positionObject->getObject();
  if (coords == nullptr || position == nullptr) return;
  // The same two objects are written on each update, so a position that a callback has kept
  // changes with the next one.
  setNumber(ctx, coords, "longitude", location->longitude);
  setNumber(ctx, coords, "latitude", location->latitude);
  setNumber(ctx, coords, "altitude", location->altitude);
  setNumber(ctx, coords, "speed", location->speed);
  setNumber(ctx, coords, "accuracy", location->accuracy);
  const double seconds = location->timestamp ? static_cast<double>(location->timestamp->getSecondsSince1970()) : 0.0;
  // The service counts seconds, the script gets milliseconds: 1500 becomes 1500000. A location
  // without a timestamp gives 0.
  setNumber(ctx, position, "timestamp", seconds * 1000.0);
  // Never set back, not even by clearWatch: from now on getCurrentPosition schedules a delivery
  // instead of starting the service.
  hasPosition = true;
  deliverCurrentPosition();
  // The callback just run may have ended the node, which drops positionObject, so both are checked
  // again before the watch is served.
  if (isEnded() || !positionObject) return;
  JSValueRef argument = positionObject->getValue();
  dispatchEventWithArguments(WATCH_SUCCESS, 1, &argument);
}

void GeolocationNode::deliverCurrentPosition() {
  // Opens its own scope because the scheduled call from getCurrentPosition arrives without one.
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  if (liveContext() == nullptr || !positionObject) return;
  SPWebKitNode self = getSPNode();
  // Held: a callback may end the context, which drops the member.
  const SPJSProtectedObject position = positionObject;
  JSValueRef argument = position->getValue();
  dispatchEventWithArguments(POSITION_SUCCESS, 1, &argument);
  removeEventListeners(POSITION_SUCCESS);
  // The error callback goes with the success callback, so an answered request cannot get an error
  // later.
  removeEventListeners(POSITION_ERROR);
  // If the callback ended the node, locationManager is null and this does nothing.
  stopServiceUnlessWatched();
}

void GeolocationNode::locationError(const location::SPLocationManager&, const SPError& error) {
  const CurrentPageScope scope(getPage());
  if (!scope) return;
  JSContextRef ctx = liveContext();
  if (ctx == nullptr) return;
  SPWebKitNode self = getSPNode();
  if (hasListeners(POSITION_ERROR)) {
    JSValueRef argument = errorObject(ctx, error);
    dispatchEventWithArguments(POSITION_ERROR, 1, &argument);
    // An error answers the single request, so both its callbacks go. The listeners of a watch
    // stay, and later updates still reach it.
    removeEventListeners(POSITION_ERROR);
    removeEventListeners(POSITION_SUCCESS);
  }
  // The context is fetched again because the error callback may have ended it; the earlier pointer
  // must not be used after that.
  if (isEnded() || (ctx = liveContext()) == nullptr) return;
  stopServiceUnlessWatched();
  if (hasListeners(WATCH_ERROR)) {
    // A new object, so changes the first callback made to its error do not show up here.
    JSValueRef argument = errorObject(ctx, error);
    dispatchEventWithArguments(WATCH_ERROR, 1, &argument);
  }
}

// --- The class.

namespace {

const char* const CURRENT_POSITION_ARGUMENTS =
    "navigator.geolocation.getCurrentPosition needs at least 2 arguments (success and error callbacks)";
const char* const WATCH_POSITION_ARGUMENTS =
    "navigator.geolocation.watchPosition needs at least 2 arguments (success and error callbacks)";

// The watch id of every watchPosition: there is one watch per object.
const double WATCH_ID = 2;

// Fewer than two callbacks are refused with a warning in the log.
JSValueRef GetCurrentPosition(JSContextRef ctx, GeolocationNode& node, size_t argumentCount,
                              const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 2) {
    VREK_LOG_WARNING_TAG("JS", "%s", CURRENT_POSITION_ARGUMENTS);
    return nullptr;
  }
  node.getCurrentPosition(ctx, JSUtilities::ValueToObject(ctx, arguments[0]),
                          JSUtilities::ValueToObject(ctx, arguments[1]));
  return nullptr;
}

JSValueRef WatchPosition(JSContextRef ctx, GeolocationNode& node, size_t argumentCount, const JSValueRef arguments[],
                         JSValueRef*) {
  if (argumentCount < 2) {
    // A refused call leaves an existing watch in place; the id is returned in both cases.
    VREK_LOG_WARNING_TAG("JS", "%s", WATCH_POSITION_ARGUMENTS);
  } else {
    node.watchPosition(ctx, JSUtilities::ValueToObject(ctx, arguments[0]),
                       JSUtilities::ValueToObject(ctx, arguments[1]));
  }
  return JSValueMakeNumber(ctx, WATCH_ID);
}

JSValueRef ClearWatch(JSContextRef, GeolocationNode& node, size_t, const JSValueRef[], JSValueRef*) {
  // The id a script passes is not read: with one watch per object, clearWatch(2) and clearWatch()
  // do the same.
  node.clearWatch();
  return nullptr;
}

const JSStaticFunction staticFunctions[] = {
    {"getCurrentPosition", JSGeolocation::GetCurrentPosition, kJSPropertyAttributeNone},
    {"watchPosition", JSGeolocation::WatchPosition, kJSPropertyAttributeNone},
    {"clearWatch", JSGeolocation::ClearWatch, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// The minimum of 0 lets calls with too few arguments through to the functions above, which count
// them and log their own warning.
VREK_JS_FUNCTION(JSGeolocation::GetCurrentPosition, Geolocation, geolocationNodeOf, getCurrentPosition,
                 core::GetCurrentPosition, 0, SILENT)
VREK_JS_FUNCTION(JSGeolocation::WatchPosition, Geolocation, geolocationNodeOf, watchPosition, core::WatchPosition, 0,
                 SILENT)
VREK_JS_FUNCTION(JSGeolocation::ClearWatch, Geolocation, geolocationNodeOf, clearWatch, core::ClearWatch, 0, SILENT)

JSObjectRef JSGeolocation::makeObject(JSContextRef ctx) {
  std::shared_ptr<GeolocationNode> node = std::make_shared<GeolocationNode>(ctx);
  // Must follow make_shared, because attach asks the node for its own shared pointer.
  node->attach(ctx);
  // The object's private data is a shared pointer on the heap, the type geolocationNodeOf reads
  // back.
  return makeObject(ctx, new SPWebKitNode(node));
}

void JSGeolocation::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Geolocation";
  definition.staticFunctions = staticFunctions;
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

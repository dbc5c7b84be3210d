// The window's device, network and message events (WindowEvents).
#include <exception>

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/WindowEvents.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// Passes the system information's notifications on while the window events
// live; the system information holds it, not the window events.
class NetworkForwarder : public framework::NetworkStateListener {
 public:
  explicit NetworkForwarder(const std::weak_ptr<WindowEvents>& target) : target(target) {}
  // Does nothing once the window events are gone. While they live, the locked pointer keeps them
  // alive until the listeners they dispatch to have returned.
  void networkStateChanged(bool reachable) override {
    std::shared_ptr<WindowEvents> events = target.lock();
    if (events) events->networkStateChanged(reachable);
  }

 private:
  // Weak because the window events hold this forwarder in networkListener: a strong pointer back
  // would form a cycle that only end() could break.
  std::weak_ptr<WindowEvents> target;
};

// Null while there is no application, as may happen during shutdown, so callers test the result
// before use.
framework::SPSystemInfo systemInfo() {
  framework::SPApplication application = framework::Application::getInstance();
  return application ? application->getSystemInfo() : framework::SPSystemInfo();
}

SPJSProtectedObject protectedEvent(JSContextRef ctx, JSObjectRef global, const std::string& type) {
  JSObjectRef event = JSEvent::makeEvent(ctx, global, type);
  return std::make_shared<JSProtectedObject>(ctx, event);
}

void setNumber(JSContextRef ctx, JSObjectRef object, const char* name, double value) {
  JSUtilities::SetPropertyAsJSValue(ctx, object, name, JSValueMakeNumber(ctx, value), false);
}

}  // namespace

// The four objects are made once and refilled for each dispatch, so a listener that keeps an event
// sees the values of later ones. Nothing is registered here, since shared_from_this() does not
// work inside a constructor; start() does that.
WindowEvents::WindowEvents(JSContextRef ctx, const SPWebKitNode& node) : window(node) {
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  orientationEvent = protectedEvent(ctx, global, "deviceorientation");
  motionEvent = protectedEvent(ctx, global, "devicemotion");
  // Never dispatched itself: it only holds x, y and z for the motion event.
  accelerationObject = protectedEvent(ctx, global, std::string());
  messageEvent = protectedEvent(ctx, global, "message");
  // Motion events carry the latest readings of both sensors: the
  // acceleration holder twice and the orientation event as rotationRate.
  JSObjectRef motion = motionEvent->getObject();
  // The links are made once and by reference, so a later write to the holder shows in the motion
  // event without setting these properties again. An x of 1.5 reads as 1.5 under both acceleration
  // names.
  JSUtilities::SetPropertyAsJSObject(ctx, motion, "acceleration", accelerationObject->getObject(), false);
  JSUtilities::SetPropertyAsJSObject(ctx, motion, "accelerationIncludingGravity", accelerationObject->getObject(),
                                     false);
  JSUtilities::SetPropertyAsJSObject(ctx, motion, "rotationRate", orientationEvent->getObject(), false);
}

WindowEvents::~WindowEvents() {
  if (!ended) end();
}

// Needs an object already owned by a shared_ptr; otherwise shared_from_this() throws
// std::bad_weak_ptr.
void WindowEvents::start() {
  const std::weak_ptr<WindowEvents> self = shared_from_this();
  if (framework::SPSystemInfo info = systemInfo()) {
    networkListener = std::make_shared<NetworkForwarder>(self);
    info->addNetworkStateListener(networkListener);
  }
  if (SPWebKitNode node = window.lock()) {
    // The weak capture keeps the node from prolonging the life of the window events. If end() has
    // already run, the call from here returns at once.
    node->addDestroyCallback([self](WebKitNode*) {
      if (std::shared_ptr<WindowEvents> events = self.lock()) events->end();
    });
  }
}

void WindowEvents::end() {
  if (ended) return;
  // Set before the teardown, so that a nested call returns and liveContext() answers null to a
  // reading that arrives meanwhile.
  ended = true;
  // A sensor failure must not skip the releases below, nor leave the destructor, where an escaping
  // exception would terminate the process.
  try {
    stopGyroscope();
    stopAccelerometer();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "The window could not stop the motion sensors: %s", e.what());
  }
  if (networkListener) {
    if (framework::SPSystemInfo info = systemInfo()) info->removeNetworkStateListener(networkListener);
    networkListener.reset();
  }
  orientationEvent.reset();
  motionEvent.reset();
  accelerationObject.reset();
  messageEvent.reset();
}

// Null once the window events have ended, or when the node, its page or its context is gone. The
// event methods use it as their test that dispatching still makes sense.
JSContextRef WindowEvents::liveContext() const {
  if (ended) return nullptr;
  const SPWebKitNode node = window.lock();
  PageRuntime* context = node ? node->getPage().get() : nullptr;
  return context != nullptr ? context->getGlobalContext() : nullptr;
}

// --- The sensor rule.

void WindowEvents::applySensorRule() {
  SPWebKitNode node = window.lock();
  if (ended || !node) return;
  const uint32_t orientation = node->getEventListenerCount("deviceorientation");
  const uint32_t motion = node->getEventListenerCount("devicemotion");
  try {
    // Motion events need readings of both sensors, orientation events the gyroscope alone. One
    // orientation listener and no motion listener run only the gyroscope; one motion listener
    // alone runs both; none stops both. The counts are read afresh, so repeated calls do no harm.
    if (orientation + motion > 0) {
      startGyroscope();
    } else {
      stopGyroscope();
    }
    if (motion > 0) {
      startAccelerometer();
    } else {
      stopAccelerometer();
    }
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "The window could not start or stop a motion sensor: %s", e.what());
  }
}

void WindowEvents::startGyroscope() {
  // The member doubles as the mark that this object is listening, which prevents a second
  // registration.
  if (gyroscope) return;
  framework::SPApplication application = framework::Application::getInstance();
  input::SPGyroscope sensor = application ? application->getGyroscope() : input::SPGyroscope();
  if (!sensor) return;
  sensor->addGyroscopeListener(shared_from_this());
  // Kept before start(), so that if starting throws, stopGyroscope() still finds the sensor and
  // can detach from it.
  gyroscope = sensor;
  if (!sensor->isStarted()) sensor->start();
}

void WindowEvents::stopGyroscope() {
  if (!gyroscope) return;
  // The local copy keeps the sensor usable after the member is cleared.
  input::SPGyroscope sensor = gyroscope;
  gyroscope.reset();
  // A reading from before the stop must not be paired with one taken after a restart.
  gyroscopeFresh = false;
  if (sensor->isStarted()) sensor->stop();
  // Gone already when this runs from the destructor.
  if (std::shared_ptr<WindowEvents> self = weak_from_this().lock()) sensor->removeGyroscopeListener(self);
}

void WindowEvents::startAccelerometer() {
  if (accelerometer) return;
  framework::SPApplication application = framework::Application::getInstance();
  input::SPAccelerometer sensor = application ? application->getAccelerometer() : input::SPAccelerometer();
  if (!sensor) return;
  sensor->addAccelerometerListener(shared_from_this());
  accelerometer = sensor;
  if (!sensor->isStarted()) sensor->start();
}

void WindowEvents::stopAccelerometer() {
  if (!accelerometer) return;
  input::SPAccelerometer sensor = accelerometer;
  accelerometer.reset();
  accelerometerFresh = false;
  if (sensor->isStarted()) sensor->stop();
  if (std::shared_ptr<WindowEvents> self = weak_from_this().lock()) sensor->removeAccelerometerListener(self);
}

// --- Sensor readings.

void WindowEvents::gyroscopeUpdated(const input::GyroscopeData& data) {
  JSContextRef ctx = liveContext();
  SPWebKitNode node = window.lock();
  if (ctx == nullptr || !node || !orientationEvent) return;
  // Held: a listener may end the context, which drops the members.
  const SPJSProtectedObject held = orientationEvent;
  JSObjectRef event = held->getObject();
  if (event == nullptr) return;
  setNumber(ctx, event, "alpha", data.yaw);
  setNumber(ctx, event, "beta", data.pitch);
  setNumber(ctx, event, "gamma", data.roll);
  JSUtilities::SetPropertyAsBool(ctx, event, "absolute", true, false);
  JSEvent::setTarget(ctx, event, JSContextGetGlobalObject(ctx));
  node->dispatchEvent("deviceorientation", event);
  // The dispatch above may have run page code that ended the context, so dispatchMotionIfReady()
  // checks everything again.
  gyroscopeFresh = true;
  dispatchMotionIfReady();
}

// Dispatches no event of its own: the reading is stored in the shared holder and goes out with the
// next motion event.
void WindowEvents::accelerometerUpdated(const input::AccelerometerData& data) {
  JSContextRef ctx = liveContext();
  if (ctx == nullptr || !accelerationObject) return;
  JSObjectRef holder = accelerationObject->getObject();
  if (holder == nullptr) return;
  setNumber(ctx, holder, "x", data.x);
  setNumber(ctx, holder, "y", data.y);
  setNumber(ctx, holder, "z", data.z);
  accelerometerFresh = true;
  dispatchMotionIfReady();
}

void WindowEvents::dispatchMotionIfReady() {
  JSContextRef ctx = liveContext();
  SPWebKitNode node = window.lock();
  if (ctx == nullptr || !node || !motionEvent) return;
  // Each motion event takes one new reading from both sensors. Gyroscope, gyroscope, accelerometer
  // gives a single event, carrying the second gyroscope reading.
  if (node->getEventListenerCount("devicemotion") < 1 || !gyroscopeFresh || !accelerometerFresh) return;
  const SPJSProtectedObject held = motionEvent;
  JSObjectRef event = held->getObject();
  if (event == nullptr) return;
  setNumber(ctx, event, "interval", 0);
  JSEvent::setTarget(ctx, event, JSContextGetGlobalObject(ctx));
  // Cleared before the dispatch, so a nested call from a listener cannot send the same pair twice.
  gyroscopeFresh = false;
  accelerometerFresh = false;
  node->dispatchEvent("devicemotion", event);
}

// --- Messages and the network.

void WindowEvents::postMessage(JSContextRef ctx, JSValueRef data) {
  SPWebKitNode node = window.lock();
  if (liveContext() == nullptr || !node || !messageEvent) return;
  const SPJSProtectedObject held = messageEvent;
  JSObjectRef event = held->getObject();
  if (event == nullptr) return;
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  // The window posts to itself, so source and target are both the caller's global object.
  JSUtilities::SetPropertyAsJSObject(ctx, event, "source", global, false);
  JSUtilities::SetPropertyAsJSValue(ctx, event, "data", data, false);
  JSEvent::setTarget(ctx, event, global);
  node->dispatchEvent("message", event);
}

void WindowEvents::networkStateChanged(bool reachable) {
  SPWebKitNode node = window.lock();
  if (liveContext() == nullptr || !node) return;
  const std::string type = reachable ? "online" : "offline";
  PageRuntime* context = node->getPage().get();
  // Document and body are fetched before the first dispatch, because a listener may end the page;
  // the shared pointers keep the nodes alive for the remaining dispatches. The order is document,
  // window, body, and a missing node is skipped.
  SPWebKitNode document = context != nullptr ? context->getDocument().getDocumentNode() : SPWebKitNode();
  SPWebKitNode body = context != nullptr ? context->getDocument().getBodyNode() : SPWebKitNode();
  if (document) document->dispatchEvent(type);
  node->dispatchEvent(type);
  if (body) body->dispatchEvent(type);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

// The window's events of one global context: the reused event objects, the
// motion sensors under the sensor rule, and the network-state listener.
//
// Made by JSWindow::installMembers for each global context and ended with
// the window node. While it lives it is a listener of the gyroscope and
// the accelerometer it started (and only of those), and of the system
// information's network state. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>

#include "tarvo/input/Accelerometer.h"
#include "tarvo/input/Gyroscope.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/JSProtectedObject.h"

namespace tarvo {
namespace framework {
class NetworkStateListener;
}
namespace js {
namespace core {

class WindowEvents : public input::GyroscopeListener,
                     public input::AccelerometerListener,
                     public std::enable_shared_from_this<WindowEvents> {
 public:
  WindowEvents(JSContextRef ctx, const SPWebKitNode& window);
  ~WindowEvents() override;

  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // Registers the network-state listener and arranges the end with the
  // window node. Called once, after the object is owned by a shared pointer.
  void start();
  // Stops the sensors this object started and leaves every service it
  // listens to; the event objects go.
  void end();

  // Starts or stops the sensors to match the window's listeners: the
  // gyroscope runs while count("deviceorientation") + count("devicemotion")
  // > 0, the accelerometer while count("devicemotion") > 0, where a count
  // is the listeners of the type plus one for a set handler.
  void applySensorRule();

  // The reused "message" event: source and target the global object, data
  // the value; dispatched on the window node before this returns.
  void postMessage(JSContextRef ctx, JSValueRef data);

  void gyroscopeUpdated(const input::GyroscopeData& data) override;
  void accelerometerUpdated(const input::AccelerometerData& data) override;
  // "online" or "offline" on the document node, the window node and the
  // body node, those that exist.
  void networkStateChanged(bool reachable);

 private:
  JSContextRef liveContext() const;
  void dispatchMotionIfReady();
  void startGyroscope();
  void stopGyroscope();
  void startAccelerometer();
  void stopAccelerometer();

  std::weak_ptr<WebKitNode> window;
  SPJSProtectedObject orientationEvent;
  SPJSProtectedObject motionEvent;
  SPJSProtectedObject accelerationObject;
  SPJSProtectedObject messageEvent;
  bool gyroscopeFresh = false;
  bool accelerometerFresh = false;
  // The sensors this object listens to; empty while it does not.
  input::SPGyroscope gyroscope;
  input::SPAccelerometer accelerometer;
  std::shared_ptr<framework::NetworkStateListener> networkListener;
  bool ended = false;
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

// The JavaScript class "Geolocation" (navigator.geolocation): the device
// position from the application's location service.
//
// Behind each object stands a GeolocationNode, a listener of the location
// service. The page's callbacks are kept as listeners of four internal
// event types on that node, so a delivery is an ordinary dispatch:
// "positionsuccess" and "positionerror" for getCurrentPosition, which is
// answered once; "watchsuccess" and "watcherrror" for watchPosition, which
// stays until clearWatch. The service runs only while a request or a watch
// is pending. Once a position has arrived, getCurrentPosition answers with
// the last one on a later turn of the main loop without starting the
// service. The position object handed to success callbacks is made once
// and reused. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/location/LocationManager.h"

namespace tarvo {
namespace js {
namespace core {

class GeolocationNode : public WebKitNode, public location::LocationListener {
 public:
  static const char* const POSITION_SUCCESS;
  static const char* const POSITION_ERROR;
  static const char* const WATCH_SUCCESS;
  static const char* const WATCH_ERROR;

  explicit GeolocationNode(JSContextRef ctx);
  bool isTreeNode() const override { return false; }

  // Takes the application's location service (initialising it when it is
  // not), makes the position objects and listens to the service. Called once
  // the node is owned by a shared pointer.
  void attach(JSContextRef ctx);
  bool supportsEvent(const std::string&) override { return true; }
  // Leaves the service, stops and ends it, drops the position objects.
  void end() override;

  void getCurrentPosition(JSContextRef ctx, JSObjectRef success, JSObjectRef error);
  void watchPosition(JSContextRef ctx, JSObjectRef success, JSObjectRef error);
  void clearWatch();

  void locationUpdated(const location::SPLocationManager& manager, const location::SPLocation& location) override;
  void locationError(const location::SPLocationManager& manager, const SPError& error) override;
  // Hands the last position to the pending request, which is then answered;
  // the service stops when no watch remains.
  void deliverCurrentPosition();

 private:
  void startService();
  void stopServiceUnlessWatched();
  bool hasListeners(const char* type);

  location::SPLocationManager locationManager;
  bool hasPosition = false;
  SPJSProtectedObject positionObject;
  SPJSProtectedObject coordsObject;
};

class JSGeolocation : public JSClassSingleton<JSGeolocation> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  // A new object with a new node, listening to the location service.
  JSObjectRef makeObject(JSContextRef ctx) override;

  static JSValueRef GetCurrentPosition(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                       size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef WatchPosition(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef ClearWatch(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

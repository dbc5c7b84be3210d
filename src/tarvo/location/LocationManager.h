// The location service: position fixes of the device, delivered to
// listeners.
//
// What a port owes: every operation of LocationManager, usually by deriving
// AbstractLocationManager, which keeps the listeners. The platform layer
// creates one instance and hands it to the application
// (Application::getLocationManager); the page's geolocation object listens
// to it. The service has an init/end life cycle: a second init and an end
// without init throw IllegalStateException, and it is ended before it is
// destroyed. Between init and end it is started and stopped; only a started
// service delivers fixes.
//
// Threads: main thread only. Listeners are called on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "tarvo/Error.h"
#include "tarvo/location/Location.h"

namespace tarvo {
namespace location {

class LocationManager;
class LocationListener;
typedef std::shared_ptr<LocationManager> SPLocationManager;
typedef std::shared_ptr<LocationListener> SPLocationListener;

class LocationListener {
 public:
  virtual ~LocationListener() {}
  // A new fix.
  virtual void locationUpdated(const SPLocationManager& manager, const SPLocation& location) = 0;
  // The platform could not deliver a fix.
  virtual void locationError(const SPLocationManager& manager, const SPError& error) = 0;
};

class LocationManager {
 public:
  // The answers of getAuthorizationStatus.
  enum AuthorizationStatus : int32_t {
    AUTHORIZATION_NOT_DETERMINED = 0,
    AUTHORIZATION_REFUSED = 1,
    AUTHORIZATION_GRANTED = 2,
  };

  virtual ~LocationManager() {}

  virtual void init() = 0;
  virtual void end() = 0;
  virtual bool isInitialized() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() = 0;
  // Listeners are kept in registration order without duplicates (the same
  // object is added once); removing one that is not there does nothing.
  virtual void addLocationListener(const SPLocationListener& listener) = 0;
  virtual void removeLocationListener(const SPLocationListener& listener) = 0;
  virtual void removeAllLocationListeners() = 0;
  // The latest fix; null before the first one.
  virtual SPLocation getLastLocation() = 0;
  // One of AuthorizationStatus.
  virtual int32_t getAuthorizationStatus() = 0;
};

}  // namespace location
}  // namespace tarvo

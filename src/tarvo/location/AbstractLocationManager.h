// The portable half of every location service: the listener list and the
// delivery of fixes and errors.
//
// The platform class implements the life cycle, starting and stopping, the
// last fix and the authorisation status, and calls notifyLocationUpdated and
// notifyLocationError as its provider reports. The base does not record the
// fixes it delivers.
//
// A delivery runs over a copy of the listener list, in registration order: a
// listener that adds or removes listeners (itself included) during a
// delivery changes the list from the next delivery on. A listener's
// exception is not caught; it ends the delivery and reaches the platform
// class. Listeners are told the manager through getSPThis, so a manager is
// always owned by a shared pointer.
//
// Threads: main thread only; the list has no lock.
#pragma once

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/location/LocationManager.h"

namespace tarvo {
namespace location {

class AbstractLocationManager : public Object, public LocationManager {
 public:
  ~AbstractLocationManager() override;

  void addLocationListener(const SPLocationListener& listener) override;
  void removeLocationListener(const SPLocationListener& listener) override;
  void removeAllLocationListeners() override;

 protected:
  AbstractLocationManager() = default;

  void notifyLocationUpdated(const SPLocation& location);
  void notifyLocationError(const SPError& error);

 private:
  ListenerList<LocationListener> listeners;
};

}  // namespace location
}  // namespace tarvo

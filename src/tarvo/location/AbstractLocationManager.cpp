/*
 * Keeps the listeners in one list and passes each fix or error straight through to it, with a
 * shared pointer to this manager as the sender.
 */
#include "tarvo/location/AbstractLocationManager.h"

namespace tarvo {
namespace location {

AbstractLocationManager::~AbstractLocationManager() {}

void AbstractLocationManager::addLocationListener(const SPLocationListener& listener) {
  listeners.add(listener);
}

void AbstractLocationManager::removeLocationListener(const SPLocationListener& listener) {
  listeners.remove(listener);
}

void AbstractLocationManager::removeAllLocationListeners() { listeners.clear(); }

void AbstractLocationManager::notifyLocationUpdated(const SPLocation& location) {
  // The local pointer lasts until notify returns, so the manager stays alive even if a listener
  // releases the last other reference to it.
  const SPLocationManager self = getSPThis<LocationManager>();
  listeners.notify(&LocationListener::locationUpdated, self, location);
}

void AbstractLocationManager::notifyLocationError(const SPError& error) {
  const SPLocationManager self = getSPThis<LocationManager>();
  listeners.notify(&LocationListener::locationError, self, error);
}

}  // namespace location
}  // namespace tarvo

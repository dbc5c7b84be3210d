#include "tarvo/location/AbstractLocationManager.h"

namespace tarvo {
namespace location {

AbstractLocationManager::~AbstractLocationManager() {}

void AbstractLocationManager::addLocationListener(const SPLocationListener& listener) {
  vector_add_unique(listeners, listener);
}

void AbstractLocationManager::removeLocationListener(const SPLocationListener& listener) {
  vector_remove_if_exists(listeners, listener);
}

void AbstractLocationManager::removeAllLocationListeners() { listeners.clear(); }

void AbstractLocationManager::notifyLocationUpdated(const SPLocation& location) {
  const SPLocationManager self = getSPThis<LocationManager>();
  const std::vector<SPLocationListener> told = listeners;
  for (const SPLocationListener& listener : told) listener->locationUpdated(self, location);
}

void AbstractLocationManager::notifyLocationError(const SPError& error) {
  const SPLocationManager self = getSPThis<LocationManager>();
  const std::vector<SPLocationListener> told = listeners;
  for (const SPLocationListener& listener : told) listener->locationError(self, error);
}

}  // namespace location
}  // namespace tarvo

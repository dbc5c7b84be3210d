#include "tarvo/location/AbstractCompassManager.h"

namespace tarvo {
namespace location {

AbstractCompassManager::~AbstractCompassManager() {}

void AbstractCompassManager::addCompassListener(const SPCompassListener& listener) {
  vector_add_unique(listeners, listener);
}

void AbstractCompassManager::removeCompassListener(const SPCompassListener& listener) {
  vector_remove_if_exists(listeners, listener);
}

void AbstractCompassManager::removeAllCompassListeners() { listeners.clear(); }

SPHeading AbstractCompassManager::getLastHeading() { return lastHeading; }

void AbstractCompassManager::setShowsCalibration(bool shows) { showsCalibration = shows; }

bool AbstractCompassManager::getShowsCalibration() { return showsCalibration; }

void AbstractCompassManager::notifyHeadingUpdated(const SPHeading& heading) {
  lastHeading = heading;
  const SPCompassManager self = getSPThis<CompassManager>();
  const std::vector<SPCompassListener> told = listeners;
  for (const SPCompassListener& listener : told) listener->headingUpdated(self, heading);
}

void AbstractCompassManager::notifyCompassError(const SPError& error) {
  const SPCompassManager self = getSPThis<CompassManager>();
  const std::vector<SPCompassListener> told = listeners;
  for (const SPCompassListener& listener : told) listener->compassError(self, error);
}

}  // namespace location
}  // namespace tarvo

/*
 * Keeps the listeners in one list and hands each heading or error to it, along with a shared
 * pointer to this manager taken at the moment of delivery.
 */
#include "tarvo/location/AbstractCompassManager.h"

namespace tarvo {
namespace location {

AbstractCompassManager::~AbstractCompassManager() {}

void AbstractCompassManager::addCompassListener(const SPCompassListener& listener) {
  listeners.add(listener);
}

void AbstractCompassManager::removeCompassListener(const SPCompassListener& listener) {
  listeners.remove(listener);
}

void AbstractCompassManager::removeAllCompassListeners() { listeners.clear(); }

SPHeading AbstractCompassManager::getLastHeading() { return lastHeading; }

void AbstractCompassManager::setShowsCalibration(bool shows) { showsCalibration = shows; }

bool AbstractCompassManager::getShowsCalibration() { return showsCalibration; }

void AbstractCompassManager::notifyHeadingUpdated(const SPHeading& heading) {
  // Stored before the listeners run, so one that calls getLastHeading inside headingUpdated gets
  // the heading it was just given.
  lastHeading = heading;
  // Held for the whole delivery, so a listener may drop its own pointer to the manager.
  const SPCompassManager self = getSPThis<CompassManager>();
  listeners.notify(&CompassListener::headingUpdated, self, heading);
}

void AbstractCompassManager::notifyCompassError(const SPError& error) {
  const SPCompassManager self = getSPThis<CompassManager>();
  listeners.notify(&CompassListener::compassError, self, error);
}

}  // namespace location
}  // namespace tarvo

/*
 * Holds a gyroscope's listener list and update interval, and hands each attitude reading on to the
 * listeners. Nothing is buffered, so a listener added later misses earlier readings.
 */
#include "tarvo/input/AbstractGyroscope.h"

namespace tarvo {
namespace input {

AbstractGyroscope::AbstractGyroscope() = default;

AbstractGyroscope::~AbstractGyroscope() = default;

void AbstractGyroscope::addGyroscopeListener(const SPGyroscopeListener& listener) {
  listeners.add(listener);
}

void AbstractGyroscope::removeGyroscopeListener(const SPGyroscopeListener& listener) {
  listeners.remove(listener);
}

void AbstractGyroscope::removeAllGyroscopeListeners() {
  listeners.clear();
}

// No range check is made, and the stored number alone does not retime a running sensor.
void AbstractGyroscope::setUpdateIntervalInSeconds(float seconds) { updateIntervalInSeconds = seconds; }

float AbstractGyroscope::getUpdateIntervalInSeconds() { return updateIntervalInSeconds; }

void AbstractGyroscope::notifyGyroscopeUpdated(const GyroscopeData& data) {
  listeners.notify(&GyroscopeListener::gyroscopeUpdated, data);
}

}  // namespace input
}  // namespace tarvo

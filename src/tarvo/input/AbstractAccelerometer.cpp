/*
 * Keeps an accelerometer's listeners and update interval, and passes each reading it is given to
 * the registered listeners. It drives no sensor itself.
 */
#include "tarvo/input/AbstractAccelerometer.h"

namespace tarvo {
namespace input {

AbstractAccelerometer::AbstractAccelerometer() = default;

AbstractAccelerometer::~AbstractAccelerometer() = default;

void AbstractAccelerometer::addAccelerometerListener(const SPAccelerometerListener& listener) {
  listeners.add(listener);
}

void AbstractAccelerometer::removeAccelerometerListener(const SPAccelerometerListener& listener) {
  listeners.remove(listener);
}

void AbstractAccelerometer::removeAllAccelerometerListeners() {
  listeners.clear();
}

// Stores the value unchecked, 0 included, since a sensor starting with 0 takes the application's
// interval instead.
void AbstractAccelerometer::setUpdateIntervalInSeconds(float seconds) { updateIntervalInSeconds = seconds; }

float AbstractAccelerometer::getUpdateIntervalInSeconds() { return updateIntervalInSeconds; }

void AbstractAccelerometer::notifyAccelerometerUpdated(const AccelerometerData& data) {
  listeners.notify(&AccelerometerListener::accelerometerUpdated, data);
}

}  // namespace input
}  // namespace tarvo

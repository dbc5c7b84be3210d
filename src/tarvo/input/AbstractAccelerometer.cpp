#include "tarvo/input/AbstractAccelerometer.h"

namespace tarvo {
namespace input {

AbstractAccelerometer::AbstractAccelerometer() = default;

AbstractAccelerometer::~AbstractAccelerometer() = default;

void AbstractAccelerometer::addAccelerometerListener(const SPAccelerometerListener& listener) {
  if (listener) vector_add_unique(listeners, listener);
}

void AbstractAccelerometer::removeAccelerometerListener(const SPAccelerometerListener& listener) {
  vector_remove_if_exists(listeners, listener);
}

void AbstractAccelerometer::removeAllAccelerometerListeners() {
  while (!listeners.empty()) listeners.pop_back();
}

void AbstractAccelerometer::setUpdateIntervalInSeconds(float seconds) { updateIntervalInSeconds = seconds; }

float AbstractAccelerometer::getUpdateIntervalInSeconds() { return updateIntervalInSeconds; }

void AbstractAccelerometer::notifyAccelerometerUpdated(const AccelerometerData& data) {
  const std::vector<SPAccelerometerListener> current = listeners;
  for (const SPAccelerometerListener& listener : current) listener->accelerometerUpdated(data);
}

}  // namespace input
}  // namespace tarvo

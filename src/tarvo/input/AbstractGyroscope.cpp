#include "tarvo/input/AbstractGyroscope.h"

namespace tarvo {
namespace input {

AbstractGyroscope::AbstractGyroscope() = default;

AbstractGyroscope::~AbstractGyroscope() = default;

void AbstractGyroscope::addGyroscopeListener(const SPGyroscopeListener& listener) {
  if (listener) vector_add_unique(listeners, listener);
}

void AbstractGyroscope::removeGyroscopeListener(const SPGyroscopeListener& listener) {
  vector_remove_if_exists(listeners, listener);
}

void AbstractGyroscope::removeAllGyroscopeListeners() {
  while (!listeners.empty()) listeners.pop_back();
}

void AbstractGyroscope::setUpdateIntervalInSeconds(float seconds) { updateIntervalInSeconds = seconds; }

float AbstractGyroscope::getUpdateIntervalInSeconds() { return updateIntervalInSeconds; }

void AbstractGyroscope::notifyGyroscopeUpdated(const GyroscopeData& data) {
  const std::vector<SPGyroscopeListener> current = listeners;
  for (const SPGyroscopeListener& listener : current) listener->gyroscopeUpdated(data);
}

}  // namespace input
}  // namespace tarvo

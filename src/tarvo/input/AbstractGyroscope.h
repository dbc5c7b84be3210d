// The portable half of every gyroscope (AbstractSensor): the listener list,
// the update interval and the broadcast of readings.
//
// The platform class supplies start, stop, isStarted and isAvailable, and
// calls notifyGyroscopeUpdated with each reading, on the main thread.
#pragma once

#include "tarvo/input/AbstractSensor.h"
#include "tarvo/input/Gyroscope.h"

namespace tarvo {
namespace input {

class AbstractGyroscope
    : public AbstractSensor<Gyroscope, GyroscopeListener, GyroscopeData, &GyroscopeListener::gyroscopeUpdated> {
 public:
  void addGyroscopeListener(const SPGyroscopeListener& listener) override { addListener(listener); }
  void removeGyroscopeListener(const SPGyroscopeListener& listener) override { removeListener(listener); }
  void removeAllGyroscopeListeners() override { removeAllListeners(); }

 protected:
  void notifyGyroscopeUpdated(const GyroscopeData& data) { notifyUpdated(data); }
};

}  // namespace input
}  // namespace tarvo

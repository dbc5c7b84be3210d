// The portable half of every accelerometer (AbstractSensor): the listener
// list, the update interval and the broadcast of readings.
//
// The platform class supplies start, stop and isStarted, and calls
// notifyAccelerometerUpdated with each reading, on the main thread.
#pragma once

#include "tarvo/input/AbstractSensor.h"
#include "tarvo/input/Accelerometer.h"

namespace tarvo {
namespace input {

class AbstractAccelerometer : public AbstractSensor<Accelerometer, AccelerometerListener, AccelerometerData,
                                                    &AccelerometerListener::accelerometerUpdated> {
 public:
  void addAccelerometerListener(const SPAccelerometerListener& listener) override { addListener(listener); }
  void removeAccelerometerListener(const SPAccelerometerListener& listener) override { removeListener(listener); }
  void removeAllAccelerometerListeners() override { removeAllListeners(); }

 protected:
  void notifyAccelerometerUpdated(const AccelerometerData& data) { notifyUpdated(data); }
};

}  // namespace input
}  // namespace tarvo

// The portable half of every accelerometer: the listener list, the update
// interval and the broadcast of readings.
//
// The platform class supplies start, stop and isStarted, and calls
// notifyAccelerometerUpdated with each reading, on the main thread. The
// broadcast runs over a copy of the list, so a listener may add or remove
// listeners (itself included) during it; the change takes effect with the
// next reading. Main thread only; no lock.
#pragma once

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/input/Accelerometer.h"

namespace tarvo {
namespace input {

class AbstractAccelerometer : public Object, public Accelerometer {
 public:
  // The interval at construction: 1/30 s.
  static constexpr float DEFAULT_UPDATE_INTERVAL = 1.0f / 30.0f;

  AbstractAccelerometer();
  ~AbstractAccelerometer() override;

  // One entry per listener object, in order of addition; a null listener is
  // ignored.
  void addAccelerometerListener(const SPAccelerometerListener& listener) override;
  // Removes the listener when present.
  void removeAccelerometerListener(const SPAccelerometerListener& listener) override;
  void removeAllAccelerometerListeners() override;
  // Stores the interval; platform classes also pass it to a running sensor.
  void setUpdateIntervalInSeconds(float seconds) override;
  float getUpdateIntervalInSeconds() override;

 protected:
  // Calls every listener with the reading, in order.
  void notifyAccelerometerUpdated(const AccelerometerData& data);

 private:
  float updateIntervalInSeconds = DEFAULT_UPDATE_INTERVAL;
  ListenerList<AccelerometerListener> listeners;
};

}  // namespace input
}  // namespace tarvo

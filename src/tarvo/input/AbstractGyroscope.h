// The portable half of every gyroscope: the listener list, the update
// interval and the broadcast of readings.
//
// The platform class supplies start, stop, isStarted and isAvailable, and
// calls notifyGyroscopeUpdated with each reading, on the main thread. The
// broadcast runs over a copy of the list, so a listener may add or remove
// listeners (itself included) during it; the change takes effect with the
// next reading. Main thread only; no lock.
#pragma once

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/input/Gyroscope.h"

namespace tarvo {
namespace input {

class AbstractGyroscope : public Object, public Gyroscope {
 public:
  // The interval at construction: 1/30 s.
  static constexpr float DEFAULT_UPDATE_INTERVAL = 1.0f / 30.0f;

  AbstractGyroscope();
  ~AbstractGyroscope() override;

  // One entry per listener object, in order of addition; a null listener is
  // ignored.
  void addGyroscopeListener(const SPGyroscopeListener& listener) override;
  // Removes the listener when present.
  void removeGyroscopeListener(const SPGyroscopeListener& listener) override;
  void removeAllGyroscopeListeners() override;
  // Stores the interval; platform classes also pass it to a running sensor.
  void setUpdateIntervalInSeconds(float seconds) override;
  float getUpdateIntervalInSeconds() override;

 protected:
  // Calls every listener with the reading, in order.
  void notifyGyroscopeUpdated(const GyroscopeData& data);

 private:
  float updateIntervalInSeconds = DEFAULT_UPDATE_INTERVAL;
  ListenerList<GyroscopeListener> listeners;
};

}  // namespace input
}  // namespace tarvo

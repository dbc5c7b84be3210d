// The portable half of a motion sensor (the accelerometer, the gyroscope):
// the listener list, the update interval and the broadcast of readings.
//
// Interface is the sensor's interface, whose listener methods carry the
// sensor's name (addAccelerometerListener, ...); the class built on this
// one answers them with addListener and the others. Listeners are kept
// once each, in order of addition; a null listener is ignored. The
// broadcast (notifyUpdated, which calls UPDATED of every listener) runs
// over a copy of the list, so a listener may add or remove listeners
// (itself included) during it; the change takes effect with the next
// reading. Main thread only; no lock.
#pragma once

#include <memory>

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace input {

template <class Interface, class Listener, class Data, void (Listener::*UPDATED)(const Data&)>
class AbstractSensor : public Object, public Interface {
 public:
  // The interval at construction: 1/30 s.
  static constexpr float DEFAULT_UPDATE_INTERVAL = 1.0f / 30.0f;

  // Stores the interval; platform classes also pass it to a running sensor.
  void setUpdateIntervalInSeconds(float seconds) override { updateIntervalInSeconds = seconds; }
  float getUpdateIntervalInSeconds() override { return updateIntervalInSeconds; }

 protected:
  void addListener(const std::shared_ptr<Listener>& listener) { listeners.add(listener); }
  // Removes the listener when present.
  void removeListener(const std::shared_ptr<Listener>& listener) { listeners.remove(listener); }
  void removeAllListeners() { listeners.clear(); }
  // Calls every listener with the reading, in order.
  void notifyUpdated(const Data& data) { listeners.notify(UPDATED, data); }

 private:
  float updateIntervalInSeconds = DEFAULT_UPDATE_INTERVAL;
  ListenerList<Listener> listeners;
};

}  // namespace input
}  // namespace tarvo

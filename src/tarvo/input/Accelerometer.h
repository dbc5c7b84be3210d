// The accelerometer service: the acceleration of the device, broadcast to
// its listeners while the sensor runs.
//
// What a port owes: start, stop and isStarted over the platform's sensor,
// and readings handed to AbstractAccelerometer::notifyAccelerometerUpdated
// on the main thread at about the update interval. A sensor whose interval
// is 0 when it starts takes the application's update interval (and keeps
// it). Listeners may be added before the sensor starts. Main thread only.
#pragma once

#include <memory>

namespace tarvo {
namespace input {

// The acceleration along the device's axes, in units of g, as the platform
// reports it.
struct AccelerometerData {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Told on the main thread of every reading while registered. It must not
// let an exception reach the sensor's broadcast.
class AccelerometerListener {
 public:
  virtual ~AccelerometerListener() {}
  virtual void accelerometerUpdated(const AccelerometerData& data) = 0;
};

typedef std::shared_ptr<AccelerometerListener> SPAccelerometerListener;

class Accelerometer {
 public:
  virtual ~Accelerometer() {}
  virtual void addAccelerometerListener(const SPAccelerometerListener& listener) = 0;
  virtual void removeAccelerometerListener(const SPAccelerometerListener& listener) = 0;
  virtual void removeAllAccelerometerListeners() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() = 0;
  virtual void setUpdateIntervalInSeconds(float seconds) = 0;
  virtual float getUpdateIntervalInSeconds() = 0;
};

typedef std::shared_ptr<Accelerometer> SPAccelerometer;

}  // namespace input
}  // namespace tarvo

// The gyroscope service: the attitude of the device, broadcast to its
// listeners while the sensor runs.
//
// What a port owes: start, stop and isStarted over the platform's motion
// sensor, isAvailable (whether the device has one), and readings handed to
// AbstractGyroscope::notifyGyroscopeUpdated on the main thread at about the
// update interval. A sensor whose interval is 0 when it starts takes the
// application's update interval (and keeps it). Listeners may be added
// before the sensor starts. Main thread only.
#pragma once

#include <memory>

namespace tarvo {
namespace input {

// The device attitude in degrees.
struct GyroscopeData {
  double pitch = 0;
  double roll = 0;
  double yaw = 0;
};

// Told on the main thread of every reading while registered. It must not
// let an exception reach the sensor's broadcast.
class GyroscopeListener {
 public:
  virtual ~GyroscopeListener() {}
  virtual void gyroscopeUpdated(const GyroscopeData& data) = 0;
};

typedef std::shared_ptr<GyroscopeListener> SPGyroscopeListener;

class Gyroscope {
 public:
  virtual ~Gyroscope() {}
  virtual void addGyroscopeListener(const SPGyroscopeListener& listener) = 0;
  virtual void removeGyroscopeListener(const SPGyroscopeListener& listener) = 0;
  virtual void removeAllGyroscopeListeners() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() = 0;
  virtual void setUpdateIntervalInSeconds(float seconds) = 0;
  virtual float getUpdateIntervalInSeconds() = 0;
  // Whether the device has a motion sensor to read.
  virtual bool isAvailable() = 0;
};

typedef std::shared_ptr<Gyroscope> SPGyroscope;

}  // namespace input
}  // namespace tarvo

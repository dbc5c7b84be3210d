// The accelerometer service of the Linux platform.
//
// There is no accelerometer on a server: the readings come from a
// MotionSource, either the values the host sets with setAcceleration or a
// replay file of lines {"t": seconds, "x": g, "y": g, "z": g}, named by the
// environment variable MIRETHJS_ACCELEROMETER_REPLAY at construction or by
// the host with setReplayFile. While the sensor runs, it samples the source
// once per update interval on the application's scheduler (the main loop)
// and broadcasts the values in force, as a device pushes its readings; with
// no source, or before a replay's first reading, a sample broadcasts
// nothing. A replay's time 0 is the start of the sensor (or the moment the
// file is given to a running sensor).
//
// The sampling period is the update interval, at least 1 ms (so also for an
// interval of 0 or below, or NaN, set while the sensor runs); a new interval
// takes effect at once. start needs a registered application with a
// scheduler; an interval of 0 then becomes the application's update
// interval. An exception of a listener ends that sample's broadcast and is
// logged by the scheduler; sampling goes on.
//
// The service must be owned by a shared pointer before it starts. Main
// thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux/input/MotionSource.h"
#include "tarvo/input/AbstractAccelerometer.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace input {

class LinuxAccelerometer : public AbstractAccelerometer {
 public:
  // Replays the file named by MIRETHJS_ACCELEROMETER_REPLAY when it is set.
  LinuxAccelerometer();
  // Replays the file at replayPath (nothing when it is empty), reading time
  // from clock (nanoseconds; the monotonic clock when empty).
  LinuxAccelerometer(const std::string& replayPath, const util::Timer::Clock& clock);
  ~LinuxAccelerometer() override;

  // IllegalStateException "Trying to start an already started
  // accelerometer." when running, and when no application with a scheduler
  // is registered.
  void start() override;
  // IllegalStateException "Trying to stop a non running accelerometer." when
  // not running.
  void stop() override;
  bool isStarted() override { return running; }
  // A value equal to the current one changes nothing.
  void setUpdateIntervalInSeconds(float seconds) override;

  // The host's readings: from now on these values (in g), in place of any
  // replay.
  void setAcceleration(double x, double y, double z);
  // From now on the readings of the file at path, in place of the host's
  // values; an empty path or a file that cannot be read leaves no source.
  void setReplayFile(const std::string& path);
  // Whether a source gives readings.
  bool hasReadings() const { return source.isPresent(); }

 private:
  void scheduleSample();
  void sample(uint64_t chain);
  void cancelPendingSample();

  MotionSource source;
  bool running = false;
  util::SPScheduler scheduler;
  uint64_t pendingSample = 0;
  // Told to each scheduled sample; a sample of an older chain (before a stop
  // or an interval change) does nothing.
  uint64_t chain = 0;
};

typedef std::shared_ptr<LinuxAccelerometer> SPLinuxAccelerometer;

}  // namespace input
}  // namespace tarvo

// The gyroscope service of the Linux platform.
//
// There is no motion sensor on a server: the device attitude comes from a
// MotionSource, either the angles the host sets with setAttitude or a replay
// file of lines {"t": seconds, "pitch": rad, "roll": rad, "yaw": rad}, named
// by the environment variable MIRETHJS_GYROSCOPE_REPLAY at construction or
// by the host with setReplayFile. Angles are given in radians, as motion
// sensors report them, and delivered in degrees. isAvailable answers whether
// such a source exists now.
//
// Delivery is polled by the frame: while running, the gyroscope is an
// application listener; each application tick updates a timer of its own,
// and once at least the update interval has accumulated (since the start or
// the last delivery) it restarts that timer and broadcasts the attitude in
// force; a new interval applies from the next tick. Without a source, or
// before a replay's first reading, nothing is broadcast: the gyroscope still
// starts and runs. A replay's time 0 is the start of the gyroscope (or the
// moment the file is given to a running one).
//
// start needs a registered application; an interval of 0 then becomes the
// application's update interval. A listener's exception ends the broadcast
// and reaches the application's tick. The service must be owned by a shared
// pointer before it starts, and be stopped before it is destroyed. Main
// thread only; no lock.
#pragma once

#include <memory>
#include <string>

#include "linux/input/MotionSource.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/input/AbstractGyroscope.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace input {

class LinuxGyroscope : public AbstractGyroscope, public framework::ApplicationListener {
 public:
  // Degrees per radian.
  static constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

  // Replays the file named by MIRETHJS_GYROSCOPE_REPLAY when it is set.
  LinuxGyroscope();
  // Replays the file at replayPath (nothing when it is empty), reading time
  // from clock (nanoseconds; the monotonic clock when empty).
  LinuxGyroscope(const std::string& replayPath, const util::Timer::Clock& clock);
  ~LinuxGyroscope() override;

  // IllegalStateException "Trying to start an already started gyroscope."
  // when running, and when no application is registered.
  void start() override;
  // IllegalStateException "Trying to stop a non running gyroscope." when
  // not running.
  void stop() override;
  bool isStarted() override { return running; }
  bool isAvailable() override { return source.isPresent(); }

  // The host's attitude: from now on these angles (radians), in place of any
  // replay.
  void setAttitude(double pitch, double roll, double yaw);
  // From now on the readings of the file at path, in place of the host's
  // angles; an empty path or a file that cannot be read leaves no source.
  void setReplayFile(const std::string& path);

  void applicationLaunched(const framework::ApplicationEvent&) override {}
  void applicationFinished(const framework::ApplicationEvent&) override {}
  void applicationSuspending(const framework::ApplicationEvent&) override {}
  void applicationSuspended(const framework::ApplicationEvent&) override {}
  void applicationResuming(const framework::ApplicationEvent&) override {}
  void applicationActivated(const framework::ApplicationEvent&) override {}
  void applicationTick(const framework::ApplicationEvent& event) override;
  void applicationEvent(const framework::ApplicationEvent&) override {}

 private:
  const util::Timer::Clock clock;
  MotionSource source;
  bool running = false;
  // The delivery timer; null while stopped.
  util::SPTimer timer;
};

typedef std::shared_ptr<LinuxGyroscope> SPLinuxGyroscope;

}  // namespace input
}  // namespace tarvo

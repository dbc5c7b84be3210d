// What a motion sensor of the Linux platform reads in place of a device: the
// latest values that the host set, or a replay file (see MotionReplay),
// whichever was given last. With neither, there is no source and the sensor
// has nothing to report; nothing is made up.
//
// Times come from a clock of nanoseconds (the monotonic clock unless another
// is given); a replay's time 0 is the last restart. Main thread only; no
// lock.
#pragma once

#include <cstdint>
#include <string>

#include "linux/input/MotionReplay.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace input {

class MotionSource {
 public:
  MotionSource(const MotionReplay::Fields& fields, const util::Timer::Clock& clock);

  // From now on the readings of the file at path, from time 0 now. An empty
  // path, or a file that cannot be read, leaves no source.
  void replayFile(const std::string& path);
  // From now on these values, until others are given.
  void setValues(const MotionReplay::Values& values);
  // The replay starts again from time 0.
  void restart();

  bool isPresent() const { return replay != nullptr || hasValues; }
  // The values in force now; null when there are none (no source, or a
  // replay before its first reading).
  const MotionReplay::Values* current() const;

 private:
  const MotionReplay::Fields fields;
  const util::Timer::Clock clock;
  SPMotionReplay replay;
  MotionReplay::Values values{};
  bool hasValues = false;
  int64_t startNanoseconds = 0;
};

}  // namespace input
}  // namespace tarvo

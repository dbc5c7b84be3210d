/*
 * Holds either the host's values or a replay and answers what is in force now. Each setter clears
 * the other's state, so current can test hasValues first.
 */
#include "linux/input/MotionSource.h"

namespace tarvo {
namespace input {

MotionSource::MotionSource(const MotionReplay::Fields& fields, const util::Timer::Clock& clock)
    : fields(fields), clock(clock ? clock : util::Timer::Clock(&util::Timer::getMonotonicNanoseconds)) {
  // Calls the member, since the parameter of the same name may be empty.
  startNanoseconds = this->clock();
}

void MotionSource::replayFile(const std::string& path) {
  replay = path.empty() ? SPMotionReplay() : MotionReplay::load(path, fields);
  hasValues = false;
  // Restarted after loading, so the time spent reading the file does not count.
  restart();
}

void MotionSource::setValues(const MotionReplay::Values& newValues) {
  values = newValues;
  hasValues = true;
  replay.reset();
}

void MotionSource::restart() { startNanoseconds = clock(); }

const MotionReplay::Values* MotionSource::current() const {
  if (hasValues) return &values;
  if (!replay) return nullptr;
  const MotionReplay::Reading* reading = replay->readingAt(static_cast<double>(clock() - startNanoseconds) / 1e9);
  return reading ? &reading->values : nullptr;
}

}  // namespace input
}  // namespace tarvo

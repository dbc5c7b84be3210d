// Motion sensor replay files: any file loads (its bad lines skipped) and
// its readings are in force in time order.
#include <cmath>
#include <cstdint>

#include "FuzzSupport.h"
#include "linux/input/MotionReplay.h"

using tarvo::input::MotionReplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const fuzz::MemoryFile file(data, size);
  const tarvo::input::SPMotionReplay replay = MotionReplay::load(file.getPath(), {"x", "y", "z"});
  FUZZ_CHECK(replay != nullptr);
  const double times[] = {-1, 0, 0.5, 1e9};
  for (const double time : times) {
    const MotionReplay::Reading* reading = replay->readingAt(time);
    if (reading == nullptr) continue;
    FUZZ_CHECK(std::isfinite(reading->time) && reading->time >= 0);
    for (const double value : reading->values) FUZZ_CHECK(std::isfinite(value));
  }
  return 0;
}

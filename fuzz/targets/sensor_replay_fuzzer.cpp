// Location and heading replay files: any file is read (its bad lines
// skipped) and its readings are scheduled; the scheduler here only counts
// the delayed calls, which never run.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "linux/location/SensorReplay.h"
#include "tarvo/util/Scheduler.h"

namespace {

class CountingScheduler : public tarvo::util::Scheduler {
 public:
  uint64_t scheduleFunctionCallAfterDelay(const Function&, uint64_t) override { return ++scheduled; }
  void scheduleFunctionCallInMainThread(const Function&) override {}
  void scheduleFunctionCallInBackground(const Function&) override {}
  void scheduleFunctionCallInUIThread(const Function&) override {}
  void scheduleFunctionCallInRenderThread(const Function&) override {}
  bool cancelFunctionCallAfterDelay(uint64_t) override { return true; }

  uint64_t scheduled = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const fuzz::MemoryFile file(data, size);
  const std::shared_ptr<CountingScheduler> scheduler = std::make_shared<CountingScheduler>();
  tarvo::location::SensorReplay replay(scheduler);
  std::string error;
  const bool played = replay.play(
      file.getPath(), [](const Json::Value& line) { return line.isMember("latitude") ? "" : "no latitude"; },
      [](const Json::Value&) {}, error);
  FUZZ_CHECK(played);
  replay.stop();
  return 0;
}

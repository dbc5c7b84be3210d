/*
 * Plays vibration patterns against a hand-driven scheduler and checks at which virtual times
 * pulses are logged. LinuxVibrator schedules its steps on ManualScheduler, the test runs them one
 * by one or until none is left, and a log observer notes the clock at each pulse of 700 ms. No
 * real time passes, so the expected times are exact. A call to vibrate plays nothing by itself;
 * pulses appear when the queue is run.
 */
#include "linux/util/LinuxVibrator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace util {
namespace {

// A scheduler on a virtual clock: delayed calls wait in a queue until the
// test runs them, in the order of their due time (then of scheduling).
class ManualScheduler : public Scheduler {
 public:
  uint64_t scheduleFunctionCallAfterDelay(const Function& function, uint64_t delayMilliseconds) override {
    const uint64_t id = nextId++;
    // The map sorts by due time first and by id second. As ids grow with each scheduling, calls
    // due at the same time run in the order they were scheduled.
    pending.emplace(std::make_pair(now + delayMilliseconds, id), function);
    return id;
  }
  void scheduleFunctionCallInMainThread(const Function& function) override { function(); }
  void scheduleFunctionCallInBackground(const Function& function) override { function(); }
  void scheduleFunctionCallInUIThread(const Function& function) override { function(); }
  void scheduleFunctionCallInRenderThread(const Function& function) override { function(); }
  bool cancelFunctionCallAfterDelay(uint64_t taskId) override {
    // The key begins with the due time, which the caller does not pass, so the id has to be
    // searched for.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->first.second == taskId) {
        pending.erase(it);
        return true;
      }
    }
    return false;
  }

  // Runs the earliest pending call, moving the clock to its due time.
  bool runNext() {
    if (pending.empty()) return false;
    auto first = pending.begin();
    now = first->first.first;
    // The function is copied and its entry erased before the call, because the call may schedule
    // or cancel entries and must not find itself still pending.
    const Function function = first->second;
    pending.erase(first);
    function();
    return true;
  }

  void runAll() {
    // Calls scheduled while running are run too, so this ends when the functions stop scheduling
    // new ones.
    while (runNext()) {
    }
  }

  uint64_t now = 0;

 private:
  uint64_t nextId = 1;
  std::map<std::pair<uint64_t, uint64_t>, Function> pending;
};

class LinuxVibratorTest : public ::testing::Test {
 protected:
  // Notes the virtual time of every logged vibration pulse.
  void SetUp() override {
    log->setObserver([this](const tarvo::testing::LogCapture::Entry& entry) {
      if (entry.message.find("Vibration pulse of 700 ms") == 0) pulses.push_back(scheduler->now);
    });
    Log::addLogListener(log);
  }
  void TearDown() override { Log::removeLogListener(log); }

  // Members are initialised in the order of declaration, so the scheduler has to stand before the
  // vibrator that receives it.
  const std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  const SPLinuxVibrator vibrator = std::make_shared<LinuxVibrator>(scheduler);
  const std::shared_ptr<tarvo::testing::LogCapture> log = std::make_shared<tarvo::testing::LogCapture>();
  std::vector<uint64_t> pulses;
};

TEST_F(LinuxVibratorTest, PatternsArePlayedAsPulsesAndPauses) {
  // Entries alternate between vibration and pause, and a vibration is rounded up to whole pulses
  // of 700 ms. In the first row 1000 ms takes pulses at 0 and 700 and ends at 1400; the pause of
  // 500 leads to 1900, where 200 ms takes one pulse ending at 2600.
  struct Row {
    const char* label;
    std::vector<uint64_t> pattern;
    std::vector<uint64_t> pulses;
    // When the last step ran and the pattern was freed.
    uint64_t end;
  } rows[] = {
      {"vibration, pause, vibration", {1000, 500, 200}, {0, 700, 1900}, 2600},
      {"an entry of 0 ms plays nothing", {0}, {}, 0},
      {"1 ms gives one pulse, 701 ms two", {1, 0, 701}, {0, 700, 1400}, 2100},
      {"an empty pattern", {}, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The clock may be set back here because runAll has left the queue empty.
    scheduler->now = 0;
    pulses.clear();
    vibrator->vibrate(row.pattern.data(), static_cast<uint32_t>(row.pattern.size()));
    scheduler->runAll();
    EXPECT_EQ(pulses, row.pulses);
    EXPECT_EQ(scheduler->now, row.end);
  }
  EXPECT_FALSE(vibrator->hasVibrator());
}

TEST_F(LinuxVibratorTest, OneDurationIsAPatternOfOne) {
  vibrator->vibrate(1400);
  scheduler->runAll();
  EXPECT_EQ(pulses, (std::vector<uint64_t>{0, 700}));
  EXPECT_EQ(scheduler->now, 1400u);
}

TEST_F(LinuxVibratorTest, ANewPatternIsNotSteppedByTheStepsOfTheOldOne) {
  vibrator->vibrate(2100);
  // Running one step plays the first pulse at 0 and leaves the next one due at 700. Had that step
  // driven the new pattern as well, extra pulses would follow the second 0.
  scheduler->runNext();
  // The old pattern's next step is pending when the new pattern comes.
  vibrator->vibrate(2100);
  scheduler->runAll();
  EXPECT_EQ(pulses, (std::vector<uint64_t>{0, 0, 700, 1400}));
  EXPECT_EQ(scheduler->now, 2100u);
}

TEST_F(LinuxVibratorTest, CancelStopsThePattern) {
  vibrator->vibrate(2100);
  scheduler->runNext();
  vibrator->cancel();
  scheduler->runAll();
  EXPECT_EQ(pulses, std::vector<uint64_t>{0});
  // A null pattern plays nothing.
  vibrator->vibrate(nullptr, 3);
  scheduler->runAll();
  EXPECT_EQ(pulses.size(), 1u);
}

TEST_F(LinuxVibratorTest, StepsOutlivingTheVibratorDoNothing) {
  auto shortLived = std::make_shared<LinuxVibrator>(scheduler);
  shortLived->vibrate(700);
  // The vibrator goes away while its first step is still queued. The step must notice this when it
  // runs, rather than use the destroyed object.
  shortLived.reset();
  scheduler->runAll();
  EXPECT_TRUE(pulses.empty());
}

}  // namespace
}  // namespace util
}  // namespace tarvo

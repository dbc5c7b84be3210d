// What the Linux location and compass tests share: the real GLib scheduler
// behind a wrapper that tracks its pending delayed calls, warnings caught
// from the log, replay files in a temporary folder, and iterating the main
// context until a condition holds.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TemporaryFolder.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Log.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace testing {

// Forwards to a LinuxScheduler and remembers which delayed calls are still
// pending (neither run nor cancelled).
class TrackingScheduler : public util::Scheduler {
 public:
  uint64_t scheduleFunctionCallAfterDelay(const Function& function, uint64_t delayMilliseconds) override {
    auto id = std::make_shared<uint64_t>(0);
    std::set<uint64_t>* pendingCalls = &pending;
    *id = inner.scheduleFunctionCallAfterDelay(
        [pendingCalls, id, function] {
          pendingCalls->erase(*id);
          function();
        },
        delayMilliseconds);
    pending.insert(*id);
    return *id;
  }
  bool cancelFunctionCallAfterDelay(uint64_t taskId) override {
    const bool cancelled = inner.cancelFunctionCallAfterDelay(taskId);
    if (cancelled) pending.erase(taskId);
    return cancelled;
  }
  void scheduleFunctionCallInMainThread(const Function& function) override {
    inner.scheduleFunctionCallInMainThread(function);
  }
  void scheduleFunctionCallInBackground(const Function& function) override {
    inner.scheduleFunctionCallInBackground(function);
  }
  void scheduleFunctionCallInUIThread(const Function& function) override {
    inner.scheduleFunctionCallInUIThread(function);
  }
  void scheduleFunctionCallInRenderThread(const Function& function) override {
    inner.scheduleFunctionCallInRenderThread(function);
  }

  std::set<uint64_t> pending;

 private:
  util::LinuxScheduler inner;
};

class SensorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("MIRETHJS_LOCATION_REPLAY");
    unsetenv("MIRETHJS_HEADING_REPLAY");
    scheduler = std::make_shared<TrackingScheduler>();
    log = std::make_shared<tarvo::testing::LogCapture>(VREK_LOG_LEVEL_WARNING);
    Log::addLogListener(log);
    ASSERT_NO_FATAL_FAILURE(folder = tarvo::testing::makeTemporaryFolder("mirethjs-sensor"));
  }

  void TearDown() override {
    // Calls still pending would run in a later test.
    const std::set<uint64_t> left = scheduler->pending;
    for (uint64_t id : left) scheduler->cancelFunctionCallAfterDelay(id);
    Log::removeLogListener(log);
    std::filesystem::remove_all(folder);
  }

  // Writes the lines, each ended by a line feed, into a new file of the
  // temporary folder and answers its path.
  std::string replayFile(const std::vector<std::string>& lines) {
    const std::string path = folder + "/replay" + std::to_string(++files) + ".jsonl";
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
    return path;
  }

  static bool iterateUntil(const std::function<bool()>& condition) {
    return testing::iterateMainLoopUntil(condition);
  }

  bool warned(const std::string& text) const {
    return log->mentions(text);
  }

  std::shared_ptr<TrackingScheduler> scheduler;
  std::shared_ptr<tarvo::testing::LogCapture> log;  // warnings
  std::string folder;
  int files = 0;
};

}  // namespace testing
}  // namespace tarvo

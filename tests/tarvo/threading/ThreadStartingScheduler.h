// A scheduler for tests whose background call starts a std::thread. The test
// joins the threads with joinAll once the code under test has let them end.
// The other calls are not expected and fail the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace testing {

class ThreadStartingScheduler : public util::Scheduler {
 public:
  ~ThreadStartingScheduler() override { joinAll(); }

  uint64_t scheduleFunctionCallAfterDelay(const Function&, uint64_t) override {
    ADD_FAILURE() << "unexpected delayed call";
    return 1;
  }
  void scheduleFunctionCallInMainThread(const Function&) override { ADD_FAILURE() << "unexpected main-thread call"; }
  void scheduleFunctionCallInBackground(const Function& function) override {
    std::lock_guard<std::mutex> lock(threadsMutex);
    ++backgroundCalls;
    threads.emplace_back([function] {
      try {
        function();
      } catch (...) {
        ADD_FAILURE() << "a background call threw";
      }
    });
  }
  void scheduleFunctionCallInUIThread(const Function&) override { ADD_FAILURE() << "unexpected UI-thread call"; }
  void scheduleFunctionCallInRenderThread(const Function&) override {
    ADD_FAILURE() << "unexpected render-thread call";
  }
  bool cancelFunctionCallAfterDelay(uint64_t) override { return false; }

  int getBackgroundCalls() const { return backgroundCalls.load(); }

  void joinAll() {
    std::vector<std::thread> started;
    {
      std::lock_guard<std::mutex> lock(threadsMutex);
      started.swap(threads);
    }
    for (std::thread& thread : started) thread.join();
  }

 private:
  std::atomic<int> backgroundCalls{0};
  std::mutex threadsMutex;
  std::vector<std::thread> threads;
};

}  // namespace testing
}  // namespace tarvo

/*
 * Runs a task's work and publishes completion through one atomic state, which dependency checks
 * read without finishedMutex and timed waits read under it. Work that throws still ends finished,
 * so waiters wake but cannot tell failure from success.
 */
#include "tarvo/threading/Task.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "tarvo/Log.h"

namespace tarvo {
namespace threading {

Task::Task() : state(STATE_CREATED) {}

Task::~Task() {}

void Task::execute() {
  const char* name = getName();
  if (name == nullptr) name = "";
  try {
    run();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Received exception while executing task named \"%s\". Error: %s", name, e.what());
  } catch (...) {
    VREK_LOG_ERROR("Received unknown exception while executing task named \"%s\"", name);
  }
  {
    // Stored under the mutex so that a waiter between its check and its wait
    // cannot miss the notification.
    std::lock_guard<std::mutex> lock(finishedMutex);
    state.store(STATE_FINISHED);
  }
  finishedCondition.notify_all();
}

bool Task::areDependenciesFinished() const {
  for (const WPTask& dependency : dependencies) {
    // Holding the shared pointer keeps the dependency alive while its state is read.
    const SPTask task = dependency.lock();
    if (task && task->getState() != STATE_FINISHED) return false;
  }
  return true;
}

void Task::addDependency(const SPTask& task) {
  if (task) dependencies.push_back(task);
}

bool Task::waitUntilFinished(float seconds) {
  std::chrono::microseconds timeout(0);
  if (seconds > 0.0f) {
    // The cap keeps the cast in range: 1.0e9 seconds becomes 1e15 microseconds, while 0.5 becomes
    // 500000. Zero, negative or NaN seconds skip this, so the wait only polls the state.
    timeout = std::chrono::microseconds(static_cast<int64_t>(std::fmin(static_cast<double>(seconds), 1.0e9) * 1000000.0));
  }
  std::unique_lock<std::mutex> lock(finishedMutex);
  return finishedCondition.wait_until(lock, std::chrono::steady_clock::now() + timeout,
                                      [this] { return state.load() == STATE_FINISHED; });
}

}  // namespace threading
}  // namespace tarvo

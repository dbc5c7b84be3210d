#include "tarvo/threading/ThreadPool.h"

#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace threading {

ThreadPool::ThreadPool(uint32_t count, const util::SPScheduler& scheduler)
    : stopped(false), activeWorkers(0), workerCount(count), scheduler(scheduler) {
  if (!scheduler) VREK_THROW(NullPointerException, "The given scheduler cannot be null.");
  try {
    for (uint32_t i = 0; i < workerCount; ++i) startWorker();
  } catch (...) {
    // Workers already started refer to this pool: stop them before the
    // half-built pool goes away.
    pause();
    throw;
  }
}

ThreadPool::~ThreadPool() { pause(); }

void ThreadPool::addTask(const SPTask& task) {
  if (!task) VREK_THROW(NullPointerException, "The given task cannot be null.");
  std::lock_guard<std::mutex> lock(poolMutex);
  if (task->areDependenciesFinished()) {
    readyTasks.push(task);
  } else {
    pendingTasks.push(task);
  }
}

void ThreadPool::pause() {
  if (stopped.exchange(true)) return;
  readyTasks.wakeAll();
  std::unique_lock<std::mutex> lock(workersMutex);
  workersLeftCondition.wait(lock, [this] { return activeWorkers.load() <= 0; });
}

void ThreadPool::resume() {
  if (!stopped.load()) return;
  stopped.store(false);
  const int64_t missing = static_cast<int64_t>(workerCount) - activeWorkers.load();
  for (int64_t i = 0; i < missing; ++i) startWorker();
}

void ThreadPool::startWorker() {
  activeWorkers.fetch_add(1);
  try {
    scheduler->scheduleFunctionCallInBackground([this] { workerLoop(); });
  } catch (...) {
    workerLeft();
    throw;
  }
}

void ThreadPool::workerLoop() {
  // Leaving counts even when the loop is left by an exception (allocation
  // failure), so that pause cannot wait forever.
  struct LeaveGuard {
    ThreadPool* pool;
    ~LeaveGuard() { pool->workerLeft(); }
  } guard{this};

  while (!stopped.load()) {
    SPTask task;
    if (readyTasks.timed_blocking_pop(WORKER_WAIT_SECONDS, &task)) {
      util::ScopeProfiler scope("Threadpool task");
      task->execute();
      processPendingTasks();
    } else if (!pendingTasks.empty()) {
      // A dependency may have finished outside this pool, or expired, with
      // no task finishing here afterwards.
      processPendingTasks();
    }
  }
}

void ThreadPool::workerLeft() {
  std::lock_guard<std::mutex> lock(workersMutex);
  activeWorkers.fetch_sub(1);
  workersLeftCondition.notify_all();
}

void ThreadPool::processPendingTasks() {
  std::lock_guard<std::mutex> lock(poolMutex);
  std::vector<SPTask> stillPending;
  SPTask task;
  while (pendingTasks.pop(&task)) {
    if (task->areDependenciesFinished()) {
      readyTasks.push(task);
    } else {
      stillPending.push_back(task);
    }
  }
  for (const SPTask& pending : stillPending) pendingTasks.push(pending);
}

}  // namespace threading
}  // namespace tarvo

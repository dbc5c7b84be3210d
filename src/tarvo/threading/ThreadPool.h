// A fixed set of worker threads that run queued tasks.
//
// Tasks whose dependencies are all finished go to the ready queue, which the
// workers drain in order; the others wait in the pending queue and move to
// the ready queue when a worker re-examines them: after each task it runs,
// and after each idle wait while tasks are pending. Each worker is a thread
// started through the scheduler's background call.
//
// Threads: any thread may call addTask. pause and resume are called from the
// main thread, never from a task; pause blocks until the running tasks have
// finished and every worker has left. Queued tasks survive a pause. The pool
// mutex covers moving tasks between the queues; inside it only a queue's own
// mutexes are taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tarvo/threading/Task.h"
#include "tarvo/threading/ThreadSafeQueue.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace threading {

class ThreadPool;
typedef std::shared_ptr<ThreadPool> SPThreadPool;

class ThreadPool {
 public:
  // How long an idle worker waits for a task before it checks the stop flag.
  static constexpr float WORKER_WAIT_SECONDS = 0.1f;

  // Starts workerCount workers through scheduler. NullPointerException for a
  // null scheduler.
  ThreadPool(uint32_t workerCount, const util::SPScheduler& scheduler);
  // Pauses the pool, so that no worker outlives it. Must not run on one of
  // the pool's own workers.
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues task: ready when its dependencies are finished, else pending.
  // NullPointerException for a null task.
  void addTask(const SPTask& task);

  // Stops every worker and returns once none is left. Does nothing when
  // already paused.
  void pause();
  // Starts workers until the configured number runs again. Does nothing
  // unless paused.
  void resume();

 private:
  void startWorker();
  void workerLoop();
  void workerLeft();
  void processPendingTasks();

  std::mutex poolMutex;
  ThreadSafeQueue<SPTask> pendingTasks;
  ThreadSafeQueue<SPTask> readyTasks;
  std::atomic<bool> stopped;
  // Workers requested from the scheduler that have not left their loop yet;
  // counted from the request so that pause also waits for a worker whose
  // thread has not started running.
  std::atomic<int32_t> activeWorkers;
  const uint32_t workerCount;
  const util::SPScheduler scheduler;
  std::mutex workersMutex;
  std::condition_variable workersLeftCondition;
};

}  // namespace threading
}  // namespace tarvo

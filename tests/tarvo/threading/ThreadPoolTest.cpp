/*
 * Runs real worker threads against the pool and judges it by task states, run order and the number
 * of background calls. The fixture's scheduler starts one std::thread per background call, so its
 * call count tells how many workers a pool has asked for. Gate holds tasks inside their work,
 * which makes moments such as "three at once" or "still running" certain instead of a matter of
 * timing. A pool must be paused or destroyed before joinAll, because a worker that still waits for
 * tasks would keep its thread, and so the join, from ending.
 */
#include "tarvo/threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessageForm.h"
#include "ThreadStartingScheduler.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/threading/FunctionTask.h"
#include "Patience.h"

namespace tarvo {
namespace threading {
namespace {

// Long enough to fail only on a hang.
constexpr float kHangSeconds = 30.0f;

// Holds tasks inside their work until opened, and counts how many are in.
class Gate {
 public:
  // The returned function keeps a raw pointer to this gate, so the gate must live until the tasks
  // made from it have run.
  FunctionTask::Function holdingWork() {
    return [this] {
      std::unique_lock<std::mutex> lock(mutex);
      ++inside;
      condition.notify_all();
      // Waiting releases the mutex, so further tasks can enter and waitUntilInside can read the
      // count. A task that arrives after openGate finds the flag set and passes without blocking.
      condition.wait(lock, [this] { return open; });
    };
  }
  bool waitUntilInside(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    // The count is never lowered, so it means tasks that have entered so far, including those that
    // have left again. The result is false when the patience runs out first.
    return condition.wait_for(lock, tarvo::testing::PATIENCE, [&] { return inside >= count; });
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so that a task between its check of the flag and its sleep cannot miss
    // the notification. The flag is never cleared: a gate opens once.
    open = true;
    condition.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable condition;
  int inside = 0;
  bool open = false;
};

// Records the order in which tasks ran.
class RunOrder {
 public:
  // The name is captured by value because callers pass literals, whose temporary string is gone
  // before the task runs.
  FunctionTask::Function record(const std::string& name) {
    return [this, name] {
      std::lock_guard<std::mutex> lock(mutex);
      names.push_back(name);
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while workers might still be
  // recording.
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return names;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> names;
};

class ThreadPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLevel = Log::getMinimumLevel();
    Log::setMinimumLevel(4);  // keep the expected errors off standard output
    scheduler = std::make_shared<testing::ThreadStartingScheduler>();
  }
  // Pools are destroyed in the test bodies, which stops their workers.
  void TearDown() override {
    // The threads are joined before the log level goes back, so whatever a worker logs at its end
    // still falls under the level set for the test.
    scheduler->joinAll();
    Log::setMinimumLevel(savedLevel);
  }

  int savedLevel = 0;
  std::shared_ptr<testing::ThreadStartingScheduler> scheduler;
};

TEST_F(ThreadPoolTest, RefusesNullArguments) {
  try {
    ThreadPool pool(3, nullptr);
    FAIL() << "no exception for a null scheduler";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "NullPointerException", "The given scheduler cannot be null."));
  }
  ThreadPool pool(1, scheduler);
  try {
    pool.addTask(SPTask());
    FAIL() << "no exception for a null task";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "NullPointerException", "The given task cannot be null."));
  }
}

TEST_F(ThreadPoolTest, WorkersRunTasksConcurrently) {
  ThreadPool pool(3, scheduler);
  // The constructor asks for all its workers at once, before there is any task.
  EXPECT_EQ(scheduler->getBackgroundCalls(), 3);
  Gate gate;
  std::vector<SPTask> tasks;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(FunctionTask::New("held", gate.holdingWork()));
    pool.addTask(tasks.back());
  }
  // Each task blocks in the gate, so three can be inside only if three workers run them at the
  // same time; a single worker would leave the count at 1. A failed check does not end the test
  // here, so the gate still opens and the held workers can finish.
  EXPECT_TRUE(gate.waitUntilInside(3));
  gate.openGate();
  for (const SPTask& task : tasks) EXPECT_TRUE(task->waitUntilFinished(kHangSeconds));
}

TEST_F(ThreadPoolTest, PoolWithoutWorkersKeepsTasksQueued) {
  SPTask task = FunctionTask::New("queued", [] {});
  {
    // The inner scope destroys the pool before the checks, which shows that destruction does not
    // run a queued task either.
    ThreadPool pool(0, scheduler);
    pool.addTask(task);
    pool.resume();  // not paused: starts nothing
  }
  EXPECT_EQ(scheduler->getBackgroundCalls(), 0);
  EXPECT_EQ(task->getState(), Task::STATE_CREATED);
}

TEST_F(ThreadPoolTest, PauseWaitsForTheRunningTask) {
  ThreadPool pool(1, scheduler);
  Gate gate;
  const SPTask held = FunctionTask::New("held", gate.holdingWork());
  pool.addTask(held);
  ASSERT_TRUE(gate.waitUntilInside(1));
  std::atomic<bool> finishedWhenPauseReturned{false};
  std::thread pauser([&] {
    pool.pause();
    // Read in the pausing thread directly after pause returns. A check after the join alone could
    // not tell whether the task ended before pause returned or shortly after it.
    finishedWhenPauseReturned.store(held->isFinished());
  });
  // The gate may open before or after the other thread has entered pause; the expected result is
  // the same in both cases.
  gate.openGate();
  pauser.join();
  EXPECT_TRUE(finishedWhenPauseReturned.load());
  pool.pause();  // already paused: returns at once
}

TEST_F(ThreadPoolTest, TasksAddedWhilePausedRunInOrderAfterResume) {
  // One worker makes the run order equal to the queue order. With several, "b" could be recorded
  // before "a" although it was taken later.
  ThreadPool pool(1, scheduler);
  pool.pause();
  RunOrder order;
  std::vector<SPTask> tasks;
  for (const char* name : {"a", "b", "c"}) {
    tasks.push_back(FunctionTask::New(name, order.record(name)));
    pool.addTask(tasks.back());
  }
  for (const SPTask& task : tasks) EXPECT_EQ(task->getState(), Task::STATE_CREATED);
  pool.resume();
  for (const SPTask& task : tasks) ASSERT_TRUE(task->waitUntilFinished(kHangSeconds));
  EXPECT_EQ(order.get(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ThreadPoolTest, ResumeRestoresTheConfiguredWorkers) {
  ThreadPool pool(3, scheduler);
  pool.resume();  // running: starts nothing
  EXPECT_EQ(scheduler->getBackgroundCalls(), 3);
  pool.pause();
  pool.resume();
  // Three calls from the constructor and three from the resume after the pause; the resume of the
  // running pool added none.
  EXPECT_EQ(scheduler->getBackgroundCalls(), 6);
  Gate gate;
  std::vector<SPTask> tasks;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(FunctionTask::New("held", gate.holdingWork()));
    pool.addTask(tasks.back());
  }
  EXPECT_TRUE(gate.waitUntilInside(3));
  gate.openGate();
  for (const SPTask& task : tasks) EXPECT_TRUE(task->waitUntilFinished(kHangSeconds));
}

// A pause right after construction or resume, before the workers' threads
// have begun, must still wait for them; otherwise a following resume starts
// extra workers.
TEST_F(ThreadPoolTest, PauseRightAfterStartLeavesNoWorkerBehind) {
  ThreadPool pool(2, scheduler);
  for (int i = 0; i < 20; ++i) {
    pool.pause();
    pool.resume();
  }
  pool.pause();
  // Two calls from the constructor and two for each of the 20 resumes: 2 + 20 * 2 = 42. The pauses
  // add none.
  EXPECT_EQ(scheduler->getBackgroundCalls(), 42);
  const SPTask task = FunctionTask::New("queued", [] {});
  pool.addTask(task);
  // A worker left behind by one of the pauses would take the queued task or keep this join
  // waiting. After the join no thread remains that could still change the task's state.
  scheduler->joinAll();  // every worker thread has ended
  EXPECT_EQ(task->getState(), Task::STATE_CREATED);
  pool.resume();
  EXPECT_TRUE(task->waitUntilFinished(kHangSeconds));
}

TEST_F(ThreadPoolTest, WorkerGoesOnAfterAFailingTask) {
  ThreadPool pool(1, scheduler);
  const SPTask failing = FunctionTask::New("AudioLoadTask", [] { throw std::runtime_error("broken file"); });
  // Throws an int, which a handler for std::exception does not catch, so the worker has to survive
  // both kinds of failure.
  const SPTask unknown = FunctionTask::New("AudioLoadTask", [] { throw 7; });
  const SPTask next = FunctionTask::New("next", [] {});
  pool.addTask(failing);
  pool.addTask(unknown);
  pool.addTask(next);
  // With a single worker, this task runs only if that worker outlived both failures. They were
  // queued earlier, so they are done by now, and a task that threw counts as finished.
  EXPECT_TRUE(next->waitUntilFinished(kHangSeconds));
  EXPECT_TRUE(failing->isFinished());
  EXPECT_TRUE(unknown->isFinished());
}

TEST_F(ThreadPoolTest, TaskWithAnExpiredDependencyIsReadyAtOnce) {
  ThreadPool pool(1, scheduler);
  const SPTask task = FunctionTask::New("dependent", [] {});
  // No variable keeps the dependency, so it is gone after this statement and can never finish.
  // Waiting for it would hold the task back for ever.
  task->addDependency(FunctionTask::New("gone", [] {}));
  pool.addTask(task);
  EXPECT_TRUE(task->waitUntilFinished(kHangSeconds));
}

TEST_F(ThreadPoolTest, DependentTaskRunsAfterItsDependencyInThePool) {
  ThreadPool pool(3, scheduler);
  RunOrder order;
  const SPTask dependency = FunctionTask::New("dependency", order.record("dependency"));
  const SPTask dependent = FunctionTask::New("dependent", order.record("dependent"));
  dependent->addDependency(dependency);
  // Queued ahead of its dependency on purpose: plain queue order, or a second free worker, would
  // run it too early.
  pool.addTask(dependent);
  pool.addTask(dependency);
  ASSERT_TRUE(dependent->waitUntilFinished(kHangSeconds));
  EXPECT_EQ(order.get(), (std::vector<std::string>{"dependency", "dependent"}));
}

// A dependency that finishes outside the pool, with no further task run by
// the pool, must not strand the dependent task.
TEST_F(ThreadPoolTest, DependentTaskWaitsUntilADependencyOutsideThePoolFinishes) {
  ThreadPool pool(1, scheduler);
  const SPTask dependency = FunctionTask::New("outside", [] {});
  const SPTask dependent = FunctionTask::New("dependent", [] {});
  dependent->addDependency(dependency);
  pool.addTask(dependent);
  const SPTask other = FunctionTask::New("other", [] {});
  pool.addTask(other);
  // This task was queued behind the dependent one, so its end shows that the only worker passed
  // over the blocked task instead of waiting on it.
  ASSERT_TRUE(other->waitUntilFinished(kHangSeconds));
  EXPECT_EQ(dependent->getState(), Task::STATE_CREATED);
  dependency->execute();
  EXPECT_TRUE(dependent->waitUntilFinished(kHangSeconds));
}

TEST_F(ThreadPoolTest, DestroyingThePoolWaitsForTheRunningTask) {
  // The gate and the opener thread are declared outside the pool's scope because both are still in
  // use while the pool's destructor runs.
  Gate gate;
  const SPTask held = FunctionTask::New("held", gate.holdingWork());
  std::thread opener;
  {
    ThreadPool pool(2, scheduler);
    pool.addTask(held);
    ASSERT_TRUE(gate.waitUntilInside(1));
    // The gate opens from another thread because this one is about to block in the pool's
    // destructor. A destructor that did not wait could leave the task unfinished at the check
    // below.
    opener = std::thread([&gate] { gate.openGate(); });
  }
  EXPECT_TRUE(held->isFinished());
  opener.join();
}

}  // namespace
}  // namespace threading
}  // namespace tarvo

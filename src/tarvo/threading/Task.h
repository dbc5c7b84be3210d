// A named unit of background work with a completion state and the tasks it
// must wait for.
//
// execute runs the work once, catches and logs whatever it throws, then marks
// the task finished (state 2) and wakes the threads waiting for it. The state
// is atomic and may be read from any thread. Dependencies are weak: a
// dependency that no longer exists counts as finished. Dependencies are set
// up before the task is queued, from one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {
namespace threading {

class Task;
typedef std::shared_ptr<Task> SPTask;
typedef std::weak_ptr<Task> WPTask;

class Task {
 public:
  static constexpr int32_t STATE_CREATED = 0;
  static constexpr int32_t STATE_FINISHED = 2;

  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // The work. May throw; execute catches it.
  virtual void run() = 0;
  // The task's name, zero-terminated; valid as long as the task.
  virtual const char* getName() const = 0;

  // Runs run, logs any exception at error level with the task's name, then
  // sets the state to STATE_FINISHED and wakes waiters. Never throws.
  void execute();

  // True when every dependency has expired or is finished (true for none).
  bool areDependenciesFinished() const;
  // Adds task as a dependency (held weakly). A null task is ignored.
  void addDependency(const SPTask& task);

  int32_t getState() const { return state.load(); }
  bool isFinished() const { return state.load() == STATE_FINISHED; }
  // Blocks until the task is finished or the given seconds have passed on
  // the monotonic clock; true when finished.
  bool waitUntilFinished(float seconds);

 protected:
  Task();

 private:
  std::atomic<int32_t> state;
  std::condition_variable finishedCondition;
  std::mutex finishedMutex;
  std::vector<WPTask> dependencies;
};

}  // namespace threading
}  // namespace tarvo

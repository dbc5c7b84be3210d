// The platform's scheduler service: the one way in which the system defers
// work, gets work onto the main thread or starts a thread.
//
// What a port owes: delayed calls on the main thread with process-wide ids
// counting up from 1 (a call never runs inside the call that scheduled it,
// even with a delay of 0) that can be cancelled by id; a run-on-the-main-
// thread-and-wait that runs inline when already on the main thread; and one
// new thread per background call. Every call that ends on the main thread
// runs inside the OpenGL ES context. Exceptions leaving a scheduled call are
// caught and logged by the scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {
namespace util {

class Scheduler {
 public:
  typedef std::function<void()> Function;

  virtual ~Scheduler() {}

  // Runs function once on the main thread after delayMilliseconds; returns
  // its task id (never 0). Any thread may call it.
  virtual uint64_t scheduleFunctionCallAfterDelay(const Function& function, uint64_t delayMilliseconds) = 0;
  // Runs function on the main thread and returns once it has run.
  virtual void scheduleFunctionCallInMainThread(const Function& function) = 0;
  // Runs function once on a new thread of its own; returns at once.
  virtual void scheduleFunctionCallInBackground(const Function& function) = 0;
  // As scheduleFunctionCallInMainThread.
  virtual void scheduleFunctionCallInUIThread(const Function& function) = 0;
  // As scheduleFunctionCallInMainThread.
  virtual void scheduleFunctionCallInRenderThread(const Function& function) = 0;
  // Withdraws a pending delayed call; false when taskId is 0 or names no
  // pending call.
  virtual bool cancelFunctionCallAfterDelay(uint64_t taskId) = 0;
};

typedef std::shared_ptr<Scheduler> SPScheduler;

}  // namespace util
}  // namespace tarvo

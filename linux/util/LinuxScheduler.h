// The scheduler service of the Linux platform, over the GLib main loop.
//
// The main thread is the thread that constructs the scheduler; it must be the
// thread that iterates the default GLib main context (the application creates
// the scheduler there). Work for the main thread becomes sources of that
// context:
// - A delayed call is a timeout source of the given delay, so even a delay of
//   0 runs at a later iteration of the loop, never inside the scheduling call.
//   Scheduled from another thread, the scheduling itself is first posted to
//   the main context, and the delay starts when the post arrives there. Task
//   ids count up from 1, process-wide and distinct across threads.
// - A call in the main (UI, render) thread runs inline when the caller is on
//   the main thread. From another thread it is posted to the main context and
//   the caller blocks until it has run: a caller on a background thread waits
//   for as long as the main thread does not iterate its main loop (forever
//   when the main thread is itself waiting for that caller).
// - A background call runs on a new detached thread of its own, outside the
//   OpenGL ES context.
// Calls on the main thread run inside the OpenGL ES context (runInGLContext).
// An exception leaving any scheduled call is caught and logged at error level;
// it never reaches the main loop or the top of a thread.
//
// Cancelling: a delayed call is pending from its scheduling until it starts
// to run. Cancelling a pending call withdraws its source, so it never runs,
// also when it was scheduled from another thread and its post has not yet
// reached the main context, and also when the cancel comes from another
// thread. A call that has started, has run, was cancelled or never existed
// cannot be cancelled: the cancel logs a warning and answers false.
//
// The scheduler does not withdraw pending calls when it is destroyed: they run
// at their time (the application keeps its scheduler for its whole life). Any
// thread may call every operation.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "tarvo/Object.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace util {

class LinuxScheduler : public Object, public Scheduler {
 public:
  // Records the calling thread as the main thread.
  LinuxScheduler();
  ~LinuxScheduler() override;

  LinuxScheduler(const LinuxScheduler&) = delete;
  LinuxScheduler& operator=(const LinuxScheduler&) = delete;

  uint64_t scheduleFunctionCallAfterDelay(const Function& function, uint64_t delayMilliseconds) override;
  void scheduleFunctionCallInMainThread(const Function& function) override;
  void scheduleFunctionCallInBackground(const Function& function) override;
  void scheduleFunctionCallInUIThread(const Function& function) override;
  void scheduleFunctionCallInRenderThread(const Function& function) override;
  bool cancelFunctionCallAfterDelay(uint64_t taskId) override;

  // The pending delayed calls and their lock. Shared with the main-context
  // sources of the calls, which outlive the scheduler when it goes first.
  struct DelayedCalls;

 private:
  bool isMainThread() const;

  const std::thread::id mainThread;
  const std::shared_ptr<DelayedCalls> delayedCalls;
};

typedef std::shared_ptr<LinuxScheduler> SPLinuxScheduler;

}  // namespace util
}  // namespace tarvo

// The mark of a synchronous "forward" in progress between the two runtimes.
//
// A synchronous forward makes the page that calls it wait until the paired
// runtime has evaluated the script. Should that runtime's page forward
// synchronously back while it evaluates, each runtime would wait on the
// other. Every synchronous forward, in either runtime, holds one of these
// while it waits: a second one made meanwhile fails at once with
// IllegalStateException, and the page can use the asynchronous form.
//
// Main thread only, where both runtimes run; nothing is locked.
#pragma once

namespace tarvo {
namespace js {
namespace ext {

class SynchronousForward {
 public:
  // IllegalStateException when a synchronous forward is already waiting.
  SynchronousForward();
  ~SynchronousForward();
  SynchronousForward(const SynchronousForward&) = delete;
  SynchronousForward& operator=(const SynchronousForward&) = delete;

  static bool isWaiting() { return waiting; }

 private:
  static bool waiting;
};

}  // namespace ext
}  // namespace js
}  // namespace tarvo

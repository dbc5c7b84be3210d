// Work for the main thread: the GLib main loop's default context.
//
// post may be called from any thread and never runs the work inside the
// call, not even on the main thread. postDelayed and cancel are main thread
// only; a delayed call runs once, unless cancelled before.
#pragma once

#include <cstdint>
#include <functional>

namespace tarvo {
namespace container {

class MainQueue {
 public:
  static void post(const std::function<void()>& work);
  // Runs the work after milliseconds (0 or less: at the next turn);
  // returns an id for cancel (never 0).
  static uint32_t postDelayed(int32_t milliseconds, const std::function<void()>& work);
  // Drops a delayed call that has not run; nothing for 0, an id that ran
  // or one already cancelled.
  static void cancel(uint32_t id);
  // Whether the calling thread is the main thread (the one that owns the
  // default main context, or the one that loaded the program).
  static bool isMainThread();
};

}  // namespace container
}  // namespace tarvo

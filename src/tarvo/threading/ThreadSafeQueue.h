// A locked first-in-first-out queue with a timed blocking pop.
//
// Any thread may push and pop. The items mutex guards the list; the
// condition mutex is held while waiting and while notifying, and
// timed_blocking_pop takes the items mutex inside it (never the reverse), so
// a push cannot slip between a waiter's empty check and its wait. Deadlines
// are measured on the monotonic clock.
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

namespace tarvo {
namespace threading {

template <class T>
class ThreadSafeQueue {
 public:
  ThreadSafeQueue() = default;
  ThreadSafeQueue(const ThreadSafeQueue&) = delete;
  ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;

  // Appends a copy of element and wakes every waiting thread.
  void push(const T& element) {
    {
      std::lock_guard<std::mutex> itemsLock(itemsMutex);
      items.push_back(element);
    }
    wakeAll();
  }

  // Non-blocking. When the queue is not empty, moves its first element into
  // *out and returns true; otherwise returns false and leaves *out alone.
  // out must not be null.
  bool pop(T* out) {
    std::lock_guard<std::mutex> itemsLock(itemsMutex);
    if (items.empty()) return false;
    *out = std::move(items.front());
    items.pop_front();
    return true;
  }

  // Waits at most the given seconds (truncated to whole microseconds) for an
  // element; true with the element in *out, false when the time ran out. A
  // wake-up without an element does not end the wait early. A time of zero,
  // below zero or not a number only tries once.
  bool timed_blocking_pop(float seconds, T* out) {
    std::unique_lock<std::mutex> conditionLock(conditionMutex);
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + toMicroseconds(seconds);
    for (;;) {
      if (pop(out)) return true;
      if (condition.wait_until(conditionLock, deadline) == std::cv_status::timeout) break;
    }
    return pop(out);
  }

  // Wakes every thread waiting in timed_blocking_pop; those that find no
  // element go on waiting until their deadline.
  void wakeAll() {
    std::lock_guard<std::mutex> conditionLock(conditionMutex);
    condition.notify_all();
  }

  bool empty() const {
    std::lock_guard<std::mutex> itemsLock(itemsMutex);
    return items.empty();
  }

 private:
  // Waits longer than this are cut to it, so the deadline cannot overflow.
  static constexpr double MAX_WAIT_SECONDS = 1.0e9;

  static std::chrono::microseconds toMicroseconds(float seconds) {
    if (!(seconds > 0.0f)) return std::chrono::microseconds(0);
    const double clamped = std::fmin(static_cast<double>(seconds), MAX_WAIT_SECONDS);
    return std::chrono::microseconds(static_cast<int64_t>(clamped * 1000000.0));
  }

  std::condition_variable condition;
  std::mutex conditionMutex;
  std::list<T> items;
  mutable std::mutex itemsMutex;
};

}  // namespace threading
}  // namespace tarvo

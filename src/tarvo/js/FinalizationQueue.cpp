/*
 * Holds posted work in one process-wide deque under a mutex and runs it, oldest first, on the
 * thread that calls drain. The mutex guards the deque alone, not the work.
 */
#include "tarvo/js/FinalizationQueue.h"

#include <deque>
#include <exception>
#include <mutex>

#include "tarvo/Log.h"

namespace tarvo {
namespace js {

namespace {

std::mutex& queueMutex() {
  static std::mutex mutex;
  return mutex;
}

std::deque<FinalizationQueue::Work>& queue() {
  static std::deque<FinalizationQueue::Work> items;
  return items;
}

}  // namespace

void FinalizationQueue::post(Work work) {
  std::lock_guard<std::mutex> lock(queueMutex());
  queue().push_back(std::move(work));
}

void FinalizationQueue::drain() {
  for (;;) {
    Work work;
    {
      // The lock ends with this block, before the item runs: std::mutex is not recursive, so an
      // item that posts more work would otherwise block on itself.
      std::lock_guard<std::mutex> lock(queueMutex());
      if (queue().empty()) return;
      work = std::move(queue().front());
      queue().pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception releasing a finalized object: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception releasing a finalized object: Unknown");
    }
  }
}

size_t FinalizationQueue::pendingCount() {
  std::lock_guard<std::mutex> lock(queueMutex());
  return queue().size();
}

}  // namespace js
}  // namespace tarvo

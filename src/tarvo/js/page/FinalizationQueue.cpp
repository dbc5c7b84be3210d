/*
 * Collects closures under a mutex and runs them later, one at a time. Work posted with a target
 * goes to that queue while it exists, and otherwise to one static fallback queue; work posted
 * without a target goes to the current page's queue, or to the fallback when there is no page.
 */
#include "tarvo/js/page/FinalizationQueue.h"

#include <exception>

#include "tarvo/Log.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

namespace {

// Process-wide by nature: the work of objects that no document context owns
// (a global context made outside one). Such work releases only its own
// native data.
FinalizationQueue& queueOfNoPage() {
  static FinalizationQueue queue;
  return queue;
}

FinalizationQueue& queueOfCurrentPage() {
  PageRuntime* page = PageRuntime::getExistingInstance();
  return page != nullptr ? page->getRealm().getFinalizationQueue() : queueOfNoPage();
}

}  // namespace

void FinalizationQueue::push(Work work) {
  std::lock_guard<std::mutex> lock(mutex);
  items.push_back(std::move(work));
}

void FinalizationQueue::run() {
  for (;;) {
    Work work;
    {
      // The lock covers only the taking of one item. The work runs unlocked, so it may push to
      // this same queue without a deadlock.
      std::lock_guard<std::mutex> lock(mutex);
      if (items.empty()) return;
      work = std::move(items.front());
      items.pop_front();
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

size_t FinalizationQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex);
  return items.size();
}

void FinalizationQueue::post(Work work) { queueOfCurrentPage().push(std::move(work)); }

FinalizationQueue::Target FinalizationQueue::targetOf(JSContextRef ctx) {
  PageRuntime* page = PageRuntime::of(ctx);
  return page != nullptr ? page->getRealm().getFinalizationTarget() : Target();
}

void FinalizationQueue::post(const Target& target, Work work) {
  // The locked pointer keeps the queue alive until the push is done.
  const std::shared_ptr<FinalizationQueue> queue = target.lock();
  (queue ? *queue : queueOfNoPage()).push(std::move(work));
}

void FinalizationQueue::runWorkOfNoPage() { queueOfNoPage().run(); }

void FinalizationQueue::drain() {
  FinalizationQueue& page = queueOfCurrentPage();
  page.run();
  if (&page != &queueOfNoPage()) queueOfNoPage().run();
}

size_t FinalizationQueue::pendingCount() {
  // With 3 items in the page's queue and 2 in the fallback the count is 5; without a page both
  // names mean the fallback, and its 2 items are counted once.
  FinalizationQueue& page = queueOfCurrentPage();
  return page.size() + (&page != &queueOfNoPage() ? queueOfNoPage().size() : 0);
}

}  // namespace js
}  // namespace tarvo

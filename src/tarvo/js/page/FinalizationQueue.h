// Work that the engine's finalizers hand to the main thread.
//
// Finalize callbacks may run on any thread and must never call the engine
// or OpenGL ES: they free plain native memory themselves and post here
// whatever must be released on the main thread (GL names, protected values,
// entries of the document context's listener set). Each page has its own
// queue (PageRealm), drained on the main thread at the end of each frame and
// when the page's global context ends, so what one page's finalizers queue
// never runs while another page is driven. push is safe from any thread;
// run is main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvo {
namespace js {

class FinalizationQueue {
 public:
  typedef std::function<void()> Work;

  void push(Work work);
  // Runs every queued item in posting order, including items posted while
  // it runs; an item's exception is logged and the next item runs.
  void run();
  size_t size() const;

  // What a native record keeps of the page it was made in: that page's
  // queue while the page's realm lives (PageRealm::getFinalizationTarget).
  typedef std::weak_ptr<FinalizationQueue> Target;
  // The queue of the page ctx belongs to; empty for a context of no page.
  static Target targetOf(JSContextRef ctx);

  // What finalizers call: the work goes to the queue of the record's page.
  // When that page's realm is gone, or the record belongs to no page
  // (objects of a global context made outside a document context), it
  // goes to a process-wide queue of work that belongs to no page, which
  // every page's frame end and drain run; such work releases only its own
  // record.
  static void post(const Target& target, Work work);
  // As post, to the current page (WebKitContext::getExistingInstance): for
  // work of hosts and tests, never for a record's.
  static void post(Work work);
  // Runs the current page's queue, then the queue of work of no page.
  static void drain();
  // Runs the queue of work of no page.
  static void runWorkOfNoPage();
  // Items waiting in the current page's queue and in the queue of no page.
  static size_t pendingCount();

 private:
  mutable std::mutex mutex;
  std::deque<Work> items;
};

}  // namespace js
}  // namespace tarvo

// Work that a page starts and that completes on a later turn of the main
// thread (a resource load, a request's events, a socket's messages, a
// sound's load, a frame of the page's timeline) runs for that page.
//
// A process may hold several pages and drives one at a time: the current
// page (WebKitContext::getInstance), through which the bindings reach their
// page's global context, realm, caches and clocks. A completion that runs
// while another page is current would reach that other page; one whose
// page has ended meanwhile would reach a page that is gone. So such work
// keeps a PageHandle of its page, taken when it starts, and runs inside a
// CurrentPageScope of it: the page is current while the work runs and the
// page current before is current again afterwards; a page that has ended
// runs nothing.
//
// A handle refers to one global context of a page: taken before the page's
// first global context, to that first one. It lets go when that global
// context ends (a reload or endGlobalContext) or when the page is deleted,
// so work of a page's earlier global context never reaches its next one.
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <utility>

#include "tarvo/js/page/FinalizationQueue.h"

namespace tarvo {
namespace js {

class PageRuntime;
class ContextDestroyListener;

class PageHandle {
 public:
  // Refers to no page: get and existing answer null.
  PageHandle() = default;

  // The page while the global context the handle refers to lives; null
  // once it ended or the page was deleted.
  PageRuntime* get() const { return life.expired() ? nullptr : page; }
  // The page while it exists, whether or not that global context lives.
  PageRuntime* existing() const { return alive.expired() ? nullptr : page; }

 private:
  friend class PageRuntime;
  PageHandle(PageRuntime* page, std::weak_ptr<const void> alive, std::weak_ptr<const void> life)
      : page(page), alive(std::move(alive)), life(std::move(life)) {}

  PageRuntime* page = nullptr;
  std::weak_ptr<const void> alive;
  std::weak_ptr<const void> life;
};

class CurrentPageScope {
 public:
  // Makes the handle's page current when its global context still lives.
  explicit CurrentPageScope(const PageHandle& handle);
  // The page current before the scope is current again, unless it was
  // deleted meanwhile (then the page current now stays).
  ~CurrentPageScope();
  CurrentPageScope(const CurrentPageScope&) = delete;
  CurrentPageScope& operator=(const CurrentPageScope&) = delete;

  // Whether the page lives: work for it may run.
  explicit operator bool() const { return entered; }

 private:
  bool entered = false;
  // The page current before; null when none was.
  PageRuntime* previous = nullptr;
  PageHandle previousHandle;
};

// What a native record (the private data of a page's object) keeps of the
// page it was made in, taken from the call that made it: the record leaves
// that page's listener set and sends its finalizer's work to that page's
// queue, whichever page is current when it goes. A record made in a
// global context of no page belongs to no page: it joins no listener set
// and its work goes to the queue of no page (FinalizationQueue::post).
class PageTie {
 public:
  PageTie() = default;
  explicit PageTie(JSContextRef ctx);

  // The page while it exists; null for no page. Main thread only.
  PageRuntime* page() const { return handle.existing(); }
  // The listener hears of the end of the page's current global context.
  void listen(ContextDestroyListener* listener) const;
  // The listener leaves the page's set, when the page still exists.
  void stopListening(ContextDestroyListener* listener) const;
  // From any thread.
  void postFinalization(FinalizationQueue::Work work) const { FinalizationQueue::post(queue, std::move(work)); }

 private:
  PageHandle handle;
  FinalizationQueue::Target queue;
};

}  // namespace js
}  // namespace tarvo

/*
 * Makes a page current for the length of a scope, and ties an object to the page of its context
 * through a handle that is looked up again at each use.
 */
#include "tarvo/js/page/PageHandle.h"

#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

CurrentPageScope::CurrentPageScope(const PageHandle& handle) : previous(PageRuntime::getExistingInstance()) {
  if (previous != nullptr) previousHandle = previous->getHandle();
  PageRuntime* page = handle.get();
  if (page == nullptr) return;
  entered = true;
  page->makeCurrent();
}

CurrentPageScope::~CurrentPageScope() {
  if (!entered) return;
  // The previous page may have ended during the scope; its handle tells, and then the current page
  // is left as it is. A null previous is put back as null.
  if (previous == nullptr || previousHandle.existing() != nullptr) PageRuntime::setCurrent(previous);
}

PageTie::PageTie(JSContextRef ctx) {
  PageRuntime* owner = PageRuntime::of(ctx);
  if (owner == nullptr) return;
  handle = owner->getHandle();
  queue = owner->getRealm().getFinalizationTarget();
}

void PageTie::listen(ContextDestroyListener* listener) const {
  if (PageRuntime* owner = page()) owner->addContextDestroyListener(listener);
}

void PageTie::stopListening(ContextDestroyListener* listener) const {
  if (PageRuntime* owner = page()) owner->removeContextDestroyListener(listener);
}

}  // namespace js
}  // namespace tarvo

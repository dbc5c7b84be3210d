#include "tarvo/js/page/PageHandle.h"

#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/page/PageRealm.h"

namespace tarvo {
namespace js {

CurrentPageScope::CurrentPageScope(const PageHandle& handle) : previous(WebKitContext::current) {
  if (previous != nullptr) previousHandle = previous->getHandle();
  WebKitContext* page = handle.get();
  if (page == nullptr) return;
  entered = true;
  page->makeCurrent();
}

CurrentPageScope::~CurrentPageScope() {
  if (!entered) return;
  if (previous == nullptr || previousHandle.existing() != nullptr) WebKitContext::current = previous;
}

PageTie::PageTie(JSContextRef ctx) {
  WebKitContext* owner = WebKitContext::of(ctx);
  if (owner == nullptr) return;
  handle = owner->getHandle();
  queue = owner->getRealm().getFinalizationTarget();
}

void PageTie::listen(ContextDestroyListener* listener) const {
  if (WebKitContext* owner = page()) owner->addContextDestroyListener(listener);
}

void PageTie::stopListening(ContextDestroyListener* listener) const {
  if (WebKitContext* owner = page()) owner->removeContextDestroyListener(listener);
}

}  // namespace js
}  // namespace tarvo

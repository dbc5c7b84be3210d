/*
 * Makes a handle's page current for one scope, then puts the earlier page back.
 */
#include "tarvo/js/PageHandle.h"

#include "tarvo/js/WebKitContext.h"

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
  // When the earlier page's handle no longer finds it, current is left alone rather than set to a
  // dangling pointer.
  if (previous == nullptr || previousHandle.existing() != nullptr) WebKitContext::current = previous;
}

}  // namespace js
}  // namespace tarvo

/*
 * Compares the context's page with the current one and fills the optional scope only when they
 * differ.
 */
#include "tarvo/js/page/CallingPageScope.h"

#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

CallingPageScope::CallingPageScope(JSContextRef ctx) {
  PageRuntime* page = PageRuntime::of(ctx);
  if (page != nullptr && page != PageRuntime::getExistingInstance()) scope.emplace(page->getHandle());
}

}  // namespace js
}  // namespace tarvo

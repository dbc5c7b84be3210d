#include "tarvo/js/page/CallingPageScope.h"

#include "tarvo/js/WebKitContext.h"

namespace tarvo {
namespace js {

CallingPageScope::CallingPageScope(JSContextRef ctx) {
  WebKitContext* page = WebKitContext::of(ctx);
  if (page != nullptr && page != WebKitContext::getExistingInstance()) scope.emplace(page->getHandle());
}

}  // namespace js
}  // namespace tarvo

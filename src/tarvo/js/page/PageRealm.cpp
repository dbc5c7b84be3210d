#include "tarvo/js/page/PageRealm.h"

#include <atomic>

#include "tarvo/graphics/gles2/WebGLStateDefender.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

PageRealm::PageRealm() {}

PageRealm::~PageRealm() {
  // Work still queued belongs to this page: it runs now, before the page's
  // state goes.
  finalizationQueue->run();
  for (auto it = states.rbegin(); it != states.rend(); ++it) {
    if (it->value != nullptr) it->destroy(it->value);
  }
}

PageRealm& PageRealm::current() { return PageRuntime::getInstance()->getRealm(); }

PageRealm& PageRealm::of(JSContextRef ctx) {
  PageRuntime* page = PageRuntime::of(ctx);
  return page != nullptr ? page->getRealm() : current();
}

graphics::gles2::WebGLStateDefender& PageRealm::getWebGLStateDefender() {
  if (!webGLStateDefender) webGLStateDefender.reset(new graphics::gles2::WebGLStateDefender());
  return *webGLStateDefender;
}

size_t PageRealm::nextStateIndex() {
  // Process-wide registry: the slot number of each state type, fixed once given.
  static std::atomic<size_t> next{0};
  return next++;
}

}  // namespace js
}  // namespace tarvo

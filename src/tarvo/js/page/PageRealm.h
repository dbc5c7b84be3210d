// The state of one page's global context.
//
// Every document context (WebKitContext) owns a realm for its global context
// and starts a fresh one when that global context ends, so nothing a page
// leaves behind reaches the next page or another document context: the
// page's finalization queue, the WebGL state guard of its WebGL contexts,
// the fonts the page registered (with what its font texts resolved to),
// and the per-page state of the bindings (caches of parsed colours and
// measured texts, the window's error-dispatch guard, the node slot
// counter). The page's clocks, timers and animation frames live on its
// virtual timeline, which the document context makes with the global
// context.
//
// A binding keeps its state here with state<T>(): T is a type of the
// binding's own source, default-constructed on first use and destroyed with
// the realm. Main thread only, except FinalizationQueue::push.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/util/PageFonts.h"

namespace tarvo {
namespace graphics {
namespace gles2 {
class WebGLStateDefender;
}
}  // namespace graphics

namespace js {

class PageRealm {
 public:
  PageRealm();
  ~PageRealm();
  PageRealm(const PageRealm&) = delete;
  PageRealm& operator=(const PageRealm&) = delete;

  // The realm of the page ctx belongs to (WebKitContext::of): what a
  // binding called with ctx keeps its state in. A global context of no
  // page (made outside a document context: tools, tests) shares the
  // current page's realm.
  static PageRealm& of(JSContextRef ctx);
  // The realm of the current page, WebKitContext::getInstance()'s: for
  // hosts, which drive a page without a call from it.
  static PageRealm& current();

  FinalizationQueue& getFinalizationQueue() { return *finalizationQueue; }
  // What a native record keeps to send its finalizer's work to this page
  // (FinalizationQueue::post).
  FinalizationQueue::Target getFinalizationTarget() const { return finalizationQueue; }
  // Made on first use.
  graphics::gles2::WebGLStateDefender& getWebGLStateDefender();
  // The fonts the page registered, as the font manager keeps them: empty
  // until the page's first font (util::PageFonts).
  util::PageFonts::Slot& getFonts() { return fonts; }

  template <class T>
  T& state() {
    const size_t index = stateIndex<T>();
    if (index >= states.size()) states.resize(index + 1);
    State& slot = states[index];
    if (slot.value == nullptr) {
      slot.value = new T();
      slot.destroy = [](void* value) { delete static_cast<T*>(value); };
    }
    return *static_cast<T*>(slot.value);
  }
  // The realm's T when state<T>() made it; null before.
  template <class T>
  T* find() const {
    const size_t index = stateIndex<T>();
    return index < states.size() ? static_cast<T*>(states[index].value) : nullptr;
  }

  // Names of the slots that parents' objects hold their children's objects
  // under: one per node of the page, never reused.
  uint64_t nextChildSlot() { return ++lastChildSlot; }

 private:
  struct State {
    void* value = nullptr;
    void (*destroy)(void*) = nullptr;
  };
  static size_t nextStateIndex();
  // The number of T is process-wide and fixed once given; the value is
  // each realm's.
  template <class T>
  static size_t stateIndex() {
    static const size_t index = nextStateIndex();
    return index;
  }

  // Shared only so that records can tell, from any thread, whether it
  // still exists.
  const std::shared_ptr<FinalizationQueue> finalizationQueue = std::make_shared<FinalizationQueue>();
  std::unique_ptr<graphics::gles2::WebGLStateDefender> webGLStateDefender;
  util::PageFonts::Slot fonts;
  std::vector<State> states;
  uint64_t lastChildSlot = 0;
};

}  // namespace js
}  // namespace tarvo

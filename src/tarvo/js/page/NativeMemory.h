// The accounting of native memory held by one page's script objects.
//
// Canvases, image data, images and their texture nodes report the bytes of
// the pixel buffers they allocate; releases are not credited back. The
// engine's collector cannot see those bytes, so every 2 MiB reported the
// bytes go to the engine (JSReportExtraMemoryCost, which lets it schedule
// collections itself) together with a collection hint (JSGarbageCollect,
// which this engine version may defer).
//
// The account also holds the page's memory budget (util::MemoryBudget,
// with the limit of the page's settings): canvases, images, WebGL objects
// and document nodes charge what they hold to it, and a request past it
// first collects the page's garbage (at once, running the finalizers'
// queued work) before it is refused.
//
// Each page's realm (PageRealm) keeps an account of its own, so what one
// page allocates is reported to its own global context's collector and a
// new global context starts with a full budget. Bindings and nodes report
// to the account of their own page (of, reportExternalMemory(page, bytes)),
// whichever page is current; the entry points without a page are thin
// wrappers onto the current page's account, for hosts and tests. Without a
// page there is no collector to tell and nothing is counted. Main thread
// only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <memory>

#include "tarvo/util/MemoryBudget.h"

namespace tarvo {
namespace js {

class PageRuntime;

class NativeMemory {
 public:
  static constexpr int32_t BUDGET_BYTES = 2097152;

  // What the accounting asks of the engine; tests count the calls.
  class Engine {
   public:
    virtual ~Engine() {}
    virtual void reportExtraMemory(size_t bytes) = 0;
    virtual void collectGarbage() = 0;
  };

  // A full budget, reporting to engine (null: the global context of the
  // page the account belongs to, when of() gave it; else nothing).
  explicit NativeMemory(const std::shared_ptr<Engine>& engine = nullptr);
  // A budget that outlives the page collects nothing more.
  ~NativeMemory();
  NativeMemory(const NativeMemory&) = delete;
  NativeMemory& operator=(const NativeMemory&) = delete;

  // bytes <= 0 changes nothing. Otherwise the budget shrinks by bytes; when
  // it falls below 0 the bytes since the last report go to the engine, a
  // collection is asked for and the budget starts again at BUDGET_BYTES.
  void report(int32_t bytes);
  int32_t getRemaining() const { return budget; }
  // Back to a full budget with nothing pending.
  void reset();
  // Replaces the engine (null: the page's global context).
  void replaceEngine(const std::shared_ptr<Engine>& value) { engine = value; }

  // The account of page's current global context; null for a null page.
  static NativeMemory* of(PageRuntime* page);
  // report on page's account; nothing without a page.
  static void reportExternalMemory(PageRuntime* page, int32_t bytes);
  // report on the account of the page of ctx (PageRuntime::of).
  static void reportExternalMemory(JSContextRef ctx, int32_t bytes);

  // Host entry points: the current page's account (null when no page
  // exists), and report, getRemaining, reset and replaceEngine on it;
  // without a page nothing is counted and the budget is full.
  static NativeMemory* ofCurrentPage();
  static void reportExternalMemory(int32_t bytes);
  static int32_t getBudget();
  static void resetBudget();
  static void setEngine(const std::shared_ptr<Engine>& engine);

  // The memory budget of page's current global context, with the page's
  // limit; null without a page.
  static util::SPMemoryBudget budgetOf(PageRuntime* page);
  // Asks page's budget for bytes on charge (for what, as the refusal names
  // it); without a page, granted uncounted.
  static bool request(PageRuntime* page, util::MemoryBudget::Charge& charge, uint64_t bytes,
                      const std::string& what);

 private:
  std::shared_ptr<Engine> engine;
  // The page whose realm holds the account (set by of): the default
  // engine reports to its global context. The page owns the realm, so it
  // outlives the account.
  PageRuntime* owner = nullptr;
  util::SPMemoryBudget memoryBudget;
  int32_t budget = BUDGET_BYTES;
  // Bytes reported since the engine was last told, kept in 64 bits: one
  // report can be close to 2^31.
  int64_t pending = 0;
};

}  // namespace js
}  // namespace tarvo

/*
 * Counts the native bytes that a page's objects report and, once they exceed a budget, passes the
 * sum to the script engine and asks for a collection. The calls that take a page, a context or
 * nothing all find the account through of(), which keeps it in the page's realm and gives null for
 * a null page. Apart from that running count, budgetOf() makes a memory limit on first use, and
 * request() charges against it.
 */
#include "tarvo/js/page/NativeMemory.h"

#include "tarvo/js/page/JSEngineExtras.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {

namespace {

// The global context of the page that owns the account, when it has one.
class GlobalContextEngine : public NativeMemory::Engine {
 public:
  explicit GlobalContextEngine(PageRuntime* page) : page(page) {}
  void reportExtraMemory(size_t bytes) override {
    if (JSGlobalContextRef ctx = globalContext()) JSReportExtraMemoryCost(ctx, bytes);
  }
  void collectGarbage() override {
    if (JSGlobalContextRef ctx = globalContext()) {
      util::ScopeProfiler scope("JS Garbage Collector");
      JSGarbageCollect(ctx);
    }
  }

 private:
  PageRuntime* const page;
  JSGlobalContextRef globalContext() const { return page != nullptr ? page->getGlobalContext() : nullptr; }
};

}  // namespace

NativeMemory::NativeMemory(const std::shared_ptr<Engine>& engine) : engine(engine) {}

NativeMemory::~NativeMemory() {
  // The budget is shared and may outlive this account, while its collector holds raw pointers to
  // the page and its realm; emptying it here keeps a later request from following them.
  if (memoryBudget) memoryBudget->setCollector(std::function<void()>());
}

void NativeMemory::report(int32_t bytes) {
  if (bytes <= 0) return;
  pending += bytes;
  // Computed in 64 bits: a large report must not wrap the counter around.
  const int64_t remaining = static_cast<int64_t>(budget) - bytes;
  // Exactly 0 left still waits: a report of 2097152 on a full budget leaves 0 and returns, and 1
  // byte more gives -1, so 2097153 bytes go to the engine.
  if (remaining >= 0) {
    budget = static_cast<int32_t>(remaining);
    return;
  }
  // Both counters restart before the engine is called, so a report made from within those calls
  // counts afresh. The overshoot is not carried over.
  budget = BUDGET_BYTES;
  const size_t bytesToReport = static_cast<size_t>(pending);
  pending = 0;
  // This copy keeps the engine alive through both calls even if replaceEngine() runs during them.
  std::shared_ptr<Engine> target = engine;
  if (!target) target = std::make_shared<GlobalContextEngine>(owner);
  target->reportExtraMemory(bytesToReport);
  target->collectGarbage();
}

void NativeMemory::reset() {
  budget = BUDGET_BYTES;
  pending = 0;
}

NativeMemory* NativeMemory::of(PageRuntime* page) {
  if (page == nullptr) return nullptr;
  NativeMemory& account = page->getRealm().state<NativeMemory>();
  account.owner = page;
  return &account;
}

void NativeMemory::reportExternalMemory(PageRuntime* page, int32_t bytes) {
  if (NativeMemory* account = of(page)) account->report(bytes);
}

void NativeMemory::reportExternalMemory(JSContextRef ctx, int32_t bytes) {
  reportExternalMemory(PageRuntime::of(ctx), bytes);
}

// Host entry point: the current page.
NativeMemory* NativeMemory::ofCurrentPage() { return of(PageRuntime::getExistingInstance()); }

void NativeMemory::reportExternalMemory(int32_t bytes) {
  if (NativeMemory* account = ofCurrentPage()) account->report(bytes);
}

int32_t NativeMemory::getBudget() {
  const NativeMemory* account = ofCurrentPage();
  return account != nullptr ? account->getRemaining() : BUDGET_BYTES;
}

void NativeMemory::resetBudget() {
  if (NativeMemory* account = ofCurrentPage()) account->reset();
}

void NativeMemory::setEngine(const std::shared_ptr<Engine>& engine) {
  if (NativeMemory* account = ofCurrentPage()) account->replaceEngine(engine);
}

util::SPMemoryBudget NativeMemory::budgetOf(PageRuntime* page) {
  if (page == nullptr) return util::SPMemoryBudget();
  NativeMemory& account = *of(page);
  if (!account.memoryBudget) {
    account.memoryBudget = std::make_shared<util::MemoryBudget>();
    PageRealm* realm = &page->getRealm();
    // Garbage gives its memory back as it is finalized: the collection runs
    // now, and so does the work its finalizers queued.
    account.memoryBudget->setCollector([page, realm]() {
      JSGlobalContextRef ctx = page->getGlobalContext();
      if (ctx == nullptr) return;
      util::ScopeProfiler scope("JS Garbage Collector");
      JSSynchronousGarbageCollectForDebugging(ctx);
      realm->getFinalizationQueue().run();
    });
  }
  // Set on each call, so a changed setting also reaches a budget that already exists.
  account.memoryBudget->setLimit(page->getSettings().memoryLimit);
  return account.memoryBudget;
}

bool NativeMemory::request(PageRuntime* page, util::MemoryBudget::Charge& charge, uint64_t bytes,
                           const std::string& what) {
  const util::SPMemoryBudget budget = budgetOf(page);
  // No budget means no page: the request is granted and charge stays untouched.
  return !budget || budget->request(charge, bytes, what);
}

}  // namespace js
}  // namespace tarvo

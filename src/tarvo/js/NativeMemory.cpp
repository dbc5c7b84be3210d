#include "tarvo/js/NativeMemory.h"

#include "tarvo/js/JSEngineExtras.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace js {

namespace {

// The document context's global context, when there is one.
class GlobalContextEngine : public NativeMemory::Engine {
 public:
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
  static JSGlobalContextRef globalContext() {
    WebKitContext* context = WebKitContext::getExistingInstance();
    return context != nullptr ? context->getGlobalContext() : nullptr;
  }
};

int32_t budget = NativeMemory::BUDGET_BYTES;
// Bytes reported since the engine was last told, kept in 64 bits: one
// report can be close to 2^31.
int64_t pending = 0;
std::shared_ptr<NativeMemory::Engine>& engineSlot() {
  static std::shared_ptr<NativeMemory::Engine> engine;
  return engine;
}

}  // namespace

void NativeMemory::reportExternalMemory(int32_t bytes) {
  if (bytes <= 0) return;
  pending += bytes;
  // Computed in 64 bits: a large report must not wrap the counter around.
  const int64_t remaining = static_cast<int64_t>(budget) - bytes;
  if (remaining >= 0) {
    budget = static_cast<int32_t>(remaining);
    return;
  }
  budget = BUDGET_BYTES;
  const size_t report = static_cast<size_t>(pending);
  pending = 0;
  std::shared_ptr<Engine> engine = engineSlot();
  if (!engine) engine = std::make_shared<GlobalContextEngine>();
  engine->reportExtraMemory(report);
  engine->collectGarbage();
}

int32_t NativeMemory::getBudget() { return budget; }

void NativeMemory::resetBudget() {
  budget = BUDGET_BYTES;
  pending = 0;
}

void NativeMemory::setEngine(const std::shared_ptr<Engine>& engine) { engineSlot() = engine; }

}  // namespace js
}  // namespace tarvo

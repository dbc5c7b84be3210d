// The accounting of native memory held by script objects.
//
// Canvases, image data, images and their texture nodes report the bytes of
// the pixel buffers they allocate; releases are not credited back. The
// engine's collector cannot see those bytes, so every 2 MiB reported the
// bytes go to the engine (JSReportExtraMemoryCost, which lets it schedule
// collections itself) together with a collection hint (JSGarbageCollect,
// which this engine version may defer). Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>

namespace tarvo {
namespace js {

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

  // bytes <= 0 changes nothing. Otherwise the budget shrinks by bytes; when
  // it falls below 0 the bytes since the last report go to the engine, a
  // collection is asked for and the budget starts again at BUDGET_BYTES.
  static void reportExternalMemory(int32_t bytes);
  static int32_t getBudget();
  // Back to a full budget with nothing pending.
  static void resetBudget();
  // Replaces the engine (null: the document context's global context).
  static void setEngine(const std::shared_ptr<Engine>& engine);
};

}  // namespace js
}  // namespace tarvo

// The virtual timeline with a game's load of page work, and with a page of
// very many timers.
//
// One frame of the virtual timeline with a game's load of page work: many
// intervals that fire every frame, longer timers counting down, and
// animation frames that request themselves again. Measures the timeline's
// own cost per tick (copying the timer list, the countdown, moving the
// frames out) together with the calls into the page.
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchScript.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"

namespace {

using tarvo::bench::evaluate;
using tarvo::js::PageHost;

// state.range(0) intervals of 16 ms, as many timeouts that stay pending, and a tenth as
// many animation frames.
void BM_TimelineTick(benchmark::State& state) {
  const int64_t count = state.range(0);
  int64_t now = 0;
  PageHost* context = PageHost::getInstance();
  context->setClock([&now]() { return now; });
  context->initGlobalContext();
  JSGlobalContextRef ctx = context->getGlobalContext();
  const std::string n = std::to_string(count);
  evaluate(ctx, "var calls = 0; function work() { ++calls; }"
                "function frame() { ++calls; requestAnimationFrame(frame); }"
                "for (var i = 0; i < " + n + "; ++i) { setInterval(work, 16); setTimeout(work, 1e9); }"
                "for (var i = 0; i < " + n + " / 10; ++i) requestAnimationFrame(frame);");
  tarvo::js::WebKitVirtualTimeline& timeline = *context->getVirtualTimeline();
  for (auto _ : state) {
    now += 16666667;
    timeline.tick();
  }
  state.SetItemsProcessed(state.iterations() * (count + count / 10));
  context->endGlobalContext();
  PageHost::destroyInstance();
}
BENCHMARK(BM_TimelineTick)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A page with state.range(0) pending timers: every one set with its own
// delay, 60 frames ticked (a sixtieth of them fire), then every other one
// cleared by id and the rest left to the end of the context. What one
// timer costs to set, fire and clear, whatever the number pending.
void BM_ManyTimers(benchmark::State& state) {
  const int64_t count = state.range(0);
  int64_t now = 0;
  PageHost* context = PageHost::getInstance();
  context->setClock([&now]() { return now; });
  const std::string n = std::to_string(count);
  for (auto _ : state) {
    context->initGlobalContext();
    JSGlobalContextRef ctx = context->getGlobalContext();
    tarvo::js::WebKitVirtualTimeline& timeline = *context->getVirtualTimeline();
    evaluate(ctx, "var fired = 0; var ids = []; function work() { ++fired; }"
                  "for (var i = 0; i < " + n + "; ++i) ids.push(setTimeout(work, i % 60000));");
    for (int frame = 0; frame < 60; ++frame) {
      now += 16666667;
      timeline.tick();
    }
    evaluate(ctx, "for (var i = 0; i < ids.length; i += 2) clearTimeout(ids[i]);");
    context->endGlobalContext();
  }
  state.SetItemsProcessed(state.iterations() * count);
  PageHost::destroyInstance();
}
BENCHMARK(BM_ManyTimers)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

// One frame of the virtual timeline with a game's load of page work: many
// intervals that fire every frame, longer timers counting down, and
// animation frames that request themselves again. Measures the timeline's
// own cost per tick (copying the timer list, the countdown, moving the
// frames out) together with the calls into the page.
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitVirtualTimeline.h"

namespace {

using tarvo::js::WebKitContext;

void evaluate(JSGlobalContextRef ctx, const std::string& script) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSEvaluateScript(ctx, source, nullptr, nullptr, 0, nullptr);
  JSStringRelease(source);
}

// state.range(0) intervals of 16 ms, as many timeouts that stay pending, and a tenth as
// many animation frames.
void BM_TimelineTick(benchmark::State& state) {
  const int64_t count = state.range(0);
  int64_t now = 0;
  WebKitContext* context = WebKitContext::getInstance();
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
  WebKitContext::destroyInstance();
}
BENCHMARK(BM_TimelineTick)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Building a page's elements: N styled elements appended by the page's
// script under one container in the body, and N elements of a page's markup
// built into the document, each followed by the layout of the next frame.
// Building and laying out N elements should cost O(N): 20,000 of them well
// under a second on one core.
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchScript.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace {

using tarvo::bench::evaluate;
using tarvo::js::PageHost;

void BM_AppendElements(benchmark::State& state) {
  const int64_t count = state.range(0);
  PageHost* context = PageHost::getInstance();
  context->initGlobalContext();
  JSGlobalContextRef ctx = context->getGlobalContext();
  evaluate(ctx, "function build(n) {"
                "  var box = document.createElement('div');"
                "  box.style.cssText = 'position:absolute;left:0px;top:0px;width:800px;height:600px';"
                "  document.body.appendChild(box);"
                "  for (var i = 0; i < n; ++i) {"
                "    var d = document.createElement('div');"
                "    d.style.cssText = 'position:absolute;left:' + (i % 100) + 'px;top:' + (i % 60) + 'px;width:10px';"
                "    box.appendChild(d);"
                "  }"
                "  return box;"
                "}");
  for (auto _ : state) {
    evaluate(ctx, "var built = build(" + std::to_string(count) + ");");
    // The next frame's layout.
    context->getBodyNode()->layoutIfNeeded();
    state.PauseTiming();
    evaluate(ctx, "document.body.removeChild(built); built = null;");
    JSGarbageCollect(ctx);
    context->frameEnded();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  context->endGlobalContext();
  PageHost::destroyInstance();
}
BENCHMARK(BM_AppendElements)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildMarkup(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::string page = "<?xml version=\"1.0\"?>\n<html><head></head><body><div id=\"box\">";
  for (int64_t i = 0; i < count; ++i) page += "<div style=\"position:absolute;left:1px\"><span>x</span></div>";
  page += "</div></body></html>";
  PageHost* context = PageHost::getInstance();
  for (auto _ : state) {
    state.PauseTiming();
    context->initGlobalContext();
    state.ResumeTiming();
    context->evaluateXHTMLDocument(page);
    context->getBodyNode()->layoutIfNeeded();
    state.PauseTiming();
    context->endGlobalContext();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count * 2);
  PageHost::destroyInstance();
}
BENCHMARK(BM_BuildMarkup)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

// Calls into native code from a script loop, and wrapped native objects made
// and dropped.
//
// CallFiveNumbers: a class function reading five number arguments, called
// from a JavaScript loop; Direct reads them with the self-checked number
// reader, Engine with JSValueToNumber (which takes the engine's lock on
// every argument). WithClassCheck adds the class check that every binding
// makes before it reads private data.
//
// WrappedObjects: 100,000 wrapped native handles made and dropped per
// iteration (timed), then frames until the collector released them (not
// timed); the resident size after the last round is compared with the size
// after a first warm-up round.
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchScript.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSObjectTemplate.h"
#include "tarvo/js/utils/JSNumberReader.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace {

using tarvo::bench::evaluate;
using tarvo::js::PageHost;
using tarvo::js::utils::JSNumberReader;
using tarvo::js::utils::JSUtilities;

double sink = 0;
JSClassRef benchClass = nullptr;

JSValueRef FiveNumbers(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                       JSValueRef*) {
  if (argc < 5) return JSValueMakeUndefined(ctx);
  sink += JSUtilities::ArgToNumber(ctx, argc, argv, 0) + JSUtilities::ArgToNumber(ctx, argc, argv, 1) +
          JSUtilities::ArgToNumber(ctx, argc, argv, 2) + JSUtilities::ArgToNumber(ctx, argc, argv, 3) +
          JSUtilities::ArgToNumber(ctx, argc, argv, 4);
  return JSValueMakeUndefined(ctx);
}

JSValueRef FiveNumbersChecked(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                              const JSValueRef argv[], JSValueRef* exception) {
  if (!JSValueIsObjectOfClass(ctx, thisObject, benchClass)) return JSValueMakeUndefined(ctx);
  return FiveNumbers(ctx, function, thisObject, argc, argv, exception);
}

// The same call reading nothing: the cost of the call itself.
JSValueRef FiveIgnored(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSValueMakeUndefined(ctx);
}

const JSStaticFunction benchFunctions[] = {
    {"ignore", FiveIgnored, kJSPropertyAttributeNone},
    {"five", FiveNumbers, kJSPropertyAttributeNone},
    {"fiveChecked", FiveNumbersChecked, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

JSGlobalContextRef startContext() {
  PageHost* context = PageHost::getInstance();
  if (!context->isInitialised()) context->initGlobalContext();
  return context->getGlobalContext();
}

void endContext() {
  if (PageHost* context = PageHost::getExistingInstance()) {
    if (context->isInitialised()) context->endGlobalContext();
    PageHost::destroyInstance();
  }
}

void callFiveNumbers(benchmark::State& state, bool direct, const char* function) {
  JSGlobalContextRef ctx = startContext();
  if (benchClass == nullptr) {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Bench";
    definition.staticFunctions = benchFunctions;
    benchClass = JSClassCreate(&definition);
  }
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "bench", JSObjectMake(ctx, benchClass, nullptr),
                                     false);
  JSNumberReader::setEnabled(direct);
  if (direct && !JSNumberReader::isEnabled()) {
    state.SkipWithError("the direct number reader did not pass its self-check");
    return;
  }
  const int calls = 100000;
  // Integers and doubles, as a game's coordinates are.
  const std::string loop = std::string("(function(){ for (var i = 0; i < ") + std::to_string(calls) +
                           "; ++i) bench." + function + "(i, i * 0.5, 3, 4.25, -i); })()";
  evaluate(ctx, loop);
  for (auto _ : state) evaluate(ctx, loop);
  state.SetItemsProcessed(state.iterations() * calls);
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * calls,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  JSNumberReader::setEnabled(true);
  endContext();
}

void BM_CallFiveNumbersDirect(benchmark::State& state) { callFiveNumbers(state, true, "five"); }
void BM_CallFiveNumbersEngine(benchmark::State& state) { callFiveNumbers(state, false, "five"); }
void BM_CallFiveNumbersDirectWithClassCheck(benchmark::State& state) { callFiveNumbers(state, true, "fiveChecked"); }
void BM_CallFiveNumbersEngineWithClassCheck(benchmark::State& state) { callFiveNumbers(state, false, "fiveChecked"); }
void BM_CallFiveNumbersUnread(benchmark::State& state) { callFiveNumbers(state, true, "ignore"); }
BENCHMARK(BM_CallFiveNumbersUnread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallFiveNumbersDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallFiveNumbersEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallFiveNumbersDirectWithClassCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallFiveNumbersEngineWithClassCheck)->Unit(benchmark::kMillisecond);

constexpr char HANDLE_NAME[] = "BenchHandle";
typedef tarvo::js::core::JSObjectTemplate<HANDLE_NAME, int32_t, tarvo::js::core::JSObjectTemplateEmptyFinalizer<int32_t>>
    Handle;

JSValueRef MakeHandle(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  static int32_t next = 0;
  return Handle::JSClass()->makeObjectWithTypedData(ctx, ++next);
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A game's frame: script objects, and a few wrapped handles (the engine
// sweeps the blocks of wrapped objects, and so runs their finalizers, when
// it allocates there).
std::string frameScript = "var garbage = []; for (var i = 0; i < 200; ++i) garbage.push({ i: i });";

// Frames of 16 ms that let GLib run the engine's collection timers, with a
// page's allocation in each; what finalizers queued is released.
void runFrames(JSGlobalContextRef ctx, int frames) {
  for (int i = 0; i < frames; ++i) {
    evaluate(ctx, frameScript);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    usleep(16000);
    PageHost::getInstance()->frameEnded();
  }
}

void BM_WrappedObjects(benchmark::State& state) {
  JSGlobalContextRef ctx = startContext();
  JSStringRef name = JSStringCreateWithUTF8CString("makeHandle");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, MakeHandle),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  const int count = 100000;
  const std::string loop = "(function(){ for (var i = 0; i < " + std::to_string(count) + "; ++i) makeHandle(); })()";
  frameScript = "var garbage = []; for (var i = 0; i < 200; ++i) garbage.push({ i: i }); for (var j = 0; j < 4; ++j) "
                "makeHandle();";
  PageHost* context = PageHost::getInstance();
  const size_t baseline = context->getContextDestroyListenerCount();
  // Frames until the handles of a round are released (at most 5 s).
  auto collect = [&]() {
    for (int i = 0; i < 10 && context->getContextDestroyListenerCount() > baseline + count / 100; ++i) runFrames(ctx, 30);
  };
  // One round first, so the engine's heap and the allocator have reached
  // their working size.
  evaluate(ctx, loop);
  collect();
  const long before = residentKiB();
  long peak = 0;
  for (auto _ : state) {
    evaluate(ctx, loop);
    state.PauseTiming();
    peak = std::max(peak, residentKiB());
    collect();
    state.ResumeTiming();
  }
  const long after = residentKiB();
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["rss_before_MiB"] = before / 1024.0;
  state.counters["rss_peak_MiB"] = peak / 1024.0;
  state.counters["rss_after_MiB"] = after / 1024.0;
  state.counters["after_over_before"] = before > 0 ? static_cast<double>(after) / before : 0;
  state.counters["handles_left"] = static_cast<double>(context->getContextDestroyListenerCount() - baseline);
  endContext();
  if (Handle::existingInstance() != nullptr) {
    Handle::existingInstance()->end();
    Handle::destroy();
  }
}
BENCHMARK(BM_WrappedObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

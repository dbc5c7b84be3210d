// Costs of the core's hot operations: hashing (dispatch tables key on it),
// dictionary lookups of configuration and the log when nothing is printed.
#include <benchmark/benchmark.h>

#include "tarvo/Dictionary.h"
#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/util/MurmurHash.h"

static void BM_MurmurHash64A(benchmark::State& state) {
  const std::string name = "createPolygonShape";
  for (auto _ : state) benchmark::DoNotOptimize(tarvo::util::MurmurHash64A(name));
}
BENCHMARK(BM_MurmurHash64A);

static void BM_DictionaryCheckedValue(benchmark::State& state) {
  tarvo::SPDictionary dictionary = tarvo::Dictionary::New();
  for (int i = 0; i < 32; ++i) dictionary->setValue("key" + std::to_string(i), tarvo::String::New("v"));
  for (auto _ : state) benchmark::DoNotOptimize(dictionary->getCheckedValue<tarvo::String>("key17", true));
}
BENCHMARK(BM_DictionaryCheckedValue);

static void BM_LogBelowMinimumLevel(benchmark::State& state) {
  tarvo::Log::setMinimumLevel(3);
  for (auto _ : state) VREK_LOG_DEBUG("frame %d", 1);
}
BENCHMARK(BM_LogBelowMinimumLevel);

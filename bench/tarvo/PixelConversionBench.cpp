// Rows of 1024 pixels premultiplied and un-premultiplied, as canvas reads and
// writes, encoding, decoding and texture uploads convert them: every alpha
// (a translucent picture), all opaque, and a game sprite's mix (mostly
// opaque and transparent runs with translucent edges).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tarvo/PixelConversion.h"

namespace {

const size_t ROW_PIXELS = 1024;

enum Kind { TRANSLUCENT, OPAQUE, SPRITE };

std::vector<uint8_t> rowOf(Kind kind) {
  std::vector<uint8_t> row(ROW_PIXELS * 4);
  for (size_t i = 0; i < ROW_PIXELS; ++i) {
    uint8_t alpha = 255;
    if (kind == TRANSLUCENT) alpha = static_cast<uint8_t>(i);
    if (kind == SPRITE) {
      const size_t x = i % 64;
      alpha = x < 16 ? 0 : x < 20 || x >= 60 ? static_cast<uint8_t>(x * 13) : 255;
    }
    row[i * 4] = static_cast<uint8_t>(alpha * (i % 7) / 7);
    row[i * 4 + 1] = static_cast<uint8_t>(alpha * (i % 5) / 5);
    row[i * 4 + 2] = static_cast<uint8_t>(alpha / 2);
    row[i * 4 + 3] = alpha;
  }
  return row;
}

void BM_PremultiplyRow(benchmark::State& state) {
  const std::vector<uint8_t> source = rowOf(static_cast<Kind>(state.range(0)));
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    tarvo::premultiplyRGBA(source.data(), target.data(), ROW_PIXELS);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROW_PIXELS));
}
BENCHMARK(BM_PremultiplyRow)->ArgName("kind")->Arg(TRANSLUCENT)->Arg(OPAQUE)->Arg(SPRITE);

void BM_UnpremultiplyRow(benchmark::State& state) {
  const std::vector<uint8_t> source = rowOf(static_cast<Kind>(state.range(0)));
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    tarvo::unpremultiplyRGBA(source.data(), target.data(), ROW_PIXELS);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROW_PIXELS));
}
BENCHMARK(BM_UnpremultiplyRow)->ArgName("kind")->Arg(TRANSLUCENT)->Arg(OPAQUE)->Arg(SPRITE);

}  // namespace

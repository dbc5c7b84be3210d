// Resolving a Font to a platform font, as text drawing does on every run of
// text it has not cached: the same font again (the font cache), a new size
// of a family list already resolved (the family choice is kept, only the
// face is opened), and a family list never seen (fontconfig is asked).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/util/LinuxFontManager.h"
#include "tarvo/Font.h"

namespace {

using tarvo::Font;
using tarvo::util::LinuxFontManager;

const char* const FAMILY_LIST = "NoSuchFont 4711, monospace";

void BM_ResolveCachedFont(benchmark::State& state) {
  LinuxFontManager fonts;
  const tarvo::SPFont font = std::make_shared<Font>(FAMILY_LIST, 0, 16.0f);
  for (auto _ : state) benchmark::DoNotOptimize(fonts.resolveFont(font));
}
BENCHMARK(BM_ResolveCachedFont);

// Forty sizes cycle through the font cache of thirty, so every call opens
// a face; the family list is resolved once.
void BM_ResolveNewSizeOfAKnownFamilyList(benchmark::State& state) {
  LinuxFontManager fonts;
  std::vector<tarvo::SPFont> sizes;
  for (int size = 10; size < 50; ++size) sizes.push_back(std::make_shared<Font>(FAMILY_LIST, 0, size));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fonts.resolveFont(sizes[next]));
    next = (next + 1) % sizes.size();
  }
}
BENCHMARK(BM_ResolveNewSizeOfAKnownFamilyList);

// A new manager each time: the family list is walked through fontconfig.
void BM_ResolveUnseenFamilyList(benchmark::State& state) {
  const tarvo::SPFont font = std::make_shared<Font>(FAMILY_LIST, 0, 16.0f);
  for (auto _ : state) {
    LinuxFontManager fonts;
    benchmark::DoNotOptimize(fonts.resolveFont(font));
  }
}
BENCHMARK(BM_ResolveUnseenFamilyList);

}  // namespace

#include "tarvo/path/UnitArcTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvo/path/SlotMemo.h"

namespace tarvo {
namespace path {
namespace {

// Keyed by the point count and the bits of the start angle and the sweep.
typedef SlotMemo<std::vector<float>, 3, UnitArcTable::SLOTS> Tables;

// Per thread: a path may be flattened on any thread that owns it, and the
// tables are only a memo of pure arithmetic, so no thread needs another's.
Tables& tables() {
  thread_local Tables kept;
  return kept;
}

}  // namespace

const float* UnitArcTable::unitPoints(int n, float startAngle, float sweep) {
  if (n <= 0 || static_cast<size_t>(n) > MAX_POINTS) return nullptr;
  uint32_t key[3] = {static_cast<uint32_t>(n), 0, 0};
  std::memcpy(&key[1], &startAngle, sizeof(float));
  std::memcpy(&key[2], &sweep, sizeof(float));
  Tables& kept = tables();
  if (const std::vector<float>* table = kept.find(key)) return table->data();
  std::vector<float>& table = kept.replace(key);
  table.resize(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) unitPoint(i, n, startAngle, sweep, table[2 * i], table[2 * i + 1]);
  return table.data();
}

size_t UnitArcTable::keptPoints() {
  size_t points = 0;
  tables().forEach([&points](const std::vector<float>& table) { points += table.size() / 2; });
  return points;
}

size_t UnitArcTable::keptTables() {
  size_t count = 0;
  tables().forEach([&count](const std::vector<float>&) { ++count; });
  return count;
}

}  // namespace path
}  // namespace tarvo

#include "tarvo/util/FifoCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace util {
namespace {

// What the cache must hold: the entries in the order of their first
// insertion, the oldest dropped past the capacity.
class Model {
 public:
  explicit Model(uint32_t capacity) : capacity(capacity) {}
  void add(const std::string& key, int value) {
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    entries.emplace_back(key, value);
    if (entries.size() > capacity) entries.pop_front();
  }
  void setCapacity(uint32_t size) {
    if (size < entries.size()) entries.clear();
    capacity = size;
  }
  const int* find(const std::string& key) const {
    for (const auto& entry : entries) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  std::deque<std::pair<std::string, int>> entries;
  uint32_t capacity;
};

std::vector<std::pair<std::string, int>> contentsOf(const FifoCache<int>& cache) {
  std::vector<std::pair<std::string, int>> contents;
  cache.forEach([&contents](const std::string& key, int value) { contents.emplace_back(key, value); });
  return contents;
}

TEST(FifoCacheTest, EvictsTheOldestInsertionAndKeepsAReplacedValueInPlace) {
  FifoCache<int> cache(2);
  cache.add("a", 1);
  cache.add("b", 2);
  ASSERT_NE(cache.find("a"), nullptr);  // a hit does not refresh "a"
  cache.add("a", 10);                   // nor does replacing its value
  EXPECT_EQ(*cache.find("a"), 10);
  cache.add("c", 3);
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_EQ(*cache.find("b"), 2);
  EXPECT_EQ(*cache.find("c"), 3);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(contentsOf(cache), (std::vector<std::pair<std::string, int>>{{"b", 2}, {"c", 3}}));

  FifoCache<int> none(0);
  none.add("a", 1);
  EXPECT_EQ(none.find("a"), nullptr);
  EXPECT_EQ(none.size(), 0u);
}

// Long runs of adds, finds and capacity changes over key sets smaller and
// larger than the capacity (keys that differ only late, so probing and the
// shifting back of removed keys are exercised), against the model after
// every step.
TEST(FifoCacheTest, MatchesFirstInFirstOutOverLongRandomRuns) {
  struct Case {
    uint32_t capacity;
    uint32_t keys;
    bool resizes;
  };
  const Case cases[] = {{1, 3, false}, {3, 5, false}, {30, 72, false}, {30, 20, false},
                        {64, 200, false}, {8, 40, true}, {30, 72, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", keys " << c.keys
                                    << (c.resizes ? ", resized" : ""));
    FifoCache<int> cache(c.capacity);
    Model model(c.capacity);
    uint32_t state = 12345u + c.capacity * 7u + c.keys;
    auto next = [&state](uint32_t bound) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % bound;
    };
    std::vector<std::string> keys;
    for (uint32_t k = 0; k < c.keys; ++k) keys.push_back("0.00run text " + std::to_string(k * 37 % 1000) + "x");
    for (int step = 0; step < 4000; ++step) {
      const uint32_t what = next(100);
      if (c.resizes && what == 0) {
        const uint32_t size = 1 + next(2 * c.capacity);
        cache.setCapacity(size);
        model.setCapacity(size);
      } else {
        const std::string& key = keys[next(c.keys)];
        cache.add(key, step);
        model.add(key, step);
      }
      ASSERT_EQ(cache.size(), model.entries.size()) << "step " << step;
      for (const std::string& key : keys) {
        const int* expected = model.find(key);
        const int* found = cache.find(key);
        ASSERT_EQ(found == nullptr, expected == nullptr) << "step " << step << ", key " << key;
        if (found != nullptr) {
          ASSERT_EQ(*found, *expected) << "step " << step << ", key " << key;
        }
      }
    }
    const auto contents = contentsOf(cache);
    EXPECT_TRUE(std::equal(contents.begin(), contents.end(), model.entries.begin(), model.entries.end()));
  }
}

// A larger capacity keeps the entries and their order, and the next ones
// are added after them; clear empties and the cache fills again.
TEST(FifoCacheTest, GrowingKeepsTheOrderAndClearingEmpties) {
  FifoCache<int> cache(3);
  for (int i = 0; i < 5; ++i) cache.add(std::to_string(i), i);  // 2, 3, 4, the ring turned
  cache.setCapacity(4);
  cache.add("5", 5);
  EXPECT_EQ(contentsOf(cache), (std::vector<std::pair<std::string, int>>{{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}));
  cache.add("6", 6);
  EXPECT_EQ(cache.find("2"), nullptr);
  EXPECT_EQ(*cache.find("6"), 6);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("6"), nullptr);
  cache.add("7", 7);
  EXPECT_EQ(*cache.find("7"), 7);
  EXPECT_EQ(cache.getCapacity(), 4u);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

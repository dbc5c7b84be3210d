/*
 * Tests a map of fixed capacity that drops its oldest insertion to make room for a new key.
 * Neither a lookup nor a new value for a known key changes that age.
 */
#include "tarvo/util/CacheMap.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace util {
namespace {

TEST(CacheMapTest, EvictsTheOldestInsertion) {
  CacheMap<std::string, int> cache(2);
  cache.add("a", 1);
  cache.add("b", 2);
  int value = 0;
  EXPECT_TRUE(cache.find("a", value));  // a hit does not refresh "a"
  cache.add("c", 3);
  EXPECT_FALSE(cache.find("a", value));
  EXPECT_TRUE(cache.find("b", value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(cache.find("c", value));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(CacheMapTest, ReplacingAValueKeepsItsPlace) {
  CacheMap<std::string, int> cache(2);
  cache.add("a", 1);
  cache.add("b", 2);
  // The key is already there, so nothing is evicted and "a" stays the oldest entry. Adding "c"
  // below therefore drops "a" and keeps "b".
  cache.add("a", 10);
  int value = 0;
  ASSERT_TRUE(cache.find("a", value));
  EXPECT_EQ(value, 10);
  cache.add("c", 3);
  EXPECT_FALSE(cache.find("a", value));
  EXPECT_TRUE(cache.find("b", value));
  EXPECT_TRUE(cache.find("c", value));
}

TEST(CacheMapTest, MissLeavesTheOutputAlone) {
  CacheMap<int, int> cache(1);
  int value = 42;
  EXPECT_FALSE(cache.find(7, value));
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

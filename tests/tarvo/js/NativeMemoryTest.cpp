// The native memory rule: every 2 MiB reported goes to the engine with a
// collection hint, counted here by a stand-in engine. (Each page's own
// account: PageRealmTest.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tarvo/js/page/NativeMemory.h"

namespace tarvo {
namespace testing {
namespace {

using js::NativeMemory;

class CountingEngine : public NativeMemory::Engine {
 public:
  void reportExtraMemory(size_t bytes) override { reports.push_back(bytes); }
  void collectGarbage() override { ++collections; }
  std::vector<size_t> reports;
  int collections = 0;
};

class NativeMemoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();
  NativeMemory account{engine};
};

TEST_F(NativeMemoryTest, TheBudgetTriggersOnlyBelowZero) {
  const int32_t MiB = 1048576;
  struct Row {
    const char* label;
    int32_t bytes;
    int32_t budgetAfter;
    int collectionsAfter;
  };
  const Row rows[] = {
      {"first MiB", MiB, MiB, 0},
      {"second MiB empties the budget", MiB, 0, 0},
      {"a release is not credited", -4000000, 0, 0},
      {"zero changes nothing", 0, 0, 0},
      {"third MiB goes below zero", MiB, NativeMemory::BUDGET_BYTES, 1},
      {"almost a whole budget", NativeMemory::BUDGET_BYTES - 1, 1, 1},
      {"one more byte empties it", 1, 0, 1},
      {"a report larger than the budget", 2147483647, NativeMemory::BUDGET_BYTES, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    account.report(row.bytes);
    EXPECT_EQ(account.getRemaining(), row.budgetAfter);
    EXPECT_EQ(engine->collections, row.collectionsAfter);
  }
  // The engine hears of every byte reported up to each trigger.
  ASSERT_EQ(engine->reports.size(), 2u);
  EXPECT_EQ(engine->reports[0], 3u * MiB);
  EXPECT_EQ(engine->reports[1], static_cast<size_t>(NativeMemory::BUDGET_BYTES) + 2147483647u);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

#include "tarvo/util/MurmurHash.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace util {
namespace {

// Reference values of MurmurHash64A with the seed 0x876543234567, computed
// independently of this implementation.
TEST(MurmurHashTest, MatchesReferenceValues) {
  struct Row {
    const char* text;
    uint64_t hash;
  } rows[] = {
      {"", 0xecf1b51417f6e3bdULL},  // the final mixing of the seed alone
      {"a", 0xd6b9ab176b731fc5ULL},
      {"abcdefgh", 0x5418e43481bf60a5ULL},  // one whole block, no tail
      {"createWorld", 0x108f23f8f78ba749ULL},
      {"The quick brown fox jumps over the lazy dog", 0x88b2d7cf487388a7ULL},
  };
  for (const Row& row : rows) EXPECT_EQ(MurmurHash64A(std::string(row.text)), row.hash) << row.text;
}

TEST(MurmurHashTest, ReadsUnalignedInput) {
  const char buffer[] = "xabcdefgh";
  EXPECT_EQ(MurmurHash64A(buffer + 1, 8), 0x5418e43481bf60a5ULL);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

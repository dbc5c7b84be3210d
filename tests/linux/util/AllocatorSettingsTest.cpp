#include "linux/util/AllocatorSettings.h"

#include "Skips.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// AddressSanitizer replaces glibc's allocator, which then takes no settings.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool GLIBC_ALLOCATOR = false;
#else
constexpr bool GLIBC_ALLOCATOR = true;
#endif

// Unsets the allocator's environment variables for one test and puts back
// what was there.
class AllocatorSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : NAMES) {
      const char* value = getenv(name);
      saved.push_back(value != nullptr ? std::make_pair(true, std::string(value)) : std::make_pair(false, ""));
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved.size(); ++i) {
      if (saved[i].first) {
        setenv(NAMES[i], saved[i].second.c_str(), 1);
      } else {
        unsetenv(NAMES[i]);
      }
    }
  }

  static constexpr const char* NAMES[2] = {"MALLOC_TRIM_THRESHOLD_", "MALLOC_MMAP_THRESHOLD_"};
  std::vector<std::pair<bool, std::string>> saved;
};

// A frame-sized block (a full-canvas read-back is 2 MB at 960 x 540; 8 MB
// here) comes from the heap instead of a mapping of its own, so freeing it
// keeps its pages for the next frame.
TEST_F(AllocatorSettingsTest, FrameSizedBlocksComeFromTheHeap) {
  if (!GLIBC_ALLOCATOR) MIRETHJS_SKIP_MACHINE_LIMIT() << "glibc's allocator is replaced in this build";
  EXPECT_EQ(2, tarvo::util::applyAllocatorSettings());
  const size_t mappedBefore = mallinfo2().hblkhd;
  void* block = malloc(8u * 1024u * 1024u);
  ASSERT_NE(nullptr, block);
  std::memset(block, 1, 8u * 1024u * 1024u);
  EXPECT_EQ(mappedBefore, mallinfo2().hblkhd) << "the 8 MB block was mapped on its own";
  free(block);
}

TEST_F(AllocatorSettingsTest, ThresholdsTheUserSetAreKept) {
  if (!GLIBC_ALLOCATOR) MIRETHJS_SKIP_MACHINE_LIMIT() << "glibc's allocator is replaced in this build";
  setenv("MALLOC_TRIM_THRESHOLD_", "131072", 1);
  EXPECT_EQ(1, tarvo::util::applyAllocatorSettings());
  setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
  EXPECT_EQ(0, tarvo::util::applyAllocatorSettings());
}

}  // namespace

#include "linux/util/AllocatorSettings.h"

#include "Skips.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

  static constexpr const char* NAMES[4] = {"MALLOC_TRIM_THRESHOLD_", "MALLOC_MMAP_THRESHOLD_", "MALLOC_TOP_PAD_",
                                           "GLIBC_TUNABLES"};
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

// Whether the kernel gives transparent huge pages on advice.
bool hugePagesOnAdvice() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(in, line) && line.find("[madvise]") != std::string::npos;
}

// The bytes of this process's mappings that end at or below the heap's end
// and are advised for huge pages ("hg" among their flags).
size_t advisedHeapBytes() {
  const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  size_t advised = 0;
  uintptr_t start = 0;
  uintptr_t end = 0;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0;
    unsigned long long to = 0;
    // A mapping's line starts with its range; its fields' lines with a key
    // and a colon.
    const std::string first = line.substr(0, line.find(' '));
    if (first.find(':') == std::string::npos && sscanf(first.c_str(), "%llx-%llx", &from, &to) == 2) {
      start = static_cast<uintptr_t>(from);
      end = static_cast<uintptr_t>(to);
    } else if (line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      std::string flag;
      bool hg = false;
      while (flags >> flag) hg = hg || flag == "hg";
      if (hg && end <= heapEnd && end > start) advised += end - start;
    }
  }
  return advised;
}

// The heap's free top is advised for huge pages: the start's fresh heap
// pages fault 2 MiB at a time. A padding or glibc's own huge pages that the
// user asked for leave the heap as it is.
TEST_F(AllocatorSettingsTest, HeapTopAdvisedForHugePagesUnlessTheUserSaid) {
  if (!GLIBC_ALLOCATOR) MIRETHJS_SKIP_MACHINE_LIMIT() << "glibc's allocator is replaced in this build";
  if (!hugePagesOnAdvice()) MIRETHJS_SKIP_MACHINE_LIMIT() << "this kernel gives no huge pages on advice";
  tarvo::util::applyAllocatorSettings();
  const struct {
    const char* name;
    const char* value;
  } userSettings[] = {{"MALLOC_TOP_PAD_", "131072"}, {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0"}};
  for (const auto& setting : userSettings) {
    setenv(setting.name, setting.value, 1);
    EXPECT_FALSE(tarvo::util::adviseHugePagesForHeap()) << setting.name;
    unsetenv(setting.name);
  }
  ASSERT_TRUE(tarvo::util::adviseHugePagesForHeap());
  // The reserve less what rounding to whole huge pages leaves out at both
  // ends.
  EXPECT_GE(advisedHeapBytes(), tarvo::util::HUGE_PAGE_HEAP_RESERVE - 4u * 1024u * 1024u);
  // Memory from the advised top is ordinary memory.
  const size_t size = 3u * 1024u * 1024u;
  char* block = static_cast<char*>(malloc(size));
  ASSERT_NE(nullptr, block);
  std::memset(block, 7, size);
  EXPECT_EQ(7, block[size - 1]);
  free(block);
}

}  // namespace

#include "linux/util/AllocatorSettings.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

// Whether the user's environment gives the variable a value.
bool userSet(const char* variable) {
  const char* user = getenv(variable);
  return user != nullptr && user[0] != '\0';
}

bool setUnlessUserSet(const char* variable, int parameter, size_t value) {
  if (userSet(variable)) return false;
  if (mallopt(parameter, static_cast<int>(value)) != 1) {
    // A tuning the allocator does not take (the sanitizers' own allocator,
    // another C library) changes nothing for the user: not a warning.
    VREK_LOG_INFO("The allocator refused %s = %zu", variable, value);
    return false;
  }
  return true;
}

// The first line of a file of the kernel's, or "" when it cannot be read.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::string();
  return line;
}

uintptr_t alignUp(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

bool adviseHugePagesForHeap() {
  // glibc advises its heap itself when the user asked it to; a padding the
  // user set stays as set.
  const char* tunables = getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return false;
  if (userSet("MALLOC_TOP_PAD_")) return false;
  // Only where the kernel gives huge pages on advice: with "always" it gives
  // them anyway, with "never" not at all.
  if (firstLine("/sys/kernel/mm/transparent_hugepage/enabled").find("[madvise]") == std::string::npos) return false;
  const unsigned long long hugePage =
      std::strtoull(firstLine("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size").c_str(), nullptr, 10);
  const long page = sysconf(_SC_PAGESIZE);
  if (hugePage == 0 || page <= 0 || hugePage % static_cast<unsigned long long>(page) != 0) return false;
  // The heap's free top grows by the reserve at once (address space, not
  // memory: nothing of it is touched yet). A block larger than all the free
  // memory together cannot come from a free chunk: the allocator grows the
  // heap for it now, by the block and the reserve; freed, the block returns
  // to the top.
  if (mallopt(M_TOP_PAD, static_cast<int>(HUGE_PAGE_HEAP_RESERVE)) != 1) return false;
  const struct mallinfo2 before = mallinfo2();
  if (before.keepcost < HUGE_PAGE_HEAP_RESERVE) {
    void* grow = malloc(before.fordblks + static_cast<size_t>(page));
    // Seen by the compiler as used, so that the pair is not left out.
    __asm__ __volatile__("" : : "r"(grow) : "memory");
    free(grow);
  }
  mallopt(M_TOP_PAD, static_cast<int>(DEFAULT_TOP_PAD));
  // The free top is the end of the heap: from its first whole huge page to
  // the heap's end, the kernel backs what is touched with huge pages.
  void* heapEnd = sbrk(0);
  if (heapEnd == reinterpret_cast<void*>(-1)) return false;
  const uintptr_t end = reinterpret_cast<uintptr_t>(heapEnd);
  const size_t top = mallinfo2().keepcost;
  if (top > end) return false;
  const uintptr_t first = alignUp(end - top, static_cast<uintptr_t>(hugePage));
  const uintptr_t last = end / hugePage * hugePage;
  if (last <= first) return false;
  return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}

int applyAllocatorSettings() {
  int applied = 0;
  if (setUnlessUserSet("MALLOC_TRIM_THRESHOLD_", M_TRIM_THRESHOLD, FRAME_TRIM_THRESHOLD)) ++applied;
  if (setUnlessUserSet("MALLOC_MMAP_THRESHOLD_", M_MMAP_THRESHOLD, FRAME_MMAP_THRESHOLD)) ++applied;
  return applied;
}

}  // namespace util
}  // namespace tarvo

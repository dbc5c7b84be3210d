// A test program whose main thread has a dynamic thread-local block laid 16
// bytes past a page boundary, where the sanitizer's __tls_get_addr hook
// misreads the allocator's header as the block's range (see
// cmake/SanitizerDefaults.cpp). The test itself only lays the block; the
// fault showed when the program exited: the leak checker's scan died on a
// segmentation fault and the program failed after its test passed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uintptr_t PAGE_SIZE_BYTES = 4096;
// The offset from a page boundary at which the hook guesses a header.
constexpr uintptr_t GUESSED_HEADER_SIZE = 16;

uintptr_t address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(ExitScanTest, ThreadLocalBlockPastAPageBoundaryLeavesTheExitScanWhole) {
  void* module = dlopen(VREK_EXIT_SCAN_TLS_MODULE, RTLD_NOW);
  ASSERT_NE(nullptr, module) << dlerror();
  auto block = reinterpret_cast<void* (*)()>(dlsym(module, "exitScanTLSBlock"));
  auto blockSize = reinterpret_cast<size_t (*)()>(dlsym(module, "exitScanTLSBlockSize"));
  ASSERT_NE(nullptr, block);
  ASSERT_NE(nullptr, blockSize);

  // The allocator hands out blocks of one size one after another at a fixed
  // stride; take them until the next one, which the C library then takes for
  // the thread-local block, starts 16 bytes past a page boundary.
  const size_t size = blockSize();
  std::vector<void*> taken;
  taken.reserve(2 * PAGE_SIZE_BYTES);
  taken.push_back(std::malloc(size));
  taken.push_back(std::malloc(size));
  const intptr_t stride = static_cast<intptr_t>(address(taken[1]) - address(taken[0]));
  while (taken.size() < taken.capacity() &&
         (address(taken.back()) + static_cast<uintptr_t>(stride)) % PAGE_SIZE_BYTES != GUESSED_HEADER_SIZE) {
    taken.push_back(std::malloc(size));
  }
  const void* laid = block();
  for (void* pointer : taken) std::free(pointer);

  ASSERT_EQ(GUESSED_HEADER_SIZE, address(laid) % PAGE_SIZE_BYTES)
      << "the thread-local block is at " << laid << ", not where the test laid it (" << taken.size()
      << " blocks of " << size << " bytes taken at a stride of " << stride << ")";
  // The module stays open: its block is scanned at exit.
}

}  // namespace

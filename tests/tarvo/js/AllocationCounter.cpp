#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace tarvo {
namespace testing {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

}  // namespace testing
}  // namespace tarvo

// In a translation unit of their own, so that no caller sees delete call
// free. Every form that a delete below may meet is replaced, the nothrow
// ones included: a block from the runtime's own nothrow new handed to this
// free is a mismatch the address sanitizer stops on.
void* operator new(std::size_t size) {
  if (tarvo::testing::countingAllocations.load(std::memory_order_relaxed)) {
    tarvo::testing::allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Counts the C++ allocations (operator new) of the whole program while
// counting is on. The program that links AllocationCounter.cpp replaces
// the global operator new and delete.
#pragma once

#include <atomic>

namespace tarvo {
namespace testing {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocations;

}  // namespace testing
}  // namespace tarvo

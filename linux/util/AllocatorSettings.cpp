#include "linux/util/AllocatorSettings.h"

#include <malloc.h>

#include <cstdlib>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

bool setUnlessUserSet(const char* variable, int parameter, size_t value) {
  const char* user = getenv(variable);
  if (user != nullptr && user[0] != '\0') return false;
  if (mallopt(parameter, static_cast<int>(value)) != 1) {
    // A tuning the allocator does not take (the sanitizers' own allocator,
    // another C library) changes nothing for the user: not a warning.
    VREK_LOG_INFO("The allocator refused %s = %zu", variable, value);
    return false;
  }
  return true;
}

}  // namespace

int applyAllocatorSettings() {
  int applied = 0;
  if (setUnlessUserSet("MALLOC_TRIM_THRESHOLD_", M_TRIM_THRESHOLD, FRAME_TRIM_THRESHOLD)) ++applied;
  if (setUnlessUserSet("MALLOC_MMAP_THRESHOLD_", M_MMAP_THRESHOLD, FRAME_MMAP_THRESHOLD)) ++applied;
  return applied;
}

}  // namespace util
}  // namespace tarvo

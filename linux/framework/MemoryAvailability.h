// How much memory the process can still get: the machine's (MemAvailable
// against MemTotal in /proc/meminfo) and, where the process runs in a
// control group with a memory limit (cgroup v2's memory.max or v1's
// memory.limit_in_bytes), the group's (the limit less what the group uses,
// not counting its inactive file cache, which the kernel drops first).
//
// The kernel's pressure-stall trigger fires whenever tasks wait on memory,
// and on a busy machine they do with most of its memory free (page cache
// refaults, reclaim of cache behind a compiler): a stall alone does not say
// that memory is short. The memory-pressure monitor therefore asks this
// reading, on each stall, whether memory really is short: less than
// SHORT_PERCENT of the tighter of the two totals is available.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {
namespace framework {

struct MemoryAvailability {
  static constexpr uint64_t SHORT_PERCENT = 10;

  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;

  bool isShort() const { return totalBytes > 0 && availableBytes * 100 < totalBytes * SHORT_PERCENT; }

  // The machine's reading from a meminfo file; none when the file or its
  // MemTotal/MemAvailable lines are missing.
  static std::optional<MemoryAvailability> readMachine(const std::string& meminfoPath = "/proc/meminfo");
  // The reading of the process's control group, from the process's cgroup
  // file and the cgroup file systems' mount point; none when the group sets
  // no limit or cannot be read.
  static std::optional<MemoryAvailability> readControlGroup(const std::string& selfCgroupPath = "/proc/self/cgroup",
                                                            const std::string& cgroupRoot = "/sys/fs/cgroup");
  // The tighter of the two readings (the smaller share available); none
  // when neither can be read.
  static std::optional<MemoryAvailability> tighter(const std::optional<MemoryAvailability>& a,
                                                   const std::optional<MemoryAvailability>& b);
  static std::optional<MemoryAvailability> current();
};

}  // namespace framework
}  // namespace tarvo

/*
 * Turns the kernel's text files into one pair of numbers, total and available bytes. The machine's
 * pair comes from meminfo; the control group's pair is built from a limit, a usage and a cache
 * counter, using the v2 or v1 file names according to each cgroup line. Whatever cannot be read
 * becomes an empty optional and drops out when the readings are compared, so a failure on one side
 * leaves the other in force. No state is kept: each call opens the files afresh.
 */
#include "linux/framework/MemoryAvailability.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvo {
namespace framework {
namespace {

// A limit this large is the kernel's way of saying "no limit" (v1 answers
// a page-rounded 2^63 - 1; v2 answers "max", which does not parse).
constexpr uint64_t NO_LIMIT = uint64_t(1) << 62;

// Takes the first word of the file and accepts it only if it is all digits. The check of the first
// character matters because strtoull would accept "-1" and wrap it to a huge value. A number too
// large for 64 bits comes back as the maximum, which as a limit counts as none.
std::optional<uint64_t> readNumber(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text) || text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(value);
}

// The value of one "key value" line of a memory.stat file, 0 when absent.
uint64_t readStat(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string name;
  uint64_t value = 0;
  // Reads pairs, not lines, and stops at the first value that is not a number.
  while (file >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

std::optional<MemoryAvailability> groupReading(const std::string& folder, const char* limitFile,
                                               const char* usageFile, const char* inactiveFileKey) {
  const std::optional<uint64_t> limit = readNumber(folder + "/" + limitFile);
  if (!limit || *limit == 0 || *limit >= NO_LIMIT) return std::nullopt;
  const std::optional<uint64_t> usage = readNumber(folder + "/" + usageFile);
  if (!usage) return std::nullopt;
  const uint64_t inactiveFile = readStat(folder + "/memory.stat", inactiveFileKey);
  // The two counters are read at different moments, so the cache may exceed the usage; unsigned
  // subtraction would then wrap. With a limit of 1000, a usage of 900 and 300 of inactive cache,
  // 600 is used and 400 available.
  const uint64_t used = *usage > inactiveFile ? *usage - inactiveFile : 0;
  MemoryAvailability reading;
  reading.totalBytes = *limit;
  reading.availableBytes = used < *limit ? *limit - used : 0;
  return reading;
}

}  // namespace

std::optional<MemoryAvailability> MemoryAvailability::readMachine(const std::string& meminfoPath) {
  std::ifstream file(meminfoPath);
  std::string line;
  std::optional<uint64_t> total;
  std::optional<uint64_t> available;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kilobytes = 0;
    // The colon stays part of the key, since extraction splits at white space only; the unit after
    // the number is left unread.
    if (!(fields >> key >> kilobytes)) continue;
    if (key == "MemTotal:") total = kilobytes * 1024;
    if (key == "MemAvailable:") available = kilobytes * 1024;
  }
  if (!total || !available || *total == 0) return std::nullopt;
  MemoryAvailability reading;
  reading.totalBytes = *total;
  reading.availableBytes = *available;
  return reading;
}

std::optional<MemoryAvailability> MemoryAvailability::readControlGroup(const std::string& selfCgroupPath,
                                                                       const std::string& cgroupRoot) {
  std::ifstream file(selfCgroupPath);
  std::string line;
  std::optional<MemoryAvailability> found;
  // Lines are "id:controllers:path": "0::/path" for the unified (v2)
  // hierarchy, "N:memory:/path" for v1's memory controller.
  while (std::getline(file, line)) {
    // Only the first two colons separate fields, so a path may contain more: "5:cpu,memory:/a:b"
    // gives the controllers "cpu,memory" and the path "/a:b".
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // Such a path would lead out of the folder it is appended to.
    if (path.find("..") != std::string::npos) continue;
    if (path == "/") path.clear();
    std::optional<MemoryAvailability> reading;
    if (controllers.empty()) {
      // The unified hierarchy is mounted at the root itself, or under
      // "unified" beside v1's controllers.
      reading = groupReading(cgroupRoot + path, "memory.max", "memory.current", "inactive_file");
      if (!reading) reading = groupReading(cgroupRoot + "/unified" + path, "memory.max", "memory.current",
                                           "inactive_file");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      reading = groupReading(cgroupRoot + "/memory" + path, "memory.limit_in_bytes", "memory.usage_in_bytes",
                             "total_inactive_file");
    }
    found = tighter(found, reading);
  }
  return found;
}

std::optional<MemoryAvailability> MemoryAvailability::tighter(const std::optional<MemoryAvailability>& a,
                                                              const std::optional<MemoryAvailability>& b) {
  if (!a) return b;
  if (!b) return a;
  // Floating point keeps the fraction that integer division would cut to 0. The readers above
  // return no reading with a total of 0, so their results never divide by zero. On a tie the first
  // argument wins.
  const long double shareA = static_cast<long double>(a->availableBytes) / a->totalBytes;
  const long double shareB = static_cast<long double>(b->availableBytes) / b->totalBytes;
  return shareA <= shareB ? a : b;
}

std::optional<MemoryAvailability> MemoryAvailability::current() {
  return tighter(readMachine(), readControlGroup());
}

}  // namespace framework
}  // namespace tarvo

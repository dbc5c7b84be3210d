// Helpers shared by the fuzz targets.
//
// Each target in targets/ defines LLVMFuzzerTestOneInput, the entry point
// that libFuzzer drives in the fuzz build and that RegressionMain.cpp feeds
// with stored inputs in the normal build. A target returns normally for
// every input its reader refuses; a crash, a sanitizer report or a failed
// FUZZ_CHECK is a fault.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/Log.h"

// Stops the process as a crash would when a property that every input must
// keep does not hold: libFuzzer saves the input, a regression run fails.
#define FUZZ_CHECK(condition)                                                                   \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "Check failed: %s at %s:%d\n", #condition, __FILE__, __LINE__);      \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

namespace fuzz {

// Silences the log once per process: the readers log every input they
// refuse, which would drown the fuzzer's own output and slow it down.
inline void quietLog() {
  static const bool quiet = (tarvo::Log::setMinimumLevel(1000), true);
  (void)quiet;
}

// The input as a file, for readers that take a path: an anonymous memory
// file reached through /proc/self/fd, so no disk is touched. Closed with
// the object.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd < 0) std::abort();
    size_t written = 0;
    while (written < size) {
      const ssize_t n = write(fd, data + written, size - written);
      if (n <= 0) std::abort();
      written += static_cast<size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& getPath() const { return path; }

 private:
  int fd;
  std::string path;
};

}  // namespace fuzz

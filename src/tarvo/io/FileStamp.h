// What identifies one version of a file: its device, inode, size and
// modification time, or its absence. Two stamps of one path differ once the
// file was replaced or written since the first was taken.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace tarvo {
namespace io {

struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {0, 0};

  // The stamp of the file at an absolute path; not present when it cannot
  // be read.
  static FileStamp of(const std::string& absolutePath);
  // Two absent files are equal whatever else the stamps hold.
  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

}  // namespace io
}  // namespace tarvo

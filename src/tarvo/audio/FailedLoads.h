// The loads of audio files that failed, remembered by the path asked for
// and the file's identity (device, inode, size, modification time), so that
// a page that loads a bad file again and again neither opens it again nor
// has the failure logged again: a later load of the same unchanged file
// fails at once with the same message. A file that changed is tried again.
//
// At most CAPACITY failures are kept; the oldest goes first.
//
// Any thread: loading tasks call it from the thread pool.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "tarvo/io/FileStamp.h"

namespace tarvo {
namespace audio {

class FailedLoads {
 public:
  static constexpr size_t CAPACITY = 64;

  typedef io::FileStamp Identity;

  // The message of the failure remembered for path, when the file is still
  // the one that failed.
  bool find(const std::string& path, const Identity& identity, std::string& message) const;
  // Remembers the failure of path's file (in place of an older one of
  // path). False when it was remembered already: loads that ran at once
  // failed alike, and another reported it.
  bool remember(const std::string& path, const Identity& identity, const std::string& message);

 private:
  struct Failure {
    std::string path;
    Identity identity;
    std::string message;
  };

  mutable std::mutex lock;
  std::deque<Failure> failures;
};

}  // namespace audio
}  // namespace tarvo

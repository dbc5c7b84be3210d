// A system call that a signal may interrupt while it waits: a blocking lock,
// an open or a rename on a file system that sleeps interruptibly. A handler
// installed without SA_RESTART makes the call fail with EINTR, although
// nothing is wrong with the file; the call is made again.
#pragma once

#include <cerrno>

namespace tarvo {
namespace io {

// Calls call() again while it fails with -1 and errno EINTR; answers its
// last result, errno as that call left it.
template <class Call>
auto uninterrupted(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace io
}  // namespace tarvo

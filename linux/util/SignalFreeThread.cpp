#include "linux/util/SignalFreeThread.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace tarvo {
namespace util {

std::thread startSignalFreeThread(std::function<void()> body) {
  // A new thread starts with its creator's mask: blocked here for the
  // start, given back right after.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace util
}  // namespace tarvo

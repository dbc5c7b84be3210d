#include "linux/util/SignalFreeThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace tarvo {
namespace util {
namespace {

// The thread's mask blocks every signal from its start; the caller's mask,
// whatever it blocked before, is as it was.
TEST(SignalFreeThreadTest, TheThreadBlocksEverySignalAndTheCallerKeepsItsMask) {
  sigset_t callerBlocks;
  sigemptyset(&callerBlocks);
  sigaddset(&callerBlocks, SIGUSR2);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &callerBlocks, &saved);

  sigset_t inside;
  sigemptyset(&inside);
  std::thread thread = startSignalFreeThread([&inside] { pthread_sigmask(SIG_SETMASK, nullptr, &inside); });
  thread.join();
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, &saved, &after);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD, SIGPIPE, SIGALRM}) {
    EXPECT_EQ(1, sigismember(&inside, signal)) << "the thread takes signal " << signal;
    EXPECT_EQ(signal == SIGUSR2 ? 1 : 0, sigismember(&after, signal)) << "the caller's mask changed at " << signal;
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo

#include "tarvo/io/Uninterrupted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "TemporaryFolder.h"

namespace tarvo {
namespace io {
namespace {

std::atomic<int> signalsHandled{0};

void countSignal(int) { signalsHandled.fetch_add(1); }

// A handler installed without SA_RESTART, as some libraries install theirs,
// for the duration of a test; the previous one comes back after.
class HandlerWithoutRestart {
 public:
  explicit HandlerWithoutRestart(int signalNumber) : number(signalNumber) {
    struct sigaction action = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(number, &action, &previous);
  }
  ~HandlerWithoutRestart() { sigaction(number, &previous, nullptr); }

 private:
  int number;
  struct sigaction previous = {};
};

// A lock taken while another open file holds it waits; signals that arrive
// meanwhile break the wait (EINTR) and the call is made again, until the
// holder lets go and the lock is taken. The same wait without the helper
// fails at the first signal.
TEST(UninterruptedTest, ALockWaitedForThroughSignalsIsTaken) {
  std::string folder;
  ASSERT_NO_FATAL_FAILURE(folder = testing::makeTemporaryFolder("uninterrupted"));
  const std::string path = folder + "/lock";
  const int holder = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  HandlerWithoutRestart handler(SIGUSR2);
  struct Row {
    const char* label;
    bool helped;
    int result;
  } rows[] = {{"with the helper", true, 0}, {"without it", false, -EINTR}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int waiter = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(waiter, 0);
    signalsHandled = 0;
    std::promise<pthread_t> started;
    // 0 when the lock was taken, else minus the call's errno.
    std::future<int> taken = std::async(std::launch::async, [&]() {
      started.set_value(pthread_self());
      const int result = row.helped ? uninterrupted([&] { return flock(waiter, LOCK_EX); }) : flock(waiter, LOCK_EX);
      return result == 0 ? 0 : -errno;
    });
    const pthread_t thread = started.get_future().get();
    // A signal a millisecond until twenty were handled, most of them while
    // the thread waited (or, without the helper, until the wait ended).
    for (int i = 0; i < 2000 && (signalsHandled < 20 || !row.helped) &&
                    taken.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready;
         ++i) {
      pthread_kill(thread, SIGUSR2);
    }
    if (!row.helped && taken.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Never interrupted: let the wait end, so the check below fails
      // rather than hangs.
      flock(holder, LOCK_UN);
    }
    if (row.helped) {
      EXPECT_GE(signalsHandled.load(), 20);
      EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "still waiting";
      ASSERT_EQ(flock(holder, LOCK_UN), 0);
    }
    EXPECT_EQ(taken.get(), row.result);
    ::close(waiter);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
  }
  ::close(holder);
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

// A call that fails otherwise is made once and leaves its errno.
TEST(UninterruptedTest, OtherFailuresAreNotRepeated) {
  int calls = 0;
  const int result = uninterrupted([&] {
    ++calls;
    errno = ENOENT;
    return -1;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace io
}  // namespace tarvo

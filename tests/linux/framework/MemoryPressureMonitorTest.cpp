#include "linux/framework/MemoryPressureMonitor.h"

#include "Skips.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tarvo {
namespace framework {
namespace {

// Runs what the main loop has to do; what the test wrote is there already.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class MemoryPressureMonitorTest : public ::testing::Test {
 protected:
  int warnings = 0;
  MemoryPressureMonitor monitor{[this] { ++warnings; }};
};

// An eventfd stands in for the kernel's trigger: each signal of it is one
// warning, however often it was written before the loop turned.
TEST_F(MemoryPressureMonitorTest, EachSignalOfTheTriggerIsOneWarning) {
  const int trigger = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(trigger, 0);
  const int writer = dup(trigger);
  ASSERT_TRUE(monitor.startWithReadableDescriptor(trigger));
  drain();
  EXPECT_EQ(0, warnings);

  const uint64_t one = 1;
  ASSERT_EQ(8, write(writer, &one, sizeof one));
  ASSERT_EQ(8, write(writer, &one, sizeof one));
  drain();
  EXPECT_EQ(1, warnings);
  ASSERT_EQ(8, write(writer, &one, sizeof one));
  drain();
  EXPECT_EQ(2, warnings);
  EXPECT_TRUE(monitor.isWatching());

  monitor.stop();
  ASSERT_EQ(8, write(writer, &one, sizeof one));
  drain();
  EXPECT_EQ(2, warnings);
  close(writer);
}

TEST_F(MemoryPressureMonitorTest, ATriggerThatGoesAwayEndsTheWatchWithoutAWarning) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
  ASSERT_TRUE(monitor.startWithReadableDescriptor(fds[0]));
  ASSERT_EQ(1, write(fds[1], "x", 1));
  close(fds[1]);
  drain();
  // What was written before the end is still one warning.
  EXPECT_EQ(1, warnings);
  drain();
  EXPECT_FALSE(monitor.isWatching());
  EXPECT_EQ(1, warnings);
}

TEST_F(MemoryPressureMonitorTest, AKernelWithoutTheFileGivesNoWarningsAndNoFailure) {
  EXPECT_FALSE(monitor.start("/proc/pressure/no-such-resource"));
  EXPECT_FALSE(monitor.isWatching());
  drain();
  EXPECT_EQ(0, warnings);
}

// Where the kernel accepts one of the two triggers from this process, the
// monitor watches: a process the kernel allows no window under 2 s (most
// desktop users) must still get its warnings.
TEST_F(MemoryPressureMonitorTest, TheKernelsTriggerIsWatchedWhereTheKernelAcceptsOne) {
  bool accepted = false;
  for (const char* trigger : {MemoryPressureMonitor::TRIGGER, MemoryPressureMonitor::UNPRIVILEGED_TRIGGER}) {
    const int probe = open(MemoryPressureMonitor::PRESSURE_FILE, O_RDWR | O_CLOEXEC);
    if (probe < 0) break;
    const size_t length = std::strlen(trigger) + 1;
    accepted = accepted || write(probe, trigger, length) == static_cast<ssize_t>(length);
    close(probe);
  }
  if (!accepted) MIRETHJS_SKIP_MACHINE_LIMIT() << "this kernel offers no memory pressure trigger to this process";
  EXPECT_TRUE(monitor.start());
  EXPECT_TRUE(monitor.isWatching());
  monitor.stop();
  EXPECT_FALSE(monitor.isWatching());
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

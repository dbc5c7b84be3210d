#include "linux/framework/MemoryPressureMonitor.h"

#include "Skips.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "linux/framework/MemoryAvailability.h"
#include "TemporaryFolder.h"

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

// The kernel's stall is a warning only where memory is short: a busy
// machine stalls with most of its memory free.
TEST(MemoryPressureTriggerTest, AStallIsAWarningOnlyWhereMemoryIsShort) {
  struct Case {
    const char* what;
    bool shortOfMemory;
    int warnings;
  } cases[] = {{"a busy machine with memory free", false, 0}, {"a machine short of memory", true, 1}};
  for (const Case& c : cases) {
    int warnings = 0;
    int checks = 0;
    MemoryPressureMonitor monitor([&] { ++warnings; }, [&] {
      ++checks;
      return c.shortOfMemory;
    });
    // A pipe's data stands in for the kernel's POLLPRI, check included.
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    ASSERT_TRUE(monitor.startWithStallDescriptor(fds[0]));
    ASSERT_EQ(1, write(fds[1], "x", 1));
    drain();
    EXPECT_EQ(c.warnings, warnings) << c.what;
    EXPECT_GE(checks, 1) << c.what;
    monitor.stop();
    close(fds[1]);
  }
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(MemoryAvailabilityTest, ReadsTheMachineAndTheControlGroupAndTakesTheTighter) {
  const std::string root = tarvo::testing::makeTemporaryFolder("memory-availability");
  // 24 GB with 19 GB available: the busy build machine of the report.
  writeFile(root + "/meminfo",
            "MemTotal:       24682124 kB\nMemFree:        1000 kB\nMemAvailable:   19922944 kB\n");
  const std::optional<MemoryAvailability> machine = MemoryAvailability::readMachine(root + "/meminfo");
  ASSERT_TRUE(machine.has_value());
  EXPECT_EQ(24682124ull * 1024, machine->totalBytes);
  EXPECT_EQ(19922944ull * 1024, machine->availableBytes);
  EXPECT_FALSE(machine->isShort());

  writeFile(root + "/short", "MemTotal: 2000000 kB\nMemAvailable: 150000 kB\n");
  EXPECT_TRUE(MemoryAvailability::readMachine(root + "/short")->isShort());
  writeFile(root + "/old", "MemTotal: 2000000 kB\nMemFree: 150000 kB\n");
  EXPECT_FALSE(MemoryAvailability::readMachine(root + "/old").has_value());
  EXPECT_FALSE(MemoryAvailability::readMachine(root + "/missing").has_value());

  // A v1 memory controller limits the group to 1 GB; it uses 980 MB of
  // which 100 MB are inactive file cache: 120 MB available, 11.7%.
  std::filesystem::create_directories(root + "/cg/memory/game");
  writeFile(root + "/self", "4:memory:/game\n0::/\n");
  writeFile(root + "/cg/memory/game/memory.limit_in_bytes", "1073741824\n");
  writeFile(root + "/cg/memory/game/memory.usage_in_bytes", std::to_string(980ull << 20) + "\n");
  writeFile(root + "/cg/memory/game/memory.stat", "cache 1\ntotal_inactive_file " + std::to_string(100ull << 20) + "\n");
  std::optional<MemoryAvailability> group = MemoryAvailability::readControlGroup(root + "/self", root + "/cg");
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(1073741824ull, group->totalBytes);
  EXPECT_EQ(144ull << 20, group->availableBytes);
  EXPECT_FALSE(group->isShort());
  // The group is tighter than the machine.
  EXPECT_EQ(group->totalBytes, MemoryAvailability::tighter(machine, group)->totalBytes);
  EXPECT_EQ(group->totalBytes, MemoryAvailability::tighter(group, machine)->totalBytes);

  // Without the cache to drop, it is short.
  writeFile(root + "/cg/memory/game/memory.stat", "total_inactive_file 0\n");
  EXPECT_TRUE(MemoryAvailability::readControlGroup(root + "/self", root + "/cg")->isShort());

  // v2 at the root, "max" meaning no limit: no reading.
  std::filesystem::create_directories(root + "/cg2/app");
  writeFile(root + "/self2", "0::/app\n");
  writeFile(root + "/cg2/app/memory.max", "max\n");
  writeFile(root + "/cg2/app/memory.current", "1000\n");
  EXPECT_FALSE(MemoryAvailability::readControlGroup(root + "/self2", root + "/cg2").has_value());
  writeFile(root + "/cg2/app/memory.max", "4000\n");
  writeFile(root + "/cg2/app/memory.stat", "anon 1\ninactive_file 200\n");
  group = MemoryAvailability::readControlGroup(root + "/self2", root + "/cg2");
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(3200u, group->availableBytes);
  // A v1 limit of "no limit" gives no reading either.
  writeFile(root + "/cg/memory/game/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_FALSE(MemoryAvailability::readControlGroup(root + "/self", root + "/cg").has_value());
}

// The variable names a stand-in: each write to it is one warning, and the
// kernel's pressure never reaches the program.
TEST_F(MemoryPressureMonitorTest, TheEnvironmentsStandInReplacesTheKernel) {
  const std::string root = tarvo::testing::makeTemporaryFolder("memory-pressure-source");
  const std::string fifo = root + "/pressure";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const char* previous = std::getenv(MemoryPressureMonitor::SOURCE_VARIABLE);
  const std::string saved = previous ? previous : "";
  setenv(MemoryPressureMonitor::SOURCE_VARIABLE, fifo.c_str(), 1);
  EXPECT_TRUE(monitor.startFromEnvironmentOrKernel());
  drain();
  EXPECT_EQ(0, warnings);
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(1, write(writer, "x", 1));
  drain();
  EXPECT_EQ(1, warnings);
  // The writer going away does not end a FIFO the monitor also holds open.
  close(writer);
  drain();
  EXPECT_TRUE(monitor.isWatching());
  monitor.stop();

  setenv(MemoryPressureMonitor::SOURCE_VARIABLE, (root + "/missing").c_str(), 1);
  EXPECT_FALSE(monitor.startFromEnvironmentOrKernel());
  if (previous) {
    setenv(MemoryPressureMonitor::SOURCE_VARIABLE, saved.c_str(), 1);
  } else {
    unsetenv(MemoryPressureMonitor::SOURCE_VARIABLE);
  }
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

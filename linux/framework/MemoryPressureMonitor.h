// Watches the kernel's pressure-stall information for memory, the
// platform's source of memory warnings. Where the kernel offers it, a
// trigger is written to /proc/pressure/memory: tasks stalled on memory for
// 150 ms of a one-second window (300 ms of two seconds for a process that
// the kernel allows no window under two seconds). The kernel then marks the file with
// POLLPRI, at most once a window, and the monitor, polling it on the GLib
// main loop (the default main context), asks whether memory really is
// short (MemoryAvailability: under a tenth of the machine's or the control
// group's memory available) and calls its callback only then. A stall
// alone is no warning: on a busy machine tasks stall on memory with most
// of it free.
//
// A stand-in source (a pipe, FIFO or eventfd that a test controls, or the
// file named by the environment variable SOURCE_VARIABLE) replaces both the
// trigger and the check: each time it is readable is one warning.
//
// A kernel without the file, or one that refuses the trigger (older
// kernels, or a process without the right to such a short window), gives no
// warnings: start answers false, logs why at information level, and
// nothing else changes. An error on the watched file (the kernel's way of
// saying that the trigger is gone) ends the watch.
//
// Threads: main thread only. The callback may stop the monitor but not
// destroy it.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

namespace tarvo {
namespace framework {

class MemoryPressureMonitor {
 public:
  static constexpr const char* PRESSURE_FILE = "/proc/pressure/memory";
  // Some task stalled 150 000 us within a window of 1 000 000 us.
  static constexpr const char* TRIGGER = "some 150000 1000000";
  // The same share of a 2 s window, for a process that may not ask for a
  // shorter one.
  static constexpr const char* UNPRIVILEGED_TRIGGER = "some 300000 2000000";
  // Names a file (a FIFO, typically) that stands in for the kernel's
  // trigger; tests set it so that the machine's pressure never reaches
  // the programs they run.
  static constexpr const char* SOURCE_VARIABLE = "MIRETHJS_MEMORY_PRESSURE_SOURCE";

  // memoryIsShort decides whether a stall of the kernel's trigger is a
  // warning; by default it reads MemoryAvailability::current().
  explicit MemoryPressureMonitor(std::function<void()> onPressure, std::function<bool()> memoryIsShort = {});
  ~MemoryPressureMonitor();

  MemoryPressureMonitor(const MemoryPressureMonitor&) = delete;
  MemoryPressureMonitor& operator=(const MemoryPressureMonitor&) = delete;

  // Opens path, writes the trigger and watches for POLLPRI. Answers false
  // when the file is absent or the trigger refused.
  bool start(const std::string& path = PRESSURE_FILE);
  // Watches fd, which the monitor then owns and closes, in place of the
  // kernel's file: each time it is readable (a pipe or an eventfd standing
  // in for the kernel) its contents are read and dropped and the callback
  // runs once.
  bool startWithReadableDescriptor(int fd);
  // Watches fd, which the monitor then owns, as a stall signal of the
  // kernel's kind that arrives as readable data: each time it is readable
  // its contents are dropped and, where memory is short, the callback runs.
  bool startWithStallDescriptor(int fd);
  // Watches the stand-in named by SOURCE_VARIABLE where it is set (a file
  // that cannot be opened gives no warnings), else the kernel's file.
  bool startFromEnvironmentOrKernel();
  void stop();
  bool isWatching() const { return source != 0; }

 private:
  static gboolean onCondition(gint fd, GIOCondition condition, gpointer self);
  bool watch(int fd, GIOCondition condition);

  std::function<void()> onPressure;
  std::function<bool()> memoryIsShort;
  int fd = -1;
  guint source = 0;
  bool drainOnRead = false;
  // A stall is a warning only where memory is short (the kernel's trigger).
  bool checkShortage = false;
};

}  // namespace framework
}  // namespace tarvo

// Watches the kernel's memory-stall trigger with the runtime's own monitor
// for a number of seconds and counts the stalls it is woken for and the
// warnings it gives (the stalls where memory was short), printing the
// memory available at each stall: the figures of a busy machine with
// memory free and of a real shortage in docs/development.md.
//
//   tarvo_pressure_watch [seconds]
#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>

#include "linux/framework/MemoryAvailability.h"
#include "linux/framework/MemoryPressureMonitor.h"

using tarvo::framework::MemoryAvailability;
using tarvo::framework::MemoryPressureMonitor;

namespace {

double loadAverage() {
  double load = 0;
  getloadavg(&load, 1);
  return load;
}

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 60;
  int stalls = 0;
  int warnings = 0;
  double lowestShare = 100;
  MemoryPressureMonitor monitor([&] { ++warnings; }, [&] {
    ++stalls;
    const std::optional<MemoryAvailability> reading = MemoryAvailability::current();
    if (!reading) return false;
    const double share = 100.0 * reading->availableBytes / reading->totalBytes;
    if (share < lowestShare) lowestShare = share;
    std::printf("stall: %.0f of %.0f MiB available (%.1f%%), load %.1f: %s\n", reading->availableBytes / 1048576.0,
                reading->totalBytes / 1048576.0, share, loadAverage(), reading->isShort() ? "warning" : "no warning");
    std::fflush(stdout);
    return reading->isShort();
  });
  if (!monitor.start()) {
    std::fprintf(stderr, "the kernel offers no memory-stall trigger to this process\n");
    return 1;
  }
  const double startLoad = loadAverage();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(seconds * 1000), &quitLoop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  std::printf("%.0f s, load %.1f to %.1f: %d stalls, %d warnings; lowest share available at a stall %.1f%%\n", seconds,
              startLoad, loadAverage(), stalls, warnings, lowestShare);
  return 0;
}

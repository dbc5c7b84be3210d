#include "linux/framework/MemoryPressureMonitor.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux/framework/MemoryAvailability.h"

#include "tarvo/Log.h"

namespace tarvo {
namespace framework {

MemoryPressureMonitor::MemoryPressureMonitor(std::function<void()> onPressure, std::function<bool()> memoryIsShort)
    : onPressure(std::move(onPressure)), memoryIsShort(std::move(memoryIsShort)) {
  if (!this->memoryIsShort) {
    this->memoryIsShort = [] {
      const std::optional<MemoryAvailability> reading = MemoryAvailability::current();
      return reading && reading->isShort();
    };
  }
}

MemoryPressureMonitor::~MemoryPressureMonitor() { stop(); }

bool MemoryPressureMonitor::start(const std::string& path) {
  stop();
  const int pressureFd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (pressureFd < 0) {
    VREK_LOG_INFO("No memory warnings: %s cannot be opened (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  // The kernel reads a trigger up to its terminating NUL, in one write. It
  // refuses windows that are not whole multiples of 2 s to a process
  // without CAP_SYS_RESOURCE (EINVAL), so such a process asks for the same
  // share of a 2 s window.
  bool written = false;
  for (const char* trigger : {TRIGGER, UNPRIVILEGED_TRIGGER}) {
    const size_t length = std::strlen(trigger) + 1;
    written = write(pressureFd, trigger, length) == static_cast<ssize_t>(length);
    if (written || errno != EINVAL) break;
  }
  if (!written) {
    VREK_LOG_INFO("No memory warnings: the kernel refused the pressure trigger (%s)", std::strerror(errno));
    close(pressureFd);
    return false;
  }
  drainOnRead = false;
  checkShortage = true;
  return watch(pressureFd, G_IO_PRI);
}

bool MemoryPressureMonitor::startWithReadableDescriptor(int readableFd) {
  stop();
  if (readableFd < 0) return false;
  fcntl(readableFd, F_SETFL, fcntl(readableFd, F_GETFL) | O_NONBLOCK);
  drainOnRead = true;
  checkShortage = false;
  return watch(readableFd, G_IO_IN);
}

bool MemoryPressureMonitor::startWithStallDescriptor(int stallFd) {
  if (!startWithReadableDescriptor(stallFd)) return false;
  checkShortage = true;
  return true;
}

bool MemoryPressureMonitor::startFromEnvironmentOrKernel() {
  const char* source = std::getenv(SOURCE_VARIABLE);
  if (source == nullptr || *source == '\0') return start();
  stop();
  // Read and write, so that a FIFO without a writer neither blocks the open
  // nor reads as ended.
  const int sourceFd = open(source, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (sourceFd < 0) {
    VREK_LOG_INFO("No memory warnings: %s (%s) cannot be opened (%s)", source, SOURCE_VARIABLE, std::strerror(errno));
    return false;
  }
  return startWithReadableDescriptor(sourceFd);
}

bool MemoryPressureMonitor::watch(int watchedFd, GIOCondition condition) {
  fd = watchedFd;
  source = g_unix_fd_add(fd, static_cast<GIOCondition>(condition | G_IO_ERR | G_IO_HUP),
                         &MemoryPressureMonitor::onCondition, this);
  return true;
}

void MemoryPressureMonitor::stop() {
  if (source != 0) g_source_remove(source);
  source = 0;
  if (fd >= 0) close(fd);
  fd = -1;
}

gboolean MemoryPressureMonitor::onCondition(gint, GIOCondition condition, gpointer data) {
  MemoryPressureMonitor* self = static_cast<MemoryPressureMonitor*>(data);
  const guint current = self->source;
  bool pressure = (condition & (G_IO_PRI | G_IO_IN)) != 0;
  bool ended = (condition & (G_IO_ERR | G_IO_NVAL)) != 0;
  if (self->drainOnRead && (condition & (G_IO_IN | G_IO_HUP))) {
    char buffer[256];
    ssize_t got;
    bool any = false;
    while ((got = read(self->fd, buffer, sizeof buffer)) > 0) any = true;
    // A writer that went away leaves an empty, hung-up stand-in.
    if (got == 0 && !any) ended = true;
    pressure = any;
  }
  if (!self->drainOnRead && (condition & G_IO_HUP)) ended = true;
  // The kernel's stall is a warning only where memory is short.
  if (pressure && self->checkShortage) pressure = self->memoryIsShort();
  if (pressure && self->onPressure) self->onPressure();
  if (self->source != current) return G_SOURCE_REMOVE;
  if (!ended) return G_SOURCE_CONTINUE;
  VREK_LOG_INFO("Memory warnings end: the pressure trigger is gone");
  self->source = 0;
  close(self->fd);
  self->fd = -1;
  return G_SOURCE_REMOVE;
}

}  // namespace framework
}  // namespace tarvo

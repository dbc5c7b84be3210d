#include "tarvo/util/HostServices.h"

#include "tarvo/util/GLContext.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace util {

namespace {

// Process-wide registry: the source the application framework installs.
// Made on first use and never destroyed: libraries may ask during static
// destruction, in any order.
HostServices::Source& installedSource() {
  static HostServices::Source* source = new HostServices::Source();
  return *source;
}

}  // namespace

void HostServices::setSource(const Source& source) { installedSource() = source; }

SPGLContext HostServices::getGLContext() {
  const Source& source = installedSource();
  return source.glContext ? source.glContext() : SPGLContext();
}

SPScheduler HostServices::getScheduler() {
  const Source& source = installedSource();
  return source.scheduler ? source.scheduler() : SPScheduler();
}

}  // namespace util
}  // namespace tarvo

#include "linux/framework/PlatformAccess.h"

#include <mutex>

namespace tarvo {
namespace framework {

namespace {

// Process-wide registry: the one runner that runInGLContext runs platform
// callbacks through, installed by the GL view; any thread, under the mutex.
std::mutex& runnerMutex() {
  static std::mutex mutex;
  return mutex;
}

GLContextRunner& installedRunner() {
  static GLContextRunner runner;
  return runner;
}

}  // namespace

void setGLContextRunner(const GLContextRunner& runner) {
  std::lock_guard<std::mutex> lock(runnerMutex());
  installedRunner() = runner;
}

void runInGLContext(const std::function<void()>& block) {
  GLContextRunner runner;
  {
    // A copy, so that a block may install or remove a runner while it runs.
    std::lock_guard<std::mutex> lock(runnerMutex());
    runner = installedRunner();
  }
  if (runner) {
    runner(block);
  } else {
    block();
  }
}

}  // namespace framework
}  // namespace tarvo

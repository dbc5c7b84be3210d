// A Linux application for tests: the Linux platform services over temporary
// folders, a stand-in GL context where none was made, and a hook that drops
// services before the start-up checks.
#pragma once

#include <functional>
#include <string>

#include "linux/framework/LinuxApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/util/GLContext.h"

namespace tarvo {
namespace testing {

class StandInGLContext : public util::GLContext {
 public:
  int32_t getBackingWidth() override { return 320; }
  int32_t getBackingHeight() override { return 240; }
  uint32_t getDefaultFramebuffer() override { return 0; }
  bool isGLES2() override { return true; }
};

class ServicedApplication : public framework::LinuxApplication {
 public:
  explicit ServicedApplication(const std::string& root) : root(root) {}

  void createAbstractLayer() override {
    LinuxApplication::createAbstractLayer();
    // The kernel's memory pressure is the machine's, not the test's: on a
    // loaded machine its warning would land among the events a test
    // expects. Tests of the warning give the watch a descriptor of their own.
    getMemoryPressureMonitor().stop();
    auto files = std::static_pointer_cast<io::LinuxFileSystem>(fileSystem);
    for (int type = 0; type <= 4; ++type) {
      files->setStoragePath(static_cast<io::FileSystem::StorageType>(type), root + "/" + std::to_string(type));
    }
    if (withStandIns) {
      if (!glContext && !pendingGLContext) glContext = std::make_shared<StandInGLContext>();
    }
    if (drop) drop(*this);
  }

  // Without stand-ins only the services this platform builds exist.
  bool withStandIns = true;
  std::function<void(ServicedApplication&)> drop;
  std::string root;

  using Application::accelerometer;
  using Application::glContext;
  using Application::pendingGLContext;
  using Application::gyroscope;
  using Application::height;
  using Application::scheduler;
  using Application::timer;
  using Application::vibrator;
  using Application::width;
};

}  // namespace testing
}  // namespace tarvo

// A registered application whose services are set one by one by the test,
// for code that reaches the platform through Application::getInstance.
// Nothing is created by the platform hook, and the application is never
// initialised. Tests register it with Application::setInstance and clear the
// instance when they end.
#pragma once

#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace testing {

class TestApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}

  void setScheduler(const util::SPScheduler& service) { scheduler = service; }
  void setFileSystem(const io::SPFileSystem& service) { fileSystem = service; }
  void setSystemInfo(const framework::SPSystemInfo& service) { systemInfo = service; }
};

}  // namespace testing
}  // namespace tarvo

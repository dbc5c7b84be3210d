// A registered application whose font manager is a real LinuxFontManager
// and whose file system has its internal storage in a fresh temporary
// folder, for the font manager and text rasteriser tests. The installed
// DejaVu fonts (fonts-dejavu-core) are the fonts under test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace testing {

class FontApplication : public TestApplication {
 public:
  void setFontManager(const util::SPFontManager& service) { fontManager = service; }
};

class FontFixture : public ::testing::Test {
 protected:
  // The folder of the DejaVu fonts that fonts-dejavu-core installs.
  static constexpr const char* DEJAVU_FOLDER = "/usr/share/fonts/truetype/dejavu/";

  void SetUp() override {
    char pattern[] = "/tmp/mirethjs-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    // The file system makes its data folder under XDG_DATA_HOME when built.
    const char* saved = std::getenv("XDG_DATA_HOME");
    savedDataHome = saved != nullptr ? std::make_unique<std::string>(saved) : nullptr;
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    fileSystem = std::make_shared<io::LinuxFileSystem>("font-test");
    fileSystem->setStoragePath(io::FileSystem::INTERNAL_STORAGE, base + "/internal");
    fonts = std::make_shared<util::LinuxFontManager>();
    application->setFileSystem(fileSystem);
    application->setFontManager(fonts);
    framework::Application::setInstance(application);
  }

  void TearDown() override {
    framework::Application::setInstance(framework::SPApplication());
    if (savedDataHome) {
      setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    io::AbstractFileSystem::deletePath(base);
  }

  std::string base;
  std::unique_ptr<std::string> savedDataHome;
  io::SPLinuxFileSystem fileSystem;
  util::SPLinuxFontManager fonts;
  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
};

}  // namespace testing
}  // namespace tarvo

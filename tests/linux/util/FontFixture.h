// A registered application whose font manager is a real LinuxFontManager
// and whose file system has its internal storage in a fresh temporary
// folder, for the font manager and text rasteriser tests. The installed
// DejaVu fonts (fonts-dejavu-core) are the fonts under test, and the only
// fonts fontconfig sees: other packages may install fonts that the system's
// rules prefer for a generic family (Noto Sans Mono for "monospace"), which
// would change what the tests resolve from machine to machine.
#pragma once

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TemporaryFolder.h"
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
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("mirethjs-fonts"));
    // The file system makes its data folder under XDG_DATA_HOME when built.
    const char* saved = std::getenv("XDG_DATA_HOME");
    savedDataHome = saved != nullptr ? std::make_unique<std::string>(saved) : nullptr;
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    pinFontsToDejaVu();
    fileSystem = std::make_shared<io::LinuxFileSystem>("font-test");
    fileSystem->setStoragePath(io::FileSystem::INTERNAL_STORAGE, base + "/internal");
    fonts = std::make_shared<util::LinuxFontManager>();
    application->setFileSystem(fileSystem);
    application->setFontManager(fonts);
    framework::Application::setInstance(application);
  }

  void TearDown() override {
    framework::Application::setInstance(framework::SPApplication());
    if (savedFontConfig) {
      setenv("FONTCONFIG_FILE", savedFontConfig->c_str(), 1);
    } else {
      unsetenv("FONTCONFIG_FILE");
    }
    if (savedDataHome) {
      setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    io::AbstractFileSystem::deletePath(base);
  }

  // A configuration of the DejaVu folder and the system's rules (generic
  // families, hinting), with its cache in the test's folder; loaded again
  // now, since an earlier test of this process may have loaded another.
  void pinFontsToDejaVu() {
    const char* saved = std::getenv("FONTCONFIG_FILE");
    savedFontConfig = saved != nullptr ? std::make_unique<std::string>(saved) : nullptr;
    const std::string file = base + "/fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << DEJAVU_FOLDER << "</dir>\n"
                        << "  <cachedir>" << base << "/fontconfig-cache</cachedir>\n"
                        << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
    ASSERT_EQ(FcInitReinitialize(), FcTrue) << "fontconfig did not load " << file;
  }

  std::string base;
  std::unique_ptr<std::string> savedDataHome;
  std::unique_ptr<std::string> savedFontConfig;
  io::SPLinuxFileSystem fileSystem;
  util::SPLinuxFontManager fonts;
  const std::shared_ptr<FontApplication> application = std::make_shared<FontApplication>();
};

}  // namespace testing
}  // namespace tarvo

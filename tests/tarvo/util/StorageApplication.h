// A registered application whose only service is a file system over fresh
// temporary folders, for tests of code that reaches its files through
// Application::getInstance. Each test gets new folders; the instance is
// cleared and the folders removed when it ends. Log messages are recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace testing {

class StorageApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  void setFileSystem(const io::SPFileSystem& newFileSystem) { fileSystem = newFileSystem; }
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes as a file, in any storage (APP_STORAGE included, which the
  // file system refuses to write), creating missing folders.
  void writeFile(io::FileSystem::StorageType type, const std::string& path, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string readFile(io::FileSystem::StorageType type, const std::string& path) const;
  // The names of the entries of a storage's root folder.
  std::vector<std::string> rootEntries(io::FileSystem::StorageType type) const;

  std::string base;
  io::SPLinuxFileSystem fileSystem;
  std::shared_ptr<StorageApplication> application;
  // Every message logged during the test.
  std::shared_ptr<LogCapture> log;

 private:
  struct Variable {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Variable> savedEnvironment;
};

}  // namespace testing
}  // namespace tarvo

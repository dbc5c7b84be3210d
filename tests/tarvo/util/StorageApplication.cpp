/*
 * Moves the environment and the storage roots under one temporary folder, registers an application
 * around the resulting file system, and takes it all down in reverse order. The folder comes
 * first, since the other paths hang off base, and savedEnvironment carries the old variables from
 * SetUp to TearDown. The file helpers ask the file system just for a storage's root and then use
 * the standard library directly, so they work apart from the file system's own reading and
 * writing.
 */
#include "StorageApplication.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TemporaryFolder.h"
#include "tarvo/io/AbstractFileSystem.h"

// The host's answer; these tests never start OpenGL ES. The program's static
// initialisers run after the Linux library's, so this answer replaces the
// one the platform handed over.
bool useOpenGL() { return false; }

namespace {

// The comma expression makes the call during static initialisation; true merely gives the variable
// a value.
[[maybe_unused]] const bool useOpenGLHandedOver = (tarvo::framework::Application::setHostUseOpenGL(&::useOpenGL), true);

}  // namespace

namespace tarvo {
namespace testing {

void StorageTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(base = makeTemporaryFolder("mirethjs-storage"));
  // The file system makes its data folder under XDG_DATA_HOME when built.
  for (const char* name : {"XDG_DATA_HOME", "TMPDIR"}) {
    const char* value = std::getenv(name);
    // The value is copied, as setenv may invalidate what getenv returned. The flag tells an unset
    // variable from an empty one.
    savedEnvironment.push_back({name, value != nullptr, value != nullptr ? value : ""});
  }
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("TMPDIR", (base + "/tmp").c_str(), 1);

  fileSystem = std::make_shared<io::LinuxFileSystem>("storage-test");
  const char* const names[] = {"app", "internal", "external", "temporary", "documents"};
  // names is indexed by the enumerator, so the storage types must run from 0 to 4 in the order of
  // that list.
  for (int type = io::FileSystem::APP_STORAGE; type <= io::FileSystem::DOCUMENTS_STORAGE; ++type) {
    const std::string root = base + "/" + names[type];
    std::filesystem::create_directories(root);
    fileSystem->setStoragePath(static_cast<io::FileSystem::StorageType>(type), root);
  }
  application = std::make_shared<StorageApplication>();
  application->setFileSystem(fileSystem);
  framework::Application::setInstance(application);
  log = std::make_shared<LogCapture>();
  Log::addLogListener(log);
}

void StorageTest::TearDown() {
  Log::removeLogListener(log);
  framework::Application::setInstance(framework::SPApplication());
  application.reset();
  fileSystem.reset();
  for (const Variable& variable : savedEnvironment) {
    if (variable.set) {
      setenv(variable.name, variable.value.c_str(), 1);
    } else {
      unsetenv(variable.name);
    }
  }
  // Last, after the log listener, application and file system have been let go.
  io::AbstractFileSystem::deletePath(base);
}

void StorageTest::writeFile(io::FileSystem::StorageType type, const std::string& path, const std::string& bytes) const {
  const std::filesystem::path file = std::filesystem::path(fileSystem->getStoragePath(type)) / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << bytes;
  ASSERT_TRUE(stream.good()) << file;
}

std::string StorageTest::readFile(io::FileSystem::StorageType type, const std::string& path) const {
  std::ifstream stream(std::filesystem::path(fileSystem->getStoragePath(type)) / path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::string> StorageTest::rootEntries(io::FileSystem::StorageType type) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fileSystem->getStoragePath(type))) {
    // directory_iterator gives no particular order, so callers must not rely on one.
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace testing
}  // namespace tarvo

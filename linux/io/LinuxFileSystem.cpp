#include "linux/io/LinuxFileSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace fs = boost::filesystem;

namespace tarvo {
namespace io {

namespace {

const std::string& checkedAppId(const std::string& appId) {
  if (appId.empty() || appId == "." || appId == ".." || appId.find('/') != std::string::npos ||
      appId.find('\0') != std::string::npos) {
    VREK_THROW(IllegalArgumentException, "The given '" + appId + "' application id cannot name a folder.");
  }
  return appId;
}

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable's value when it is an absolute path; relative values are
// ignored, as the XDG base-directory rules ask.
std::string absoluteFromEnvironment(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || value[0] != '/') return std::string();
  return withoutTrailingSeparators(value);
}

std::string homeFolder() {
  std::string home = absoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return withoutTrailingSeparators(found->pw_dir);
  }
  return std::string();
}

// Makes the user's own folder inside the shared temporary folder, or accepts
// the one there when it is a real folder of this user that no one else can
// write to. Anything else may have been planted by another user.
bool claimPrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const std::string reason = std::generic_category().message(errno);
    VREK_LOG_ERROR("Cannot create the temporary folder '%s': %s", folder.c_str(), reason.c_str());
    return false;
  }
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    VREK_LOG_ERROR("Refusing the temporary folder '%s': it is not a private folder of this user", folder.c_str());
    return false;
  }
  return true;
}

}  // namespace

LinuxFileSystem::LinuxFileSystem(const std::string& appId) : appId(checkedAppId(appId)) {
  std::string dataHome = absoluteFromEnvironment("XDG_DATA_HOME");
  if (dataHome.empty()) {
    const std::string home = homeFolder();
    if (!home.empty()) dataHome = home + "/.local/share";
  }
  if (dataHome.empty()) {
    VREK_LOG_ERROR("No home folder: the internal, external and documents storages are unavailable");
  } else {
    dataFolder = dataHome + "/mirethjs/" + appId;
    roots[INTERNAL_STORAGE] = dataFolder + "/internal";
    roots[EXTERNAL_STORAGE] = dataFolder + "/external";
    roots[DOCUMENTS_STORAGE] = dataFolder + "/documents";
    boost::system::error_code error;
    fs::create_directories(fs::path(dataFolder), error);
    if (error) VREK_LOG_ERROR("ERROR creating app support directory: %s", error.message().c_str());
  }

  std::string temporary = absoluteFromEnvironment("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  const std::string userFolder =
      (temporary == "/" ? std::string() : temporary) + "/mirethjs-" + std::to_string(geteuid());
  if (claimPrivateFolder(userFolder)) roots[TEMPORARY_STORAGE] = userFolder + "/" + appId;
  for (StorageType type : {INTERNAL_STORAGE, EXTERNAL_STORAGE, TEMPORARY_STORAGE, DOCUMENTS_STORAGE}) {
    removeStaleTemporaryFiles(type);
  }
}

LinuxFileSystem::~LinuxFileSystem() {}

bool LinuxFileSystem::isStorageAvailable(StorageType type) const { return !getStoragePath(type).empty(); }

std::string LinuxFileSystem::getStoragePath(StorageType type) const {
  if (type < 0 || type >= STORAGE_COUNT) return std::string();
  std::lock_guard<std::mutex> lock(mutex);
  return roots[type];
}

void LinuxFileSystem::setStoragePath(StorageType type, const std::string& path) {
  if (type < 0 || type >= STORAGE_COUNT) {
    VREK_THROW(IllegalArgumentException, "The storage type " + std::to_string(type) + " has no root folder.");
  }
  const std::string root = path.empty() ? path : withoutTrailingSeparators(fs::absolute(fs::path(path)).string());
  {
    std::lock_guard<std::mutex> lock(mutex);
    roots[type] = root;
  }
  // The bundle is read-only: nothing of ours is left there.
  if (type != APP_STORAGE) removeStaleTemporaryFiles(type);
}

}  // namespace io
}  // namespace tarvo

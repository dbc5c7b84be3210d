/*
 * Maps storage names to their types through a fixed table, and moves a damaged file aside under a
 * name not yet in use. The move asks the given file system for the free name and both absolute
 * paths, then renames directly.
 */
#include "tarvo/io/FileSystem.h"

#include <cstdio>
#include <ctime>

#include "tarvo/Exception.h"

namespace tarvo {
namespace io {

FileSystem::~FileSystem() {}

FileSystem::StorageType FileSystem::stringToStorageType(const std::string& name) {
  static const struct {
    const char* name;
    StorageType type;
  } names[] = {
      {"APP_STORAGE", APP_STORAGE},
      {"INTERNAL_STORAGE", INTERNAL_STORAGE},
      {"EXTERNAL_STORAGE", EXTERNAL_STORAGE},
      {"TEMPORARY_STORAGE", TEMPORARY_STORAGE},
      {"DOCUMENTS_STORAGE", DOCUMENTS_STORAGE},
  };
  for (const auto& entry : names) {
    if (name == entry.name) return entry.type;
  }
  VREK_THROW(IllegalArgumentException, "stringToStorageType received an unknown storage type: " + name);
}

std::string FileSystem::setAside(const FileSystem& fileSystem, StorageType type, const std::string& path) {
  const time_t now = time(nullptr);
  struct tm broken {};
  char stamp[32] = "";
  // strftime returns 0 when the text does not fit, leaving the buffer unspecified, so the fallback
  // rewrites it with the raw seconds.
  if (gmtime_r(&now, &broken) == nullptr || strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &broken) == 0) {
    snprintf(stamp, sizeof(stamp), "%lld", static_cast<long long>(now));
  }
  const std::string base = path + ".corrupt-" + stamp;
  std::string asidePath = base;
  // With base and base-2 both present, the loop stops at base-3.
  for (int suffix = 2; fileSystem.exists(type, asidePath); ++suffix) asidePath = base + "-" + std::to_string(suffix);
  const std::string from = fileSystem.getAbsolutePath(type, path);
  const std::string to = fileSystem.getAbsolutePath(type, asidePath);
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::string();
  const std::string::size_type slash = asidePath.rfind('/');
  // For a/b.txt the result starts at b.txt, without the a/ folder.
  return slash == std::string::npos ? asidePath : asidePath.substr(slash + 1);
}

}  // namespace io
}  // namespace tarvo

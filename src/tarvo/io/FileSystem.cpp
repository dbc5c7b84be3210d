#include "tarvo/io/FileSystem.h"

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

}  // namespace io
}  // namespace tarvo

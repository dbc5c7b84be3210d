// A page's resource path: resolved against a local page folder it is either
// refused or a path beneath the storage's root, with no "." or ".." element
// and no leading "/". A file URL resolves only into a storage a page may
// read, never into the internal storage nested inside another's root.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/PageHost.h"

namespace {

using tarvo::io::FileSystem;

// Storage roots that exist only as names: resolving a path reads no file.
// The internal storage sits inside the documents storage's root, the case
// where a prefix test alone would let a page in.
class NamedFileSystem : public tarvo::io::AbstractFileSystem {
 public:
  bool isStorageAvailable(StorageType) const override { return true; }
  std::string getStoragePath(StorageType type) const override {
    switch (type) {
      case APP_STORAGE: return "/app";
      case DOCUMENTS_STORAGE: return "/home/user/docs";
      case INTERNAL_STORAGE: return "/home/user/docs/.internal";
      case TEMPORARY_STORAGE: return "/tmp/game";
      case EXTERNAL_STORAGE: return "/media/card";
    }
    return std::string();
  }
};

class FuzzApplication : public tarvo::framework::Application {
 public:
  FuzzApplication() { fileSystem = std::make_shared<NamedFileSystem>(); }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

bool under(const std::string& root, const std::string& relative) {
  return !root.empty() && (relative.empty() || relative[0] != '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    tarvo::framework::Application::setInstance(std::make_shared<FuzzApplication>());
    return true;
  }();
  (void)installed;
  tarvo::js::PageHost* context = tarvo::js::PageHost::getInstance();
  context->setBasePath(FileSystem::APP_STORAGE, "www/game");
  std::string path(reinterpret_cast<const char*>(data), size);
  if (tarvo::js::PageLocation::isValidURL(path)) return 0;
  std::string stripped = path;
  tarvo::js::PageLocation::stripPseudoHost(stripped);
  if (tarvo::js::PageLocation::isValidURL(stripped)) return 0;
  const bool fileURL = tarvo::js::PageLocation::isFileURL(stripped);
  FileSystem::StorageType type = FileSystem::DOCUMENTS_STORAGE;
  if (!context->getLocation().resolvePath(type, path)) {
    FUZZ_CHECK(path.empty());
    return 0;
  }
  if (fileURL) {
    FUZZ_CHECK(type != FileSystem::INTERNAL_STORAGE);
    FUZZ_CHECK(under(NamedFileSystem().getStoragePath(type), path));
    // Nothing beneath the documents root that is the internal storage.
    if (type == FileSystem::DOCUMENTS_STORAGE) FUZZ_CHECK(path != ".internal" && path.rfind(".internal/", 0) != 0);
  } else {
    FUZZ_CHECK(type == FileSystem::APP_STORAGE);
  }
  FUZZ_CHECK(path.empty() || path[0] != '/');
  FUZZ_CHECK(path.find('\0') == std::string::npos);
  // A local path is cut at its query; a file URL's escaped "%3F" is a
  // question mark in the file's name.
  if (!fileURL) FUZZ_CHECK(path.find('?') == std::string::npos);
  const std::string wrapped = "/" + path + "/";
  FUZZ_CHECK(wrapped.find("/../") == std::string::npos && wrapped.find("/./") == std::string::npos);
  FUZZ_CHECK(path.empty() || wrapped.find("//") == std::string::npos);
  return 0;
}

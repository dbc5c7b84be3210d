// A page's resource path: resolved against a local page folder it is either
// refused or a path beneath the storage's root, with no "." or ".." element
// and no leading "/".
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/js/WebKitContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvo::js::WebKitContext* context = tarvo::js::WebKitContext::getInstance();
  context->setBasePath(tarvo::io::FileSystem::APP_STORAGE, "www/game");
  std::string path(reinterpret_cast<const char*>(data), size);
  if (tarvo::js::WebKitContext::isValidURL(path)) return 0;
  std::string stripped = path;
  tarvo::js::WebKitContext::stripPseudoHost(stripped);
  if (tarvo::js::WebKitContext::isValidURL(stripped)) return 0;
  tarvo::io::FileSystem::StorageType type = tarvo::io::FileSystem::DOCUMENTS_STORAGE;
  if (!context->resolvePath(type, path)) {
    FUZZ_CHECK(path.empty());
    return 0;
  }
  FUZZ_CHECK(type == tarvo::io::FileSystem::APP_STORAGE);
  FUZZ_CHECK(path.empty() || path[0] != '/');
  FUZZ_CHECK(path.find('?') == std::string::npos);
  const std::string wrapped = "/" + path + "/";
  FUZZ_CHECK(wrapped.find("/../") == std::string::npos && wrapped.find("/./") == std::string::npos);
  FUZZ_CHECK(path.empty() || wrapped.find("//") == std::string::npos);
  return 0;
}

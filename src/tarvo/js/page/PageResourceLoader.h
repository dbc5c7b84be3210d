// The loader of a page's resources: its page, scripts, styles, images and
// whatever its bindings read, by the names the page gives them.
//
// A name is resolved by the page's location (PageLocation). A local
// resource (a local page's path, or a file URL that the location takes) is
// read through the application's file system: the ".cdf" twin when a
// decipher key is set and the twin exists (deciphered), else the resource
// manager's configured resource of that name (page storage APP_STORAGE
// only), else the file. A URL, or any resource of a remote page, goes
// through the framework's HTTP request: synchronous loads block the main
// thread (at most 10 s), the asynchronous ones answer when their request
// ends. Every failure is logged with the resource's name. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tarvo/Data.h"
#include "tarvo/Error.h"
#include "tarvo/StringEncoding.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/page/PageLocation.h"

namespace tarvo {
namespace net {
class XMLHttpRequest;
}  // namespace net

namespace js {

// The callbacks of the asynchronous loaders: exactly one call, on a later
// turn of the main thread, with the data (or text) or with an error.
typedef std::function<void(const SPData& data, const SPError& error)> LoadResourceAsyncCallback;
typedef std::function<void(const std::string& text, StringEncoding encoding, const SPError& error)>
    LoadResourceStringAsyncCallback;

class PageResourceLoader {
 public:
  // Resolves names by location, which outlives the loader.
  explicit PageResourceLoader(const PageLocation& location) : location(location) {}
  PageResourceLoader(const PageResourceLoader&) = delete;
  PageResourceLoader& operator=(const PageResourceLoader&) = delete;

  // The password of ciphered ".cdf" twins; empty reads plain files only.
  void setDecipherKey(const std::string& key) { decipherKey = key; }
  const std::string& getDecipherKey() const { return decipherKey; }

  // Reads a resource whole. IllegalStateException "File not found" when
  // nothing local gives data or the path leaves the storage root; the file
  // system's own exception passes through. A remote fetch is a synchronous
  // GET; its failure, or a status other than 200, raises
  // IllegalStateException with the request's error text.
  SPData load(const std::string& text);
  // As load from the file system only (remote: the response decoded by its
  // declared charset), decoded into UTF-8, at most the page limit
  // (net::LoadLimits::maxPageBytes) long; the detected encoding goes to
  // encodingOut, and with warn an encoding other than UTF-8 or UTF-16/32 is
  // logged as a warning.
  std::string loadString(const std::string& text, bool warn, StringEncoding* encodingOut = nullptr);
  // As the synchronous loaders, the answer scheduled for a later turn of
  // the main thread through the application's scheduler; every failure
  // reaches the callback as an error. Remote resources are fetched
  // asynchronously (time-out 65536 ms) and answered when the request ends.
  void loadAsync(const std::string& text, const LoadResourceAsyncCallback& callback);
  void loadStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback, bool warn);
  static void showEncodingWarning(const std::string& name, StringEncoding encoding);

 private:
  // The local bytes of a resource (twin, resource manager, file system).
  // A file larger than limit bytes (UINT64_MAX: no limit) is not read:
  // IllegalStateException with the reason every loader gives for a load
  // past its limit.
  SPData loadLocal(const std::string& stripped, bool askResourceManager, uint64_t limit = UINT64_MAX);
  // The same for a path already resolved beneath the root of type; name is
  // what the page asked for, for the log.
  SPData loadStorageFile(io::FileSystem::StorageType type, std::string path, const std::string& name,
                         bool askResourceManager, uint64_t limit = UINT64_MAX);
  // A GET request for the stripped text resolved as a URL, opened with the
  // time-out and cache policy; IllegalStateException for a file URL that a
  // remote page may not read.
  std::shared_ptr<net::XMLHttpRequest> openRemoteRequest(const std::string& stripped, int32_t timeout,
                                                         int32_t cachePolicy, bool async) const;

  const PageLocation& location;
  std::string decipherKey;
};

}  // namespace js
}  // namespace tarvo

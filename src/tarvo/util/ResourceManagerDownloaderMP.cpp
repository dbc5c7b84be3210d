/*
 * A downloader that transfers nothing: it answers each request at once through the delegate, with
 * a negative or empty result, so a caller waiting for a callback is not left hanging.
 */
#include "tarvo/util/ResourceManagerDownloaderMP.h"

#include <vector>

namespace tarvo {
namespace util {

// Registered here, beside the class, so that a resource configuration can
// name the local downloader.
SPClass ResourceManagerDownloaderMP::classObject =
    InstantiableClassT<ResourceManagerDownloaderMP>::getInstance("tarvo::util::ResourceManagerDownloaderMP");

ResourceManagerDownloaderMP::ResourceManagerDownloaderMP() = default;

ResourceManagerDownloaderMP::~ResourceManagerDownloaderMP() = default;

void ResourceManagerDownloaderMP::init(const std::string&, const SPResourceManager& manager) {
  setResourceManager(manager);
}

void ResourceManagerDownloaderMP::end() {}

void ResourceManagerDownloaderMP::start(ResourceManagerDelegate* delegate) {
  if (delegate) delegate->downloaderStarted(false);
}

void ResourceManagerDownloaderMP::checkForUpdates(const ResourceMap&, ResourceManagerDelegate* delegate) {
  if (!delegate) return;
  // The empty list is still reported, so a delegate gets the same two calls in the same order as
  // when updates exist.
  delegate->updatesFound(std::vector<std::string>());
  delegate->updateCheckFinished();
}

void ResourceManagerDownloaderMP::download(Resource* resource, ResourceManagerDelegate* delegate) {
  // A null resource has no id to report, so it brings no callback.
  if (delegate && resource) delegate->resourceDownloaded(resource->id, false);
}

void ResourceManagerDownloaderMP::update(Resource* resource, ResourceManagerDelegate* delegate) {
  // Also reports false; the file already stored stays as it is.
  download(resource, delegate);
}

bool ResourceManagerDownloaderMP::isResourceAvailable(const std::string&) { return true; }

}  // namespace util
}  // namespace tarvo

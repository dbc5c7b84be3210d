// The local downloader: downloads nothing and answers every request at once,
// on the calling thread. The resource manager uses it when there is no
// resource configuration, when the configuration names no downloader class
// for the running platform, and when the named class cannot be created.
// Registered as "tarvo::util::ResourceManagerDownloaderMP", so a
// configuration may also name it. Stateless besides its manager.
#pragma once

#include <string>

#include "tarvo/Class.h"
#include "tarvo/Object.h"
#include "tarvo/util/ResourceManagerDownloader.h"

namespace tarvo {
namespace util {

class ResourceManagerDownloaderMP;
typedef std::shared_ptr<ResourceManagerDownloaderMP> SPResourceManagerDownloaderMP;

class ResourceManagerDownloaderMP : public Object, public ResourceManagerDownloader {
 public:
  // Registered as "tarvo::util::ResourceManagerDownloaderMP" (instantiable).
  static SPClass classObject;

  ResourceManagerDownloaderMP();
  ~ResourceManagerDownloaderMP() override;

  SPClass getClass() const override { return classObject; }

  // Keeps the manager; the configuration is not used.
  void init(const std::string& configuration, const SPResourceManager& manager) override;
  void end() override;
  // downloaderStarted(false).
  void start(ResourceManagerDelegate* delegate) override;
  // updatesFound with no ids, then updateCheckFinished.
  void checkForUpdates(const ResourceMap& resources, ResourceManagerDelegate* delegate) override;
  // resourceDownloaded(the resource's id, false).
  void download(Resource* resource, ResourceManagerDelegate* delegate) override;
  void update(Resource* resource, ResourceManagerDelegate* delegate) override;
  // Always true.
  bool isResourceAvailable(const std::string& key) override;
};

}  // namespace util
}  // namespace tarvo

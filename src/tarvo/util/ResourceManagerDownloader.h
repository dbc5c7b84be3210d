// The seam of remote resources: fetches and refreshes the files of the
// resource manager's remote resources.
//
// What a downloader owes: the operations below. The manager decides when a
// resource is to be downloaded or updated and hands it over whole, with the
// delegate of the caller of loadResource; the downloader reports to that
// delegate. A download has to put the bytes under the resource's translated
// file name (ResourceManager::getResourceFileName) in the resource's storage,
// where isDownloaded and loadResource look for them; loadResource never waits
// for a download.
//
// The manager creates its downloader in its init (by the class name the
// resource configuration gives for the running platform, through the class
// registry), hands it the printed XML of the configuration's "config"
// element and itself, and ends it in its own end and when destroyed. The
// Resource pointers handed over are freed by the manager's end, right after
// the downloader's end: a downloader must not keep them past its end.
//
// The downloader refers to its manager without owning it (the manager owns
// the downloader), so getResourceManager is null once the manager is gone.
#pragma once

#include <memory>
#include <string>

#include "tarvo/util/Resource.h"
#include "tarvo/util/ResourceManagerDelegate.h"

namespace tarvo {
namespace util {

class ResourceManager;
class ResourceManagerDownloader;
typedef std::shared_ptr<ResourceManager> SPResourceManager;
typedef std::shared_ptr<ResourceManagerDownloader> SPResourceManagerDownloader;

class ResourceManagerDownloader {
 public:
  virtual ~ResourceManagerDownloader();

  // configuration: the printed "config" element, empty when there is none.
  // Implementations keep the manager with setResourceManager.
  virtual void init(const std::string& configuration, const SPResourceManager& manager) = 0;
  virtual void end() = 0;
  // Starts downloading; tells delegate (when not null) with downloaderStarted.
  virtual void start(ResourceManagerDelegate* delegate) = 0;
  // Checks the given remote resources (by id) for updates; tells delegate
  // with updatesFound, then updateCheckFinished.
  virtual void checkForUpdates(const ResourceMap& resources, ResourceManagerDelegate* delegate) = 0;
  // Fetches the file of a remote resource that is not downloaded yet.
  virtual void download(Resource* resource, ResourceManagerDelegate* delegate) = 0;
  // Refreshes the file of a downloaded remote resource.
  virtual void update(Resource* resource, ResourceManagerDelegate* delegate) = 0;
  virtual bool isResourceAvailable(const std::string& key) = 0;

  // The manager given to init; null before, or once the manager is gone.
  SPResourceManager getResourceManager() const { return resourceManager.lock(); }

 protected:
  void setResourceManager(const SPResourceManager& manager) { resourceManager = manager; }

 private:
  std::weak_ptr<ResourceManager> resourceManager;
};

}  // namespace util
}  // namespace tarvo

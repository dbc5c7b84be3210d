// The resource manager: turns resource ids into bytes.
//
// An id is a short name ("applicationFrameworkConfiguration") or the path of
// a page file ("www/js/game.js"). Ids are turned into keys before use: each
// '/' becomes "_", then each '.' becomes "__" ("img/logo.png" gives
// "img_logo__png"); the operations below take ids and normalise them unless
// said otherwise. For every configured resource the manager knows its
// storage, its file name in the current language (the translation of its
// key), whether it is remote (downloaded and refreshed by a downloader) and
// whether it is forwarded to another resource; ids it does not know are
// looked up as paths in the storages.
//
// Forwarding: an operation that finds a resource whose forward schedule
// matches the current time (read once per call) is answered for the
// forward's target instead, from the start, so chains are followed. A chain
// that comes back to a resource it passed fails with
// ResourceManagerException instead of looping.
//
// The application creates the manager, calls init once the platform
// services exist and end when it ends. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Data.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Resource.h"
#include "tarvo/util/ResourceManagerDelegate.h"
#include "tarvo/util/ResourceManagerDownloader.h"

namespace tarvo {

namespace framework {
class Application;
typedef std::shared_ptr<Application> SPApplication;
}  // namespace framework

namespace util {

class ResourceManager {
 public:
  virtual ~ResourceManager() = default;

  // Starts from nothing (end), then reads the resource configuration of the
  // application's file system and makes and inits the downloader.
  virtual void init(const framework::SPApplication& application) = 0;
  // Ends the downloader and frees every resource and package; empties the
  // tables.
  virtual void end() = 0;
  virtual SPResourceManagerDownloader getDownloader() = 0;
  // The downloader's start with delegate.
  virtual void startDownloader(ResourceManagerDelegate* delegate) = 0;
  // The downloader's checkForUpdates with every remote resource.
  virtual void checkForUpdates(ResourceManagerDelegate* delegate) = 0;
  // The resource of the id, not forwarded; null when unknown.
  virtual Resource* getResource(const std::string& id) = 0;
  // Stores a resource under the key of id (replacing one with that key) and
  // records fileName as the key's translation in the default locale's
  // section (ResourceManagerException when that section does not exist).
  virtual void addResource(const std::string& id, const std::string& fileName, io::FileSystem::StorageType storage,
                           bool remote) = 0;
  // Removes the resource stored under key (taken as it is); 0 or 1.
  virtual uint32_t removeResource(const std::string& key) = 0;
  // The bytes of the resource, or null when no file was found. With a
  // delegate, a remote resource is also handed to the downloader (download
  // or update); the call does not wait for it.
  virtual SPData loadResource(const std::string& id, ResourceManagerDelegate* delegate) = 0;
  // The translated file name; empty for an unknown id.
  virtual std::string getResourceFileName(const std::string& id) = 0;
  // The absolute path of the file loadResource would read; empty when
  // unknown or when no file exists.
  virtual std::string getResourcePath(const std::string& id) = 0;
  // ResourceManagerException for an unknown id.
  virtual io::FileSystem::StorageType getResourceStorageType(const std::string& id) = 0;
  // The key's text in the current locale, else the default locale, else the
  // section "default"; else the key itself. key is taken as it is.
  virtual std::string translate(const std::string& key) = 0;
  virtual void setLocale(const std::string& locale) = 0;
  virtual std::string getLocale() = 0;
  // The key of the index-th resource in byte-wise key order.
  virtual std::string resourceByIndex(int index) = 0;
  virtual uint32_t getResourceCount() = 0;
  // True for a resource that is not remote, or whose file is in its storage.
  virtual bool isDownloaded(const std::string& id) = 0;
  virtual bool isRemote(const std::string& id) = 0;
  // The downloader's answer; false for an unknown id.
  virtual bool isResourceAvailable(const std::string& id) = 0;
  virtual std::string normalizeResourceId(const std::string& id) = 0;
};

}  // namespace util
}  // namespace tarvo

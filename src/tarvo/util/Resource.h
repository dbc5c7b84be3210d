// A resource of the resource manager, and the packages that group them.
//
// The manager owns every Resource and Package it creates and frees them all
// in its end, not before: a resource replaced in the table or removed from
// it stays alive (a package or a downloader may still point at it) until
// then. Plain data; no lock (the manager is used from the main thread).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Cron.h"

namespace tarvo {
namespace util {

class Package;

class Resource {
 public:
  // Where the resource is answered from while when matches: the resource
  // with the id to, on the platform of the configuration's platform element.
  struct Forward {
    // The platform identifier of the platform element last examined; -1
    // when the resource has none.
    int32_t platform = -1;
    // Empty: never matches, so a resource without a forward is its own.
    CronList when;
    std::string to;
  };

  // The schedule of a resource that gives none: always.
  static const char* const ALWAYS;

  Resource();

  // The package that declares the resource, or null.
  Package* package = nullptr;
  // The key, or the id as written in the configuration.
  std::string id;
  Forward forward;
  // The storage of the resource's file.
  io::FileSystem::StorageType storage = io::FileSystem::APP_STORAGE;
  // When a downloaded remote resource is to be refreshed.
  CronList update;
  // Whether the file comes from a remote source through the downloader.
  bool remote = false;
};

// Resources by id (or key).
typedef std::map<std::string, Resource*> ResourceMap;

// The resources declared inside one "package" element, in document order.
class Package {
 public:
  void addResource(Resource* resource) { resources.push_back(resource); }
  // ResourceManagerException "Package::getResource = no index [<index>]
  // (size = <size>)" outside 0 .. size-1.
  Resource* getResource(int32_t index) const;
  int32_t size() const { return static_cast<int32_t>(resources.size()); }
  const std::vector<Resource*>& getResources() const { return resources; }

 private:
  std::vector<Resource*> resources;
};

}  // namespace util
}  // namespace tarvo

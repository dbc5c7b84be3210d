// The resource manager of every platform.
//
// It reads the ciphered XML file "ResourcesConfig.cf" (deciphered with the
// cipher's default password) from INTERNAL_STORAGE, else APP_STORAGE. An
// internal file that cannot be read, deciphered or understood is set aside
// (FileSystem::setAside) with a warning, and the manager goes on as if it
// were not there; errors of the APP_STORAGE file fail init and name it.
// Storages that are not available are not searched. Its
// root element "resource_manager" holds the sections "downloader" (the
// downloader class per platform, and its "config"), "resources" (resource
// elements, grouped or not in "package" elements) and "i18n" (per locale,
// the file name of each key). Without the file the manager knows only the
// framework configuration ("applicationFrameworkConfiguration", the file
// "VREKApplicationFrameworkConfiguration.cf" in APP_STORAGE) and treats any
// other id as a path: the first of EXTERNAL, INTERNAL, TEMPORARY and
// APP_STORAGE holding it, then its last path element in APP_STORAGE.
//
// Every file is reached through the application's file system, whose path
// checks refuse (IllegalArgumentException) ids and file names that would
// leave a storage's root. Configuration errors throw ResourceManagerException
// (whose message is the bare text, then the file in parentheses) out of
// init; a downloader class that is
// not registered, or is not a ResourceManagerDownloader, is logged and
// replaced by the local downloader. The deciphered configuration is never
// logged, only its size.
//
// The manager keeps the application without owning it. Main thread only; no
// lock. getPreloadedData is process-wide and unguarded: hosts fill it before
// the application starts.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/util/ResourceManager.h"

class TiXmlDocument;
class TiXmlElement;

namespace tarvo {
namespace util {

class ResourceManagerMP;
typedef std::shared_ptr<ResourceManagerMP> SPResourceManagerMP;

class ResourceManagerMP : public Object, public ResourceManager {
 public:
  static const char* const CONFIGURATION_FILE_NAME;
  static const char* const FRAMEWORK_CONFIGURATION_ID;
  static const char* const FRAMEWORK_CONFIGURATION_FILE_NAME;

  ResourceManagerMP();
  // Ends the downloader when the manager still has one.
  ~ResourceManagerMP() override;

  void init(const framework::SPApplication& application) override;
  void end() override;
  SPResourceManagerDownloader getDownloader() override { return downloader; }
  void startDownloader(ResourceManagerDelegate* delegate) override;
  void checkForUpdates(ResourceManagerDelegate* delegate) override;
  Resource* getResource(const std::string& id) override;
  void addResource(const std::string& id, const std::string& fileName, io::FileSystem::StorageType storage,
                   bool remote) override;
  uint32_t removeResource(const std::string& key) override;
  SPData loadResource(const std::string& id, ResourceManagerDelegate* delegate) override;
  std::string getResourceFileName(const std::string& id) override;
  std::string getResourcePath(const std::string& id) override;
  io::FileSystem::StorageType getResourceStorageType(const std::string& id) override;
  std::string translate(const std::string& key) override;
  void setLocale(const std::string& locale) override { currentLocale = locale; }
  std::string getLocale() override { return currentLocale; }
  // ResourceManagerException for an index that is negative or not below
  // getResourceCount.
  std::string resourceByIndex(int index) override;
  uint32_t getResourceCount() override { return static_cast<uint32_t>(table.size()); }
  bool isDownloaded(const std::string& id) override;
  bool isRemote(const std::string& id) override;
  bool isResourceAvailable(const std::string& id) override;
  std::string normalizeResourceId(const std::string& id) override;

  // Data by key that loadResource returns before looking anywhere else.
  static std::map<std::string, SPData>& getPreloadedData();

 private:
  typedef std::map<std::string, std::string> Section;

  io::SPFileSystem getFileSystem() const;
  int32_t getRunningPlatform() const;
  // The resource the id leads to after the forwards due at now; null when
  // the id reached is unknown. key receives the key reached.
  Resource* resolve(const std::string& id, time_t now, std::string& key) const;
  // Whether the forward of resource is due at now.
  static bool isForwarded(const Resource* resource, time_t now);
  // Whether a regular file is there.
  bool hasFile(io::FileSystem::StorageType storage, const std::string& path) const;
  // The first candidate of a configured resource's file that exists, and its
  // storage; false when none.
  bool findResourceFile(const Resource* resource, const std::string& fileName, io::FileSystem::StorageType& storage,
                        std::string& path) const;
  bool isFileDownloaded(const Resource* resource);
  SPData loadFromPath(const std::string& path) const;
  // Step of loadResource for a remote resource: download or update it (and
  // the rest of its package), or tell delegate it is up to date.
  void handToDownloader(Resource* resource, const std::string& key, const std::string& fileName,
                        ResourceManagerDelegate* delegate, time_t now);

  void initLocal();
  // Reads the configuration file of storage into the tables and makes the
  // downloader; failures name the file.
  void readConfiguration(io::FileSystem::StorageType storage);
  void readDownloaderSection(const TiXmlDocument& document);
  SPResourceManagerDownloader createDownloader(const std::string& className) const;
  void readResources(const TiXmlDocument& document);
  Resource* readResource(const TiXmlElement* element, int32_t runningPlatform);
  void readTranslations(const TiXmlDocument& document);
  // Fills the section named by element's tag (which must exist) from its key
  // elements, or from the resource its "resource" attribute names; chain
  // holds the keys of the referenced resources being read.
  void readSection(const TiXmlElement* element, std::set<std::string>& chain);
  void addKeyToSection(const std::string& section, const std::string& key, const std::string& text);
  void clearTables();

  std::map<std::string, Section> translations;
  std::string defaultLocale;
  std::string currentLocale;
  std::map<std::string, Resource*> table;
  std::vector<std::unique_ptr<Resource>> resources;
  std::vector<std::unique_ptr<Package>> packages;
  std::weak_ptr<framework::Application> application;
  std::string downloaderConfiguration;
  std::string downloaderClassName;
  SPResourceManagerDownloader downloader;
};

}  // namespace util
}  // namespace tarvo

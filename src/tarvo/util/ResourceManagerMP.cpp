/*
 * Turns resource ids into data, file names and paths, following a ciphered XML configuration that
 * init reads, or a small built-in set where there is none. A lookup runs from id to normalized
 * key, through the forwards due at that moment, to a file name chosen by locale, and from there to
 * a file in one of the storages. Loading a remote resource with a delegate also hands it to the
 * downloader before the file is searched. The key table and the packages hold plain pointers into
 * the vector that owns the resources, so these pointers last until end or the next init. File
 * access needs the application given to init to be still alive, because the manager holds it
 * weakly.
 */
#include "tarvo/util/ResourceManagerMP.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <iterator>

#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/ResourceManagerDownloaderMP.h"
#include "tarvo/util/StringUtils.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace util {

using framework::SystemInfo;
using io::AbstractFileSystem;
using io::FileSystem;

const char* const ResourceManagerMP::CONFIGURATION_FILE_NAME = "ResourcesConfig.cf";
const char* const ResourceManagerMP::FRAMEWORK_CONFIGURATION_ID = "applicationFrameworkConfiguration";
const char* const ResourceManagerMP::FRAMEWORK_CONFIGURATION_FILE_NAME = "VREKApplicationFrameworkConfiguration.cf";

namespace {

// Doubles as the locale of the local manager and as the last section translate tries, so a
// configuration may use this tag for texts shared by its locales.
const char* const DEFAULT_SECTION = "default";

// The storages searched, in order, for an id that is not a configured
// resource. DOCUMENTS_STORAGE is never searched.
const FileSystem::StorageType PATH_SEARCH_ORDER[] = {
    FileSystem::EXTERNAL_STORAGE,
    FileSystem::INTERNAL_STORAGE,
    FileSystem::TEMPORARY_STORAGE,
    FileSystem::APP_STORAGE,
};

// The platforms a configuration may name.
const int32_t KNOWN_PLATFORMS[] = {
    SystemInfo::PLATFORM_IOS,
    SystemInfo::PLATFORM_ANDROID,
    SystemInfo::PLATFORM_OSX,
    SystemInfo::PLATFORM_LINUX,
};

// Maps an id to its table key: "img/logo.png" becomes "img_logo__png". A key holds neither '/' nor
// '.', so normalizing it again changes nothing. The mapping cannot be undone: "a/b" and "a_b"
// share one key, which is why code that needs a path must keep the id it was given.
std::string normalize(const std::string& id) {
  std::string key;
  key.reserve(id.size());
  for (char c : id) {
    if (c == '/') {
      key += '_';
    } else if (c == '.') {
      key += "__";
    } else {
      key += c;
    }
  }
  return key;
}

// The identifier of a lower-case platform name; -1 for any other name.
int32_t platformFromName(const std::string& name) {
  for (int32_t platform : KNOWN_PLATFORMS) {
    if (SystemInfo::platformToString(platform) == name) return platform;
  }
  // Callers rely on a negative value here: readResource rejects it, and readDownloaderSection
  // passes over an element whose tag gives it.
  return -1;
}

// An attribute that is present but empty counts as missing, so update="" gives the same schedule
// as no update attribute.
std::string attributeOr(const TiXmlElement* element, const char* name, const std::string& fallback) {
  const char* value = element->Attribute(name);
  return value != nullptr && value[0] != '\0' ? std::string(value) : fallback;
}

// The result points into document and is valid as long as the document lives; the same holds for
// getSection.
const TiXmlElement* getRoot(const TiXmlDocument& document) {
  const TiXmlElement* root = document.FirstChildElement("resource_manager");
  if (!root) {
    throw ResourceManagerException(
        "ResourceManagerImpl::getResourceManager = unable to find resource_manager section");
  }
  return root;
}

const TiXmlElement* getSection(const TiXmlElement* root, const char* name) {
  const TiXmlElement* section = root->FirstChildElement(name);
  if (!section) {
    throw ResourceManagerException(
        StringUtils::format("ResourceManagerImpl::getSection = unable to find section [%s]", name));
  }
  return section;
}

// XMLUtils::parse reports a fault as text, and an empty text means success. Both the configuration
// and the i18n resources it refers to pass through here, so a syntax error in either becomes a
// ResourceManagerException.
void parseDocument(TiXmlDocument& document, const std::string& text) {
  const std::string fault = XMLUtils::parse(document, text, true);
  if (!fault.empty()) {
    throw ResourceManagerException(
        StringUtils::format("ResourceManagerImpl::load = unable to load file [TinyXML says: %s]", fault.c_str()));
  }
}

}  // namespace

ResourceManagerMP::ResourceManagerMP() = default;

// An exception leaving a destructor would terminate the process, so whatever the downloader throws
// is logged and dropped. The tables need no clearing here, as the members release them.
ResourceManagerMP::~ResourceManagerMP() {
  if (!downloader) return;
  try {
    downloader->end();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The downloader failed to end: %s", e.what());
  } catch (...) {
    VREK_LOG_ERROR("The downloader failed to end.");
  }
}

// Process-wide and unguarded: hosts fill it before the application starts;
// read-only afterwards.
std::map<std::string, SPData>& ResourceManagerMP::getPreloadedData() {
  // A function-local static is built on first use, so a host may fill it from its own static
  // initializers without depending on their order.
  static std::map<std::string, SPData> preloaded;
  return preloaded;
}

std::string ResourceManagerMP::normalizeResourceId(const std::string& id) { return normalize(id); }

// The application is locked for each call, so the manager does not keep it alive. Callers get a
// non-null file system or an IllegalStateException.
io::SPFileSystem ResourceManagerMP::getFileSystem() const {
  const framework::SPApplication owner = application.lock();
  if (!owner || !owner->getFileSystem()) {
    VREK_THROW(IllegalStateException, "The resource manager has no application file system.");
  }
  return owner->getFileSystem();
}

// The application's own system information goes first. Without it, the platform known to
// SystemInfo serves, so this method does not fail when the application is gone.
int32_t ResourceManagerMP::getRunningPlatform() const {
  const framework::SPApplication owner = application.lock();
  if (owner && owner->getSystemInfo()) return owner->getSystemInfo()->getOperatingSystem();
  return SystemInfo::getCurrentPlatform();
}

// ---------------------------------------------------------------------------
// init and end

void ResourceManagerMP::init(const framework::SPApplication& newApplication) {
  // A repeated init starts from empty tables and no downloader.
  end();
  application = newApplication;
  VREK_LOG_DEBUG("Initializing translation...");
  translations.clear();
  defaultLocale.clear();
  currentLocale.clear();
  VREK_LOG_DEBUG("Loading the resources configuration file...");

  // The internal copy is stored by the application and may be damaged (a
  // killed write, a bad disk): it is set aside, so that the next start does
  // not fail again, and the bundle's copy or the local manager takes over.
  // The bundle's copy is part of the page: its errors stop start-up.
  if (hasFile(FileSystem::INTERNAL_STORAGE, CONFIGURATION_FILE_NAME)) {
    // The downloader's init belongs to the guarded block: a configuration that parses well but
    // that its downloader refuses with an exception is set aside too.
    try {
      readConfiguration(FileSystem::INTERNAL_STORAGE);
      VREK_LOG_DEBUG("Initializing downloader...");
      downloader->init(downloaderConfiguration, getSPThis<ResourceManager>());
      return;
    } catch (const std::exception& e) {
      // readConfiguration may have failed halfway, with the downloader made and some resources
      // read. All of it is dropped, so nothing from the damaged file mixes with what is loaded
      // next.
      downloader.reset();
      downloaderConfiguration.clear();
      downloaderClassName.clear();
      clearTables();
      // An empty name means that the file could not be moved. Start-up goes on either way, and the
      // next start will then meet the same file again.
      const std::string asideName =
          FileSystem::setAside(*getFileSystem(), FileSystem::INTERNAL_STORAGE, CONFIGURATION_FILE_NAME);
      VREK_LOG_WARNING("The resource configuration '%s' of INTERNAL_STORAGE is damaged (%s); %s", CONFIGURATION_FILE_NAME,
                       e.what(),
                       asideName.empty() ? "it could not be set aside."
                                         : ("it was set aside as '" + asideName + "'.").c_str());
    }
  }
  if (!hasFile(FileSystem::APP_STORAGE, CONFIGURATION_FILE_NAME)) {
    initLocal();
    return;
  }
  // No handler surrounds this call, so a failure here leaves init as an exception, unlike one in
  // the internal copy.
  readConfiguration(FileSystem::APP_STORAGE);
  VREK_LOG_DEBUG("Initializing downloader...");
  downloader->init(downloaderConfiguration, getSPThis<ResourceManager>());
}

void ResourceManagerMP::readConfiguration(FileSystem::StorageType storage) {
  const io::SPFileSystem fileSystem = getFileSystem();
  const std::string path = fileSystem->getAbsolutePath(storage, CONFIGURATION_FILE_NAME);
  VREK_LOG_DEBUG("Loading ciphered resources configuration file from %s",
                 storage == FileSystem::INTERNAL_STORAGE ? "INTERNAL_STORAGE" : "APP_STORAGE");
  // Every failure names the file it comes from.
  try {
    const SPData ciphered = fileSystem->loadFile(storage, CONFIGURATION_FILE_NAME);
    const std::string text = Cipher::decipher(ciphered, std::string())->toString();
    // The configuration may name private sources: only its size is logged.
    VREK_LOG_DEBUG("ResourcesConfig.xml: %zu bytes", text.size());
    TiXmlDocument document;
    parseDocument(document, text);
    // Resources are read before translations because an i18n section may refer to a resource,
    // which loadResource looks up in the table filled here.
    readDownloaderSection(document);
    readResources(document);
    readTranslations(document);
  } catch (const ResourceManagerException& e) {
    throw ResourceManagerException(std::string(e.what()) + " (in the file '" + path + "')");
  } catch (const std::exception& e) {
    VREK_THROW(IllegalArgumentException, "Could not read the resource configuration '" + path + "'. " + e.what());
  }
}

void ResourceManagerMP::initLocal() {
  VREK_LOG_DEBUG("Falling back to the local resource manager");
  downloader = std::make_shared<ResourceManagerDownloaderMP>();
  // The locale and its section must exist before addResource runs, since addResource files the
  // name under the default locale and addKeyToSection throws for a section that is missing.
  defaultLocale = DEFAULT_SECTION;
  currentLocale = DEFAULT_SECTION;
  translations[DEFAULT_SECTION].clear();
  addResource(FRAMEWORK_CONFIGURATION_ID, FRAMEWORK_CONFIGURATION_FILE_NAME, FileSystem::APP_STORAGE, false);
  VREK_LOG_DEBUG("Initializing downloader...");
  downloader->init(downloaderConfiguration, getSPThis<ResourceManager>());
}

void ResourceManagerMP::end() {
  // The downloader ends first: it may still refer to the resources freed
  // below.
  const SPResourceManagerDownloader ending = downloader;
  downloader.reset();
  clearTables();
  if (ending) ending->end();
}

// The key table and the packages go before the vector that owns the resources, so no container is
// left holding pointers to freed ones. Pointers handed out by getResource end here as well. The
// application and the downloader settings are not touched.
void ResourceManagerMP::clearTables() {
  table.clear();
  packages.clear();
  resources.clear();
  translations.clear();
  defaultLocale.clear();
  currentLocale.clear();
}

// A fault in this section costs the configured downloader and nothing more: the local one takes
// its place, and readConfiguration goes on to the resources and translations. On return the
// downloader is set, which init relies on when it calls it without a check.
void ResourceManagerMP::readDownloaderSection(const TiXmlDocument& document) {
  try {
    const TiXmlElement* section = getSection(getRoot(document), "downloader");
    const TiXmlElement* classNames = section->FirstChildElement("classname");
    if (!classNames) throw ResourceManagerException("No classname block found");
    const int32_t running = getRunningPlatform();
    std::string className;
    for (const TiXmlElement* element = classNames->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
      // The tag itself is the platform name, in any letter case.
      if (platformFromName(StringUtils::toLowerCase(element->ValueStr())) != running) continue;
      const TiXmlNode* content = element->FirstChild();
      // An element whose first child is not text, or whose text is blank, is passed over, so a
      // later element for the same platform can still supply the name. The first usable one wins.
      if (!content || !content->ToText()) continue;
      className = StringUtils::trim(content->ValueStr());
      if (!className.empty()) break;
    }
    if (className.empty()) throw ResourceManagerException("No classname found for current platform");
    const TiXmlElement* config = section->FirstChildElement("config");
    if (config) {
      TiXmlPrinter printer;
      // Printing the element rather than its children keeps the enclosing config tag and its
      // attributes in the text given to the downloader.
      config->Accept(&printer);
      downloaderConfiguration = printer.Str();
    }
    downloaderClassName = className;
    downloader = createDownloader(className);
  } catch (const Exception&) {
    VREK_LOG_DEBUG("Falling back to the local resource manager");
    downloader = std::make_shared<ResourceManagerDownloaderMP>();
  }
}

// Does not return null: a class that is unknown, fails to construct or is of another type is
// logged with its reason and replaced by the local downloader.
SPResourceManagerDownloader ResourceManagerMP::createDownloader(const std::string& className) const {
  std::string reason;
  try {
    const SPResourceManagerDownloader created =
        std::dynamic_pointer_cast<ResourceManagerDownloader>(Class::forName(className)->newInstance());
    if (created) return created;
    reason = "it is not a resource downloader";
  } catch (const std::exception& e) {
    // Failures can arrive thrown by value or as a shared pointer, hence two handlers; the pointer
    // may itself be null.
    reason = e.what();
  } catch (const std::shared_ptr<Exception>& e) {
    reason = e ? e->toString() : std::string("unknown error");
  }
  VREK_LOG_ERROR("Could not create the downloader class '%s' (%s); using the local downloader instead.",
                 className.c_str(), reason.c_str());
  return std::make_shared<ResourceManagerDownloaderMP>();
}

// A direct child with any tag but "package" is read as a resource. Inside a package each child
// element is read as one, so a nested package element would need an id and would not group its
// children.
void ResourceManagerMP::readResources(const TiXmlDocument& document) {
  const TiXmlElement* section = getSection(getRoot(document), "resources");
  const int32_t running = getRunningPlatform();
  for (const TiXmlElement* element = section->FirstChildElement(); element; element = element->NextSiblingElement()) {
    if (element->ValueStr() != "package") {
      readResource(element, running);
      continue;
    }
    packages.push_back(std::make_unique<Package>());
    // The vector holds the packages by pointer, so this address stays good when the vector grows,
    // and the resources can keep it.
    Package* package = packages.back().get();
    for (const TiXmlElement* member = element->FirstChildElement(); member; member = member->NextSiblingElement()) {
      Resource* resource = readResource(member, running);
      resource->package = package;
      package->addResource(resource);
    }
  }
}

// The id becomes the table key as written, while lookups normalize what they are given. The
// configuration must therefore use the normalized form: a caller asking for "logo.png" is looked
// up as "logo__png".
Resource* ResourceManagerMP::readResource(const TiXmlElement* element, int32_t runningPlatform) {
  const char* id = element->Attribute("id");
  if (!id) throw ResourceManagerException("ResourceManagerImpl::getAttribute = Attribute [id] not found");
  std::unique_ptr<Resource> resource = std::make_unique<Resource>();
  resource->id = id;
  const char* remote = element->Attribute("remote");
  // Just these two spellings make a resource remote; "Yes" or "true" leaves it local.
  resource->remote = remote != nullptr && (std::strcmp(remote, "YES") == 0 || std::strcmp(remote, "yes") == 0);
  const std::string storage = attributeOr(element, "storage", std::string());
  // Without the attribute the resource keeps the storage it was constructed with.
  if (!storage.empty()) resource->storage = FileSystem::stringToStorageType(storage);
  resource->update = CronList(attributeOr(element, "update", Resource::ALWAYS));

  // Every child node is a platform element; the first for the running
  // platform gives the forward, and the nodes after it are not examined.
  for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
    const TiXmlElement* platformElement = child->ToElement();
    // A node that is not an element, such as an XML comment, yields an empty name and is refused
    // below like an unknown platform, if it stands before the running platform's element.
    const char* platformName = platformElement ? platformElement->Attribute("platform") : nullptr;
    const std::string name = platformName ? StringUtils::toLowerCase(platformName) : std::string();
    const int32_t platform = platformFromName(name);
    if (platform < 0) throw ResourceManagerException(StringUtils::format("Unknown platform: %s", name.c_str()));
    resource->forward.platform = platform;
    if (platform == runningPlatform) {
      resource->forward.to = attributeOr(platformElement, "to", std::string());
      resource->forward.when = CronList(attributeOr(platformElement, "when", Resource::ALWAYS));
      break;
    }
  }

  // The plain pointer is taken before the move empties the unique_ptr. With a repeated id the
  // table points to the later resource, while the earlier one stays owned, so a package that lists
  // it keeps a valid pointer.
  Resource* stored = resource.get();
  resources.push_back(std::move(resource));
  table[stored->id] = stored;
  return stored;
}

void ResourceManagerMP::readTranslations(const TiXmlDocument& document) {
  const TiXmlElement* section = getSection(getRoot(document), "i18n");
  defaultLocale = attributeOr(section, "default_locale", std::string());
  currentLocale = defaultLocale;
  for (const TiXmlElement* element = section->FirstChildElement(); element; element = element->NextSiblingElement()) {
    // Creates the section, which addKeyToSection requires. When a locale tag occurs twice, the
    // second occurrence discards the texts of the first.
    translations[element->ValueStr()].clear();
    // Each locale starts its own chain, so two locales may refer to the same resource without this
    // being taken for a cycle.
    std::set<std::string> chain;
    readSection(element, chain);
  }
}

// An element either lists its keys or names a resource to read instead. In the second case the
// root tag of the loaded document, not the tag of the referring element, selects the section: a
// reference inside "es" to a document whose root is "en" fills "en".
void ResourceManagerMP::readSection(const TiXmlElement* element, std::set<std::string>& chain) {
  const char* referenced = element->Attribute("resource");
  if (!referenced) {
    for (const TiXmlElement* keyElement = element->FirstChildElement(); keyElement;
         keyElement = keyElement->NextSiblingElement()) {
      const TiXmlNode* content = keyElement->FirstChild();
      // An empty element adds no entry, so translate moves on to the next locale instead of
      // returning an empty text.
      if (!content) continue;
      addKeyToSection(element->ValueStr(), keyElement->ValueStr(), content->ValueStr());
    }
    return;
  }
  // A referenced resource that fails to read adds what it added so far.
  try {
    const std::string key = normalizeResourceId(referenced);
    // If a refers to b and b back to a, the keys a and b are inserted, and the second a is
    // refused, which ends the recursion.
    if (!chain.insert(key).second) {
      VREK_LOG_WARNING("The i18n resource '%s' refers back to itself; its reference is ignored.", referenced);
      return;
    }
    // The null delegate keeps this from starting a download while the configuration is being read.
    // A file that is not there gives no data and adds no texts. Its name is translated with the
    // sections read so far, so the order of the locales can matter.
    const SPData data = loadResource(referenced, nullptr);
    if (!data) return;
    TiXmlDocument document;
    parseDocument(document, data->toString());
    const TiXmlElement* first = document.FirstChildElement();
    if (first) readSection(first, chain);
  } catch (const ResourceManagerException& e) {
    VREK_LOG_DEBUG("The i18n resource '%s' was not read whole: %s", referenced, e.what());
  }
}

// A key given again replaces the earlier text.
void ResourceManagerMP::addKeyToSection(const std::string& section, const std::string& key, const std::string& text) {
  const auto found = translations.find(section);
  if (found == translations.end()) {
    throw ResourceManagerException(StringUtils::format("i18n::addKeyToSection = no section named %s", section.c_str()));
  }
  found->second[key] = text;
}

// ---------------------------------------------------------------------------
// Lookup

bool ResourceManagerMP::isForwarded(const Resource* resource, time_t now) {
  return resource->forward.when.matches(&now);
}

// All hops are judged against the one time passed in, so a schedule that changes during the walk
// cannot split it. On a null result key still holds the id that was missing, which callers put in
// their messages. Preloaded data is not considered here.
Resource* ResourceManagerMP::resolve(const std::string& id, time_t now, std::string& key) const {
  key = normalize(id);
  std::set<std::string> passed;
  for (;;) {
    const auto found = table.find(key);
    if (found == table.end()) return nullptr;
    Resource* resource = found->second;
    if (!isForwarded(resource, now)) return resource;
    // With a forwarded to b and b to a, the third step meets a again and throws; without the set
    // the loop would not end.
    if (!passed.insert(key).second) {
      throw ResourceManagerException(
          StringUtils::format("ResourceManagerImpl::forward = forward cycle through resource [%s]", key.c_str()));
    }
    key = normalize(resource->forward.to);
  }
}

bool ResourceManagerMP::hasFile(FileSystem::StorageType storage, const std::string& path) const {
  const io::SPFileSystem fileSystem = getFileSystem();
  // The availability test comes first and short-circuits, so an unavailable storage is not asked
  // about the file.
  return fileSystem->isStorageAvailable(storage) && fileSystem->isFile(storage, path);
}

bool ResourceManagerMP::findResourceFile(const Resource* resource, const std::string& fileName,
                                         FileSystem::StorageType& storage, std::string& path) const {
  const struct {
    FileSystem::StorageType storage;
    std::string path;
  } candidates[] = {
      {resource->storage, fileName},
      {FileSystem::APP_STORAGE, fileName},
      {FileSystem::APP_STORAGE, AbstractFileSystem::getFileName(fileName)},
  };
  for (const auto& candidate : candidates) {
    if (hasFile(candidate.storage, candidate.path)) {
      storage = candidate.storage;
      path = candidate.path;
      return true;
    }
  }
  return false;
}

// Looks at the resource's own storage alone, so a bundled copy does not count as downloaded.
// Forwards are not followed.
bool ResourceManagerMP::isFileDownloaded(const Resource* resource) {
  return !resource->remote || hasFile(resource->storage, translate(resource->id));
}

// Expects the path as the caller wrote it, not the normalized key. Returns null data when no
// storage has the file.
SPData ResourceManagerMP::loadFromPath(const std::string& path) const {
  const io::SPFileSystem fileSystem = getFileSystem();
  for (FileSystem::StorageType storage : PATH_SEARCH_ORDER) {
    if (hasFile(storage, path)) return fileSystem->loadFile(storage, path);
  }
  const std::string fileName = AbstractFileSystem::getFileName(path);
  if (!hasFile(FileSystem::APP_STORAGE, fileName)) return SPData();
  return fileSystem->loadFile(FileSystem::APP_STORAGE, fileName);
}

// Gives the entry under the id itself without following its forward, unlike the lookups built on
// resolve.
Resource* ResourceManagerMP::getResource(const std::string& id) {
  const auto found = table.find(normalizeResourceId(id));
  return found == table.end() ? nullptr : found->second;
}

// Needs a section for the default locale, otherwise addKeyToSection throws. A second resource with
// the same id takes over the table entry and the file name, while the earlier object lives on
// until the tables are cleared.
void ResourceManagerMP::addResource(const std::string& id, const std::string& fileName, FileSystem::StorageType storage,
                                    bool remote) {
  std::unique_ptr<Resource> resource = std::make_unique<Resource>();
  resource->id = normalizeResourceId(id);
  resource->storage = storage;
  resource->remote = remote;
  Resource* stored = resource.get();
  resources.push_back(std::move(resource));
  table[stored->id] = stored;
  addKeyToSection(defaultLocale, stored->id, fileName);
  VREK_LOG_DEBUG("New resource added to the memory map: %s", stored->id.c_str());
}

// Takes a key already normalized and returns 1 or 0. Just the table entry goes: the resource
// object and its translated file name remain, so pointers held by packages or callers stay valid.
uint32_t ResourceManagerMP::removeResource(const std::string& key) { return static_cast<uint32_t>(table.erase(key)); }

// Walks the forwards itself rather than through resolve, because each hop must also check the
// preloaded data, and because an unknown id is used as a path and needs its original spelling. For
// "pages/1.xml" the table is searched for "pages_1__xml", but the file for "pages/1.xml".
SPData ResourceManagerMP::loadResource(const std::string& id, ResourceManagerDelegate* delegate) {
  const time_t now = time(nullptr);
  std::map<std::string, SPData>& preloaded = getPreloadedData();
  std::set<std::string> passed;
  std::string currentId = id;
  Resource* resource = nullptr;
  std::string key;
  for (;;) {
    VREK_LOG_DEBUG("Loading resource: %s", currentId.c_str());
    key = normalize(currentId);
    const auto preloadedData = preloaded.find(key);
    // Preloaded data wins over a configured resource and its forward, and the delegate is not
    // called.
    if (preloadedData != preloaded.end()) return preloadedData->second;
    const auto found = table.find(key);
    if (found == table.end()) return loadFromPath(currentId);
    resource = found->second;
    if (!isForwarded(resource, now)) break;
    if (!passed.insert(key).second) {
      throw ResourceManagerException(
          StringUtils::format("ResourceManagerImpl::forward = forward cycle through resource [%s]", key.c_str()));
    }
    currentId = resource->forward.to;
  }

  VREK_LOG_DEBUG("Loading resource: '%s'", key.c_str());
  const std::string fileName = translate(key);
  VREK_LOG_INFO("Resource '%s' file name '%s'", key.c_str(), fileName.c_str());

  // Runs before the file search, so a file the downloader writes during this call is already found
  // below. With a downloader that works later, the caller gets the present copy, or null data, and
  // learns the outcome through the delegate.
  if (delegate && resource->remote) handToDownloader(resource, key, fileName, delegate, now);

  FileSystem::StorageType storage = FileSystem::APP_STORAGE;
  std::string path;
  if (!findResourceFile(resource, fileName, storage, path)) return SPData();
  return getFileSystem()->loadFile(storage, path);
}

// Decides between update and download by whether the file is in the resource's own storage; a
// bundled copy does not count. The requested resource goes to the downloader ahead of the rest of
// its package.
void ResourceManagerMP::handToDownloader(Resource* resource, const std::string& key, const std::string& fileName,
                                         ResourceManagerDelegate* delegate, time_t now) {
  VREK_LOG_DEBUG("Is remote");
  const std::vector<Resource*> noMembers;
  // The empty list lets the loops below do nothing for a resource without a package.
  const std::vector<Resource*>& members = resource->package ? resource->package->getResources() : noMembers;
  if (hasFile(resource->storage, fileName)) {
    VREK_LOG_DEBUG("Already downloaded -> Check for Update");
    // The schedule of the requested resource decides for the whole package; the members' own
    // schedules are not consulted.
    if (!resource->update.matches(&now)) {
      VREK_LOG_DEBUG("Should not update");
      delegate->resourceUpToDate(key);
      return;
    }
    VREK_LOG_DEBUG("Should update");
    if (downloader) downloader->update(resource, delegate);
    if (resource->package) VREK_LOG_DEBUG("Package found");
    for (Resource* member : members) {
      if (member != resource && downloader) downloader->update(member, delegate);
    }
    return;
  }
  VREK_LOG_DEBUG("Not Downloaded -> Download");
  if (downloader) downloader->download(resource, delegate);
  if (resource->package) VREK_LOG_DEBUG("Package found");
  for (Resource* member : members) {
    // Members that are local or already present are left out, so a partly downloaded package is
    // completed rather than fetched again.
    if (member != resource && downloader && !isFileDownloaded(member)) downloader->download(member, delegate);
  }
}

// Gives the name for the key reached after forwards, without checking that such a file exists; an
// unknown id gives an empty string.
std::string ResourceManagerMP::getResourceFileName(const std::string& id) {
  std::string key;
  if (!resolve(id, time(nullptr), key)) return std::string();
  return translate(key);
}

// An empty result covers both an unknown id and a known resource whose file is in none of the
// places searched.
std::string ResourceManagerMP::getResourcePath(const std::string& id) {
  std::string key;
  const Resource* resource = resolve(id, time(nullptr), key);
  if (!resource) return std::string();
  FileSystem::StorageType storage = FileSystem::APP_STORAGE;
  std::string path;
  if (!findResourceFile(resource, translate(key), storage, path)) return std::string();
  return getFileSystem()->getAbsolutePath(storage, path);
}

// Reports the storage configured for the resource, which can differ from where getResourcePath
// finds the file, since that may fall back to APP_STORAGE.
FileSystem::StorageType ResourceManagerMP::getResourceStorageType(const std::string& id) {
  std::string key;
  const Resource* resource = resolve(id, time(nullptr), key);
  if (!resource) throw ResourceManagerException(StringUtils::format("Resource %s not found", key.c_str()));
  return resource->storage;
}

// A local resource counts as downloaded without a look at the disk. For a remote one, the
// resource's own storage must hold the file.
bool ResourceManagerMP::isDownloaded(const std::string& id) {
  std::string key;
  const Resource* resource = resolve(id, time(nullptr), key);
  if (!resource) {
    throw ResourceManagerException(
        StringUtils::format("ResourceManagerImpl::isDownloaded = inexistent resource [%s]", key.c_str()));
  }
  return !resource->remote || hasFile(resource->storage, translate(key));
}

bool ResourceManagerMP::isRemote(const std::string& id) {
  std::string key;
  const Resource* resource = resolve(id, time(nullptr), key);
  if (!resource) {
    throw ResourceManagerException(
        StringUtils::format("ResourceManagerImpl::isRemote = inexistent resource [%s]", key.c_str()));
  }
  return resource->remote;
}

bool ResourceManagerMP::isResourceAvailable(const std::string& id) {
  std::string key;
  // An id that leads to no configured resource is unavailable even if a file of that name exists;
  // for the others the downloader decides.
  if (!resolve(id, time(nullptr), key)) return false;
  return downloader && downloader->isResourceAvailable(key);
}

// Tries the current locale, the default locale, the section named "default", and finally returns
// the key itself. A resource without an i18n entry therefore has its key as file name: "logo" is
// looked for as the file "logo". The key is used as given, without normalizing.
std::string ResourceManagerMP::translate(const std::string& key) {
  const std::string* const locales[] = {&currentLocale, &defaultLocale};
  for (const std::string* locale : locales) {
    const auto section = translations.find(*locale);
    if (section == translations.end()) continue;
    const auto text = section->second.find(key);
    if (text != section->second.end()) return text->second;
  }
  const auto section = translations.find(DEFAULT_SECTION);
  if (section != translations.end()) {
    const auto text = section->second.find(key);
    if (text != section->second.end()) return text->second;
  }
  return key;
}

std::string ResourceManagerMP::resourceByIndex(int index) {
  // The sign is tested first, since a negative index cast to unsigned would become a large number.
  if (index < 0 || static_cast<uint32_t>(index) >= getResourceCount()) {
    throw ResourceManagerException(
        StringUtils::format("ResourceManagerImpl::resourceByIndex = out of bounds index [%d]", index));
  }
  // Indexes follow the sorted order of the keys, so adding or removing a resource shifts those
  // after it. Each call walks the map from its start.
  return std::next(table.begin(), index)->first;
}

void ResourceManagerMP::startDownloader(ResourceManagerDelegate* delegate) {
  if (downloader) downloader->start(delegate);
}

// Collects the remote resources under their own keys, ignoring forwards and update schedules. The
// map is passed on even when empty, and the delegate hears nothing if there is no downloader.
void ResourceManagerMP::checkForUpdates(ResourceManagerDelegate* delegate) {
  ResourceMap remote;
  for (const auto& entry : table) {
    if (entry.second->remote) remote[entry.first] = entry.second;
  }
  if (downloader) downloader->checkForUpdates(remote, delegate);
}

}  // namespace util
}  // namespace tarvo

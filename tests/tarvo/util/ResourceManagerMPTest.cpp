/*
 * Exercises the resource manager end to end against real files in the fixture's storages. A test
 * writes a ciphered ResourcesConfig.cf or leaves it out, calls init, then checks what loading,
 * translating, forwarding and downloading return or throw. Two recorders make calls visible as
 * strings: the delegate notes what it is told, and the downloader, created by the manager from a
 * class name in the configuration, notes what it is asked. Tests may init the same manager several
 * times, so table rows have to clear files and log entries that an earlier row left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageApplication.h"
#include "tarvo/Class.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/ResourceManagerDownloaderMP.h"
#include "tarvo/util/ResourceManagerMP.h"

namespace tarvo {
namespace util {
namespace {

using io::FileSystem;

// What a delegate heard, one entry per call.
class RecordingDelegate : public ResourceManagerDelegate {
 public:
  // std::to_string turns the bool into 1 or 0, so a downloader that did not start is recorded as
  // "started:0".
  void downloaderStarted(bool started) override { calls.push_back("started:" + std::to_string(started)); }
  void updatesFound(const std::vector<std::string>& ids) override {
    // Only the number of ids is kept; an empty list gives "updatesFound:0".
    calls.push_back("updatesFound:" + std::to_string(ids.size()));
  }
  void updateCheckFinished() override { calls.push_back("updateCheckFinished"); }
  void resourceUpToDate(const std::string& key) override { calls.push_back("upToDate:" + key); }
  void resourceDownloaded(const std::string& id, bool downloaded) override {
    calls.push_back("downloaded:" + id + ":" + std::to_string(downloaded));
  }
  std::vector<std::string> calls;
};

// A downloader that a configuration names by class; it records what it is
// asked.
class RecordingDownloader : public ResourceManagerDownloaderMP {
 public:
  // The static class object is what ties the class to a name: a configuration holds only that
  // name, and the manager has to create the downloader from it.
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  void init(const std::string& configuration, const SPResourceManager& manager) override {
    this->configuration = configuration;
    // The base init must still run: getResourceManager is inherited, and a test expects it to
    // return this manager afterwards.
    ResourceManagerDownloaderMP::init(configuration, manager);
  }
  // The delegate is left unanswered on purpose of the recording: whatever a delegate hears in a
  // test with this downloader came from the manager itself.
  void download(Resource* resource, ResourceManagerDelegate*) override { calls.push_back("download:" + resource->id); }
  void update(Resource* resource, ResourceManagerDelegate*) override { calls.push_back("update:" + resource->id); }
  std::string configuration;
  std::vector<std::string> calls;
};

// Runs during static initialisation, before a test body can name the class in a configuration.
SPClass RecordingDownloader::classObject =
    InstantiableClassT<RecordingDownloader>::getInstance("tarvo::testing::RecordingDownloader");

// Due never: the year 1970 is past.
const char* const NEVER = "{* * * * * 1970}";

// A configuration with the given sections inside "resource_manager".
std::string configuration(const std::string& resources, const std::string& i18n,
                          const std::string& downloader = "<downloader/>") {
  // The default locale is fixed to "en", so tests put their fallback translations into an <en>
  // section. A test that needs another default locale or a missing section writes its XML by hand.
  return "<?xml version=\"1.0\"?><resource_manager>" + downloader + "<resources>" + resources +
         "</resources><i18n default_locale=\"en\">" + i18n + "</i18n></resource_manager>";
}

class ResourceManagerTest : public testing::StorageTest {
 protected:
  // The manager ends before the base class tears down the storage and log it works with. A test
  // may already have called end itself, so a second end has to be harmless.
  void TearDown() override {
    manager->end();
    testing::StorageTest::TearDown();
  }

  // Ciphers the XML first because the manager deciphers the file before parsing it; plain text
  // would fail at that earlier step and never reach the XML checks.
  void writeConfiguration(FileSystem::StorageType type, const std::string& xml) {
    writeFile(type, "ResourcesConfig.cf", Cipher::cipher(Data::New(xml), "")->toString());
  }

  // init with xml as the app storage's configuration.
  void start(const std::string& xml) {
    writeConfiguration(FileSystem::APP_STORAGE, xml);
    manager->init(application);
  }

  // Gives missing data a printable value, so tables can expect "(null)" and a failed comparison
  // shows text instead of dereferencing a null pointer.
  static std::string text(const SPData& data) { return data ? data->toString() : "(null)"; }

  // googletest builds a new fixture for each test, so each test starts with a manager that has not
  // been initialised. The pointer is const, but the manager behind it can be initialised again.
  const SPResourceManagerMP manager = std::make_shared<ResourceManagerMP>();
};

// With no ResourcesConfig.cf in any storage, init still succeeds and leaves one built-in entry and
// the locale "default".
TEST_F(ResourceManagerTest, WithoutConfigurationOnlyTheFrameworkConfigurationIsKnown) {
  manager->init(application);

  EXPECT_EQ(manager->getResourceCount(), 1u);
  EXPECT_EQ(manager->resourceByIndex(0), "applicationFrameworkConfiguration");
  EXPECT_EQ(manager->getResourceFileName("applicationFrameworkConfiguration"),
            "VREKApplicationFrameworkConfiguration.cf");
  EXPECT_EQ(manager->getResourceStorageType("applicationFrameworkConfiguration"), FileSystem::APP_STORAGE);
  EXPECT_EQ(manager->getLocale(), "default");
  // True although the file is not there yet: the entry is not remote, so there is nothing to
  // download. The missing file shows only in loadResource and getResourcePath below.
  EXPECT_TRUE(manager->isDownloaded("applicationFrameworkConfiguration"));
  EXPECT_FALSE(manager->isRemote("applicationFrameworkConfiguration"));
  EXPECT_TRUE(std::dynamic_pointer_cast<ResourceManagerDownloaderMP>(manager->getDownloader()));
  EXPECT_EQ(manager->loadResource("applicationFrameworkConfiguration", nullptr), nullptr);
  EXPECT_EQ(manager->getResourcePath("applicationFrameworkConfiguration"), "");

  // Written after init and found without another one, so the manager looks at the storage when
  // asked. The bytes come back as they are; loadResource does not decipher them.
  writeFile(FileSystem::APP_STORAGE, "VREKApplicationFrameworkConfiguration.cf", "ciphered bytes");
  EXPECT_EQ(text(manager->loadResource("applicationFrameworkConfiguration", nullptr)), "ciphered bytes");
  EXPECT_EQ(manager->getResourcePath("applicationFrameworkConfiguration"),
            fileSystem->getStoragePath(FileSystem::APP_STORAGE) + "/VREKApplicationFrameworkConfiguration.cf");
  // A slash becomes one underscore and a dot becomes two, so "a/b.c.d" gives "a_b__c__d".
  EXPECT_EQ(manager->normalizeResourceId("a/b.c.d"), "a_b__c__d");
}

// An id that is not configured is taken as a relative path. The rows fix the order external,
// internal, temporary, app by pairing neighbours, and after that the last path element alone is
// tried in the app storage.
TEST_F(ResourceManagerTest, UnknownIdsAreSearchedAsPathsInStorageOrder) {
  manager->init(application);
  const struct {
    const char* label;
    std::vector<std::pair<FileSystem::StorageType, std::string>> files;
    std::string expected;
  } rows[] = {
      {"nothing anywhere", {}, "(null)"},
      {"documents are never searched", {{FileSystem::DOCUMENTS_STORAGE, "www/index.html"}}, "(null)"},
      {"app storage", {{FileSystem::APP_STORAGE, "www/index.html"}}, "APP_STORAGE"},
      {"temporary before app",
       {{FileSystem::APP_STORAGE, "www/index.html"}, {FileSystem::TEMPORARY_STORAGE, "www/index.html"}},
       "TEMPORARY_STORAGE"},
      {"internal before temporary",
       {{FileSystem::TEMPORARY_STORAGE, "www/index.html"}, {FileSystem::INTERNAL_STORAGE, "www/index.html"}},
       "INTERNAL_STORAGE"},
      {"external first",
       {{FileSystem::INTERNAL_STORAGE, "www/index.html"}, {FileSystem::EXTERNAL_STORAGE, "www/index.html"}},
       "EXTERNAL_STORAGE"},
      {"last path element in app storage", {{FileSystem::APP_STORAGE, "index.html"}}, "APP_STORAGE"},
      {"a folder is no file", {{FileSystem::EXTERNAL_STORAGE, "www/index.html/inner"}}, "(null)"},
  };
  // Indexed by StorageType, so the order must match the enum values. Each file holds the name of
  // its storage, which lets the loaded text tell which storage answered.
  const char* const names[] = {"APP_STORAGE", "INTERNAL_STORAGE", "EXTERNAL_STORAGE", "TEMPORARY_STORAGE",
                               "DOCUMENTS_STORAGE"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows share one file system, so both candidate paths are removed from each storage first.
    // Otherwise the external file of "external first" would also answer the next row, which
    // expects the app storage.
    for (int type = FileSystem::APP_STORAGE; type <= FileSystem::DOCUMENTS_STORAGE; ++type) {
      io::AbstractFileSystem::deletePath(fileSystem->getStoragePath(static_cast<FileSystem::StorageType>(type)) +
                                         "/www");
      io::AbstractFileSystem::deletePath(fileSystem->getStoragePath(static_cast<FileSystem::StorageType>(type)) +
                                         "/index.html");
    }
    for (const auto& file : row.files) writeFile(file.first, file.second, names[file.first]);
    EXPECT_EQ(text(manager->loadResource("www/index.html", nullptr)), row.expected);
  }
}

TEST_F(ResourceManagerTest, IdsCannotLeaveTheStorageRoots) {
  // The file really exists one level above the root, so the exception below comes from the path
  // being refused and not from a file that is missing.
  writeFile(FileSystem::APP_STORAGE, "../outside.txt", "outside");
  manager->init(application);
  EXPECT_THROW(manager->loadResource("../outside.txt", nullptr), IllegalArgumentException);

  // Nor can file names that a configuration gives.
  start(configuration("<r id=\"escape\" storage=\"INTERNAL_STORAGE\"/>", "<en><escape>../outside.txt</escape></en>"));
  // Here the id is an ordinary configured one and only its translated file name climbs out of the
  // root, so the check has to apply after translation too.
  EXPECT_THROW(manager->loadResource("escape", nullptr), IllegalArgumentException);
}

// The two configurations are not merged: a count of one with "fromInternal" present means the app
// copy was left unread or unused.
TEST_F(ResourceManagerTest, TheInternalConfigurationWinsOverTheAppOne) {
  writeConfiguration(FileSystem::APP_STORAGE, configuration("<r id=\"fromApp\"/>", ""));
  writeConfiguration(FileSystem::INTERNAL_STORAGE, configuration("<r id=\"fromInternal\"/>", ""));
  manager->init(application);
  EXPECT_EQ(manager->getResourceCount(), 1u);
  EXPECT_NE(manager->getResource("fromInternal"), nullptr);
  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_DEBUG, "Loading ciphered resources configuration file from INTERNAL_STORAGE"));
}

// The internal copy is the application's own, written at run time: when it
// is damaged, start-up must not fail for ever. It is set aside and the
// bundle's copy (or, without one, the local manager) takes over.
TEST_F(ResourceManagerTest, ADamagedInternalConfigurationIsSetAside) {
  // The rows fail at three successive stages: deciphering, parsing the XML, and finding the
  // sections. Each of them must lead to the same recovery.
  const struct {
    const char* label;
    std::string bytes;
    bool withAppCopy;
  } rows[] = {
      {"not ciphered, with an app copy", "not ciphered at all", true},
      {"not XML, without an app copy", Cipher::cipher(Data::New("<resource_manager><resources>"), "")->toString(),
       false},
      {"no sections", Cipher::cipher(Data::New("<resource_manager/>"), "")->toString(), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The previous row left its renamed copy here, and the check below expects exactly one entry
    // in this storage.
    for (const std::string& name : rootEntries(FileSystem::INTERNAL_STORAGE)) {
      fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, name);
    }
    if (row.withAppCopy) {
      writeConfiguration(FileSystem::APP_STORAGE, configuration("<r id=\"fromApp\"/>", ""));
    } else {
      io::AbstractFileSystem::deletePath(fileSystem->getStoragePath(FileSystem::APP_STORAGE) + "/ResourcesConfig.cf");
    }
    writeFile(FileSystem::INTERNAL_STORAGE, "ResourcesConfig.cf", row.bytes);
    // The warning of the previous row would otherwise satisfy the log check of this one.
    log->clear();

    ASSERT_NO_THROW(manager->init(application));

    EXPECT_EQ(manager->getResource("fromApp") != nullptr, row.withAppCopy);
    // One resource either way: "fromApp" when the app copy takes over, the built-in framework
    // entry when there is no copy.
    EXPECT_EQ(manager->getResourceCount(), 1u);
    EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING,
                         "The resource configuration 'ResourcesConfig.cf' of INTERNAL_STORAGE is damaged ("));
    const std::vector<std::string> entries = rootEntries(FileSystem::INTERNAL_STORAGE);
    // An assertion that stops the test, because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // name is left open.
    EXPECT_EQ(entries[0].rfind("ResourcesConfig.cf.corrupt-", 0), 0u) << entries[0];
    // The damaged file is renamed, not rewritten or deleted: its bytes are still there to be
    // examined.
    EXPECT_EQ(readFile(FileSystem::INTERNAL_STORAGE, entries[0]), row.bytes);
  }
}

// Errors of the bundle's configuration stop start-up, and say which file.
TEST_F(ResourceManagerTest, ConfigurationErrorsNameTheirFile) {
  // The full path is expected in both messages, not just the file name, since several storages may
  // hold a file of this name.
  const std::string path = fileSystem->getStoragePath(FileSystem::APP_STORAGE) + "/ResourcesConfig.cf";
  writeFile(FileSystem::APP_STORAGE, "ResourcesConfig.cf", "not ciphered at all");
  try {
    manager->init(application);
    ADD_FAILURE() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Could not read the resource configuration '" + path + "'. "),
              std::string::npos)
        << e.what();
  }
  // Deciphers and parses well but has the wrong root, so the error is a ResourceManagerException
  // from the section lookup, with the file added in brackets at the end.
  writeConfiguration(FileSystem::APP_STORAGE, "<other/>");
  try {
    manager->init(application);
    ADD_FAILURE() << "no exception";
  } catch (const ResourceManagerException& e) {
    EXPECT_EQ(std::string(e.what()), "ResourceManagerImpl::getResourceManager = unable to find resource_manager "
                                     "section (in the file '" + path + "')");
  }
}

// Without a page the bundle storage does not exist; nothing is looked up
// there and nothing fails for it.
TEST_F(ResourceManagerTest, AStorageWithoutARootIsNotSearched) {
  writeConfiguration(FileSystem::APP_STORAGE, configuration("<r id=\"fromApp\"/>", ""));
  // The order matters: the configuration is written while the storage still has a root. Once the
  // root is gone init cannot find that file, so "fromApp" stays unknown.
  fileSystem->setStoragePath(FileSystem::APP_STORAGE, "");
  manager->init(application);
  EXPECT_EQ(manager->getResource("fromApp"), nullptr);
  EXPECT_EQ(manager->loadResource("applicationFrameworkConfiguration", nullptr), nullptr);
  EXPECT_EQ(manager->loadResource("www/index.html", nullptr), nullptr);
}

TEST_F(ResourceManagerTest, ConfiguredResourcesAreTranslatedAndLoadedFromTheirStorage) {
  start(
      configuration("<r id=\"logo\" storage=\"DOCUMENTS_STORAGE\" remote=\"yes\"/>"
                    "<r id=\"intro\" remote=\"Yes\"/><r id=\"outro\" remote=\"true\"/><r id=\"zeta\" remote=\"YES\"/>",
                    "<en><logo>img/logo.png</logo><intro>intro-en.txt</intro><empty/></en>"
                    "<fr><intro>intro-fr.txt</intro></fr>"
                    "<default><outro>outro.txt</outro></default>"));

  EXPECT_EQ(manager->getResourceCount(), 4u);
  // Indexes do not follow the order in the configuration: "logo" is written first, yet "intro" has
  // index 0. Valid indexes here are 0 to 3, so 4 and -1 throw.
  EXPECT_EQ(manager->resourceByIndex(0), "intro");
  EXPECT_THROW(manager->resourceByIndex(4), ResourceManagerException);
  EXPECT_THROW(manager->resourceByIndex(-1), ResourceManagerException);
  EXPECT_TRUE(manager->isRemote("logo"));
  EXPECT_TRUE(manager->isRemote("zeta"));
  EXPECT_FALSE(manager->isRemote("intro"));  // only "yes" and "YES" count
  EXPECT_FALSE(manager->isRemote("outro"));
  EXPECT_EQ(manager->getResourceStorageType("logo"), FileSystem::DOCUMENTS_STORAGE);
  // A resource without a storage attribute belongs to the app storage.
  EXPECT_EQ(manager->getResourceStorageType("intro"), FileSystem::APP_STORAGE);

  // The locale set here is asked first. "logo" is missing in "fr" and comes from the default
  // locale "en", "outro" exists only in the section "default", and a key found nowhere translates
  // to itself.
  manager->setLocale("fr");
  EXPECT_EQ(manager->getLocale(), "fr");
  EXPECT_EQ(manager->translate("intro"), "intro-fr.txt");
  EXPECT_EQ(manager->translate("logo"), "img/logo.png");  // default locale
  EXPECT_EQ(manager->translate("outro"), "outro.txt");    // section "default"
  EXPECT_EQ(manager->translate("nowhere"), "nowhere");
  EXPECT_EQ(manager->translate("empty"), "empty");  // key elements without content are skipped

  // A remote file not downloaded yet falls back to the app storage.
  EXPECT_FALSE(manager->isDownloaded("logo"));
  // The fallback uses only the last element of the translated name: "img/logo.png" is looked up as
  // "logo.png". Once the documents storage has its own copy, that one wins.
  writeFile(FileSystem::APP_STORAGE, "logo.png", "bundled");
  EXPECT_EQ(text(manager->loadResource("logo", nullptr)), "bundled");
  writeFile(FileSystem::DOCUMENTS_STORAGE, "img/logo.png", "downloaded");
  EXPECT_TRUE(manager->isDownloaded("logo"));
  EXPECT_EQ(text(manager->loadResource("logo", nullptr)), "downloaded");
  EXPECT_EQ(manager->getResourcePath("logo"),
            fileSystem->getStoragePath(FileSystem::DOCUMENTS_STORAGE) + "/img/logo.png");

  // Unknown ids are treated differently by method: the storage type and the download state throw,
  // while availability answers false and the file name is empty.
  EXPECT_THROW(manager->getResourceStorageType("nowhere"), ResourceManagerException);
  EXPECT_THROW(manager->isDownloaded("nowhere"), ResourceManagerException);
  EXPECT_FALSE(manager->isResourceAvailable("nowhere"));
  EXPECT_TRUE(manager->isResourceAvailable("logo"));
  EXPECT_EQ(manager->getResourceFileName("nowhere"), "");
}

TEST_F(ResourceManagerTest, RemoteResourcesAreHandedToTheDownloaderWithTheirPackage) {
  // The classname element has one child per platform. These tests run as "linux", so the unknown
  // class under "ios" is not touched.
  const std::string downloader =
      "<downloader><classname><ios>no::Such</ios><linux>tarvo::testing::RecordingDownloader</linux></classname>"
      "<config><server url=\"https://example.invalid/\"/></config></downloader>";
  start(
      configuration("<package>"
                    "<r id=\"a\" remote=\"yes\" storage=\"INTERNAL_STORAGE\"/>"
                    "<r id=\"b\" remote=\"yes\" storage=\"INTERNAL_STORAGE\"/>"
                    "<r id=\"c\" remote=\"yes\" storage=\"INTERNAL_STORAGE\" update=\"" +
                        std::string(NEVER) +
                        "\"/>"
                        "</package>",
                    "<en/>", downloader));
  const auto recording = std::dynamic_pointer_cast<RecordingDownloader>(manager->getDownloader());
  ASSERT_TRUE(recording);
  // The downloader receives the <config> element written out again from the parsed XML, hence the
  // indentation, the space before the closing slash and the final newline that the source text
  // does not have.
  EXPECT_EQ(recording->configuration, "<config>\n    <server url=\"https://example.invalid/\" />\n</config>\n");
  EXPECT_EQ(recording->getResourceManager(), manager);
  RecordingDelegate delegate;

  // Nothing downloaded: a and the other members that are not downloaded.
  writeFile(FileSystem::INTERNAL_STORAGE, "c", "c");
  EXPECT_EQ(manager->loadResource("a", &delegate), nullptr);
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"download:a", "download:b"}));

  // a present and always due: a and every other member are updated.
  recording->calls.clear();
  // The schedule of the loaded resource decides for the whole package: "a" is due, so "c" is
  // updated despite its own schedule, and so is "b", which has no file yet.
  writeFile(FileSystem::INTERNAL_STORAGE, "a", "a");
  EXPECT_EQ(text(manager->loadResource("a", &delegate)), "a");
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"update:a", "update:b", "update:c"}));

  // c present and never due: up to date.
  recording->calls.clear();
  EXPECT_EQ(text(manager->loadResource("c", &delegate)), "c");
  EXPECT_TRUE(recording->calls.empty());
  // The delegate's list was not cleared in between, so this also shows that the manager told it
  // nothing during the two earlier loads.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"upToDate:c"}));

  // Without a delegate nothing is handed over.
  recording->calls.clear();
  // "b" is still missing and would be downloaded if a delegate were given.
  manager->loadResource("b", nullptr);
  EXPECT_TRUE(recording->calls.empty());
}

TEST_F(ResourceManagerTest, TheLocalDownloaderAnswersAtOnce) {
  start(configuration("<r id=\"remote\" remote=\"yes\" storage=\"INTERNAL_STORAGE\"/><r id=\"local\"/>", "<en/>"));
  ASSERT_TRUE(std::dynamic_pointer_cast<ResourceManagerDownloaderMP>(manager->getDownloader()));
  RecordingDelegate delegate;

  // A null delegate is accepted and leaves no trace: the list below has a single "started:0", from
  // the next call.
  manager->startDownloader(nullptr);
  manager->startDownloader(&delegate);
  manager->checkForUpdates(&delegate);
  writeFile(FileSystem::APP_STORAGE, "remote", "fallback");
  EXPECT_EQ(text(manager->loadResource("remote", &delegate)), "fallback");
  manager->loadResource("local", &delegate);

  // The local downloader fetches nothing. It reports that it did not start, finds no updates, and
  // answers "remote" with downloaded = false while the fallback file is returned. "local" is not
  // remote, so it adds no entry.
  EXPECT_EQ(delegate.calls,
            (std::vector<std::string>{"started:0", "updatesFound:0", "updateCheckFinished", "downloaded:remote:0"}));
}

TEST_F(ResourceManagerTest, DownloaderClassesThatCannotBeCreatedFallBackToTheLocalOne) {
  // An error is logged only when a class was named for this platform and could not be used. Having
  // no class for the platform is a normal case, and platform names match in upper case too.
  const struct {
    const char* label;
    std::string classname;
    bool errorLogged;
  } rows[] = {
      {"unknown class", "<linux>no::SuchDownloader</linux>", true},
      {"not a downloader", "<linux>tarvo::Object</linux>", true},
      {"no class for this platform", "<ios>tarvo::testing::RecordingDownloader</ios>", false},
      {"named by upper-case platform", "<LINUX>tarvo::util::ResourceManagerDownloaderMP</LINUX>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Without this, the error of an earlier row would be found again in the rows that expect none.
    log->clear();
    start(configuration("", "<en/>", "<downloader><classname>" + row.classname + "</classname></downloader>"));
    const SPResourceManagerDownloader downloader = manager->getDownloader();
    EXPECT_TRUE(std::dynamic_pointer_cast<ResourceManagerDownloaderMP>(downloader));
    // The recorder derives from the local downloader, so the cast above would succeed for it as
    // well; this line tells the two apart.
    EXPECT_FALSE(std::dynamic_pointer_cast<RecordingDownloader>(downloader));
    EXPECT_EQ(log->has(VREK_LOG_LEVEL_ERROR, "Could not create the downloader class"), row.errorLogged);
  }
}

TEST_F(ResourceManagerTest, ForwardsAreFollowedWhileDueAndCyclesFail) {
  start(configuration(
      // always forwarded to a local resource; the delegate never hears of it
      "<r id=\"old\" remote=\"yes\" storage=\"INTERNAL_STORAGE\"><p platform=\"LINUX\" to=\"new\"/></r>"
      "<r id=\"new\"/>"
      // only the first element of the running platform counts
      "<r id=\"first\"><p platform=\"ios\" to=\"ping\"/><p platform=\"linux\" to=\"new\" when=\"" +
          std::string(NEVER) +
          "\"/><p platform=\"linux\" to=\"ping\"/></r>"
          "<r id=\"ping\"><p platform=\"linux\" to=\"pong\"/></r>"
          "<r id=\"pong\"><p platform=\"linux\" to=\"ping\"/></r>"
          "<r id=\"toPath\"><p platform=\"linux\" to=\"www/page.html\"/></r>",
      "<en><new>new.txt</new><first>first.txt</first></en>"));
  writeFile(FileSystem::APP_STORAGE, "new.txt", "new");
  writeFile(FileSystem::APP_STORAGE, "first.txt", "first");
  writeFile(FileSystem::APP_STORAGE, "www/page.html", "page");
  RecordingDelegate delegate;

  // "old" is remote and has no file, yet the delegate stays silent: the forward is followed first
  // and the rest of the load concerns "new".
  EXPECT_EQ(text(manager->loadResource("old", &delegate)), "new");
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(manager->getResourceFileName("old"), "new.txt");
  // Queries follow the forward as well: "old" is marked remote, but the answer is that of "new".
  // getResource does not follow it and returns the entry of "old" with its forward.
  EXPECT_FALSE(manager->isRemote("old"));
  EXPECT_EQ(manager->getResource("old")->forward.platform, 3);

  // The "ios" element is skipped and the first "linux" one is not due, so the resource itself is
  // loaded. Had the second "linux" element been considered, the cycle at "ping" would have thrown.
  EXPECT_EQ(text(manager->loadResource("first", nullptr)), "first");
  // A forward may lead to an id that is not configured, which is then searched as a path.
  EXPECT_EQ(text(manager->loadResource("toPath", nullptr)), "page");

  // "ping" leads to "pong" and back. The cycle must end in an exception rather than an endless
  // loop, in each method that follows forwards.
  EXPECT_THROW(manager->loadResource("ping", nullptr), ResourceManagerException);
  EXPECT_THROW(manager->getResourceFileName("pong"), ResourceManagerException);
  EXPECT_THROW(manager->isDownloaded("ping"), ResourceManagerException);
}

TEST_F(ResourceManagerTest, ConfigurationErrorsFailInit) {
  // Each row breaks one rule of the format. Storage names are case-sensitive, so
  // "documents_storage" is refused, and an XML comment inside a resource is read as a platform
  // entry without a name.
  const struct {
    const char* label;
    std::string xml;
    std::string message;  // empty: the exception is not a ResourceManagerException
  } rows[] = {
      {"not XML", "<resource_manager><resources>", "ResourceManagerImpl::load = unable to load file [TinyXML says: "},
      {"no root", "<other/>", "ResourceManagerImpl::getResourceManager = unable to find resource_manager section"},
      {"no resources", "<resource_manager><i18n/></resource_manager>",
       "ResourceManagerImpl::getSection = unable to find section [resources]"},
      {"no i18n", "<resource_manager><resources/></resource_manager>",
       "ResourceManagerImpl::getSection = unable to find section [i18n]"},
      {"resource without id", configuration("<r storage=\"APP_STORAGE\"/>", ""),
       "ResourceManagerImpl::getAttribute = Attribute [id] not found"},
      {"unknown platform", configuration("<r id=\"x\"><p platform=\"amiga\"/></r>", ""), "Unknown platform: amiga"},
      {"comment in a resource", configuration("<r id=\"x\"><!-- note --></r>", ""), "Unknown platform: "},
      {"unknown storage", configuration("<r id=\"x\" storage=\"documents_storage\"/>", ""), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The broken XML is ciphered properly, so the failure comes from its content. The file that
    // cannot be deciphered is tested separately after the loop.
    writeConfiguration(FileSystem::APP_STORAGE, row.xml);
    try {
      manager->init(application);
      ADD_FAILURE() << "init succeeded";
    } catch (const ResourceManagerException& e) {
      // Only the beginning is compared, since parser text or the file name may follow. An empty
      // message would match anything here, so the next line rejects rows that expected the other
      // exception type.
      EXPECT_EQ(std::string(e.what()).substr(0, row.message.size()), row.message);
      EXPECT_FALSE(row.message.empty()) << e.what();
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(row.message.empty()) << e.what();
    }
  }
  writeFile(FileSystem::APP_STORAGE, "ResourcesConfig.cf", "not ciphered at all");
  EXPECT_THROW(manager->init(application), IllegalArgumentException);
}

TEST_F(ResourceManagerTest, AddedAndRemovedResourcesUseKeys) {
  start(configuration("", "<en/>"));
  // The id is stored under its normalised key "a_b". Lookups accept either form, but
  // removeResource wants the key itself: "a/b" removes nothing, "a_b" removes one.
  manager->addResource("a/b", "pages/b.html", FileSystem::TEMPORARY_STORAGE, true);
  EXPECT_EQ(manager->getResourceFileName("a/b"), "pages/b.html");
  EXPECT_EQ(manager->getResourceStorageType("a_b"), FileSystem::TEMPORARY_STORAGE);
  EXPECT_EQ(manager->removeResource("a/b"), 0u);
  EXPECT_EQ(manager->removeResource("a_b"), 1u);
  EXPECT_EQ(manager->getResource("a/b"), nullptr);

  // A default locale without a section: the resource is stored, the
  // translation is refused.
  start("<resource_manager><resources/><i18n default_locale=\"xx\"><en/></i18n></resource_manager>");
  try {
    manager->addResource("page", "page.html", FileSystem::APP_STORAGE, false);
    ADD_FAILURE() << "addResource succeeded";
  } catch (const ResourceManagerException& e) {
    EXPECT_EQ(std::string(e.what()), "i18n::addKeyToSection = no section named xx");
  }
  // The entry is stored before the translation is added, and the failure does not undo it. A
  // caller that catches the exception still has the resource.
  EXPECT_NE(manager->getResource("page"), nullptr);
}

// A section may name a resource whose file holds its keys. Three sections here cannot be filled:
// "fr" points to a file that names itself again, the file for "it" has only a "de" section, and
// "none" is not configured. None of them may make init fail or hang.
TEST_F(ResourceManagerTest, TranslationsMayComeFromAResource) {
  writeFile(FileSystem::APP_STORAGE, "strings/en.xml", "<en><title>title-en.txt</title></en>");
  writeFile(FileSystem::APP_STORAGE, "strings/loop.xml", "<fr resource=\"loop\"/>");
  writeFile(FileSystem::APP_STORAGE, "strings/missing.xml", "<de><title>t</title></de>");
  start(configuration(
      "<r id=\"enStrings\"/><r id=\"loop\"/><r id=\"missingSection\"/><r id=\"title\"/>",
      // "default" comes first: the other sections' resources are translated
      // through it while they are read
      "<default><enStrings>strings/en.xml</enStrings><loop>strings/loop.xml</loop>"
      "<missingSection>strings/missing.xml</missingSection></default>"
      "<en resource=\"enStrings\"/><fr resource=\"loop\"/><it resource=\"missingSection\"/><es resource=\"none\"/>"));

  EXPECT_EQ(manager->translate("title"), "title-en.txt");
  manager->setLocale("it");
  // "it" received no keys, so the default locale "en" answers.
  EXPECT_EQ(manager->translate("title"), "title-en.txt");
}

TEST_F(ResourceManagerTest, NothingDecipheredIsLogged) {
  start(configuration("<r id=\"x\"/>", "<en><x>x.txt</x></en>",
                      "<downloader><classname><linux>tarvo::util::ResourceManagerDownloaderMP</linux></classname>"
                      "<config><token>s3cr3t-t0ken</token></config></downloader>"));
  // Shows that the configuration was really read, so the silent log below is not just the result
  // of a failed load. Neither the downloader's token nor the root element may appear in it.
  EXPECT_EQ(manager->getResourceCount(), 1u);
  EXPECT_FALSE(log->mentions("s3cr3t-t0ken"));
  EXPECT_FALSE(log->mentions("<resource_manager>"));
}

TEST_F(ResourceManagerTest, EndFreesEverythingAndEndsTheDownloader) {
  // One resource sits in a package and one stands alone, so end has to clear both kinds.
  start(configuration("<package><r id=\"p\"/></package><r id=\"q\"/>", "<en/>"));
  // Holding the downloader keeps it alive past end, which the last checks depend on.
  const SPResourceManagerDownloader downloader = manager->getDownloader();
  manager->end();
  EXPECT_EQ(manager->getResourceCount(), 0u);
  EXPECT_EQ(manager->getDownloader(), nullptr);
  EXPECT_EQ(manager->translate("q"), "q");
  // The downloader does not keep its manager alive.
  EXPECT_EQ(downloader->getResourceManager(), manager);
  std::weak_ptr<ResourceManagerMP> weakManager = manager;
  // The fixture's member is the only owner left. The downloader still exists here, so an owning
  // pointer inside it would make the count 2; the weak pointer itself is not counted.
  EXPECT_EQ(weakManager.use_count(), 1);
}

}  // namespace
}  // namespace util
}  // namespace tarvo

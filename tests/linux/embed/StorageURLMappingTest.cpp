// Mapping URLs to a storage and a path: the roots compared by whole path
// components after normalising, folders, escapes and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/embed/StorageURLMapping.h"

namespace tarvo {
namespace mirethjs {
namespace {

using io::FileSystem;

// Pins down how a URL becomes a storage type with a path, and how a path becomes a URL that maps
// back. Each test fills a StorageRoots, passes mapURLToStorage a location and an error to fill,
// and compares what comes out. Success means true and a filled location; refusal means false, an
// error text and a location left as it was.
TEST(StorageURLMappingTest, MapsURLsToTheStorageWhoseRootHoldsThem) {
  StorageRoots roots;
  roots.bundle = "/opt/game/bundle";
  // Ends in a slash while the other two roots do not. Either spelling must give a relative path
  // such as "game/index.html", with no leading slash.
  roots.documents = "/home/player/.local/share/mirethjs/game/documents/";
  roots.temporary = "/tmp/run";
  struct Row {
    const char* label;
    const char* url;
    FileSystem::StorageType type;
    const char* path;
  };
  // Inside a root the expected path is relative to it; outside every root it is the absolute path,
  // or the whole URL for a web address. The "bundle-old" row rules out a plain text prefix test,
  // which would match the bundle root and leave "-old/index.html".
  const std::vector<Row> rows = {
      {"a folder of the bundle gets a slash", "file:///opt/game/bundle/www", FileSystem::APP_STORAGE, "www/"},
      {"the bundle itself", "file:///opt/game/bundle", FileSystem::APP_STORAGE, ""},
      {"localhost is this machine", "file://localhost/opt/game/bundle/www/index.html", FileSystem::APP_STORAGE,
       "www/index.html"},
      {"documents (its root given with a slash)",
       "file:///home/player/.local/share/mirethjs/game/documents/game/index.html", FileSystem::DOCUMENTS_STORAGE,
       "game/index.html"},
      {"temporary, query and fragment dropped", "file:///tmp/run/level.js?x=1#top", FileSystem::TEMPORARY_STORAGE,
       "level.js"},
      {"repeated slashes, dots and escapes", "file:///opt/game//bundle/./www/a%20b.html", FileSystem::APP_STORAGE,
       "www/a b.html"},
      {"a sibling whose name starts like the root", "file:///opt/game/bundle-old/index.html",
       FileSystem::EXTERNAL_STORAGE, "/opt/game/bundle-old/index.html"},
      {"a sibling of a root with a slash", "file:///tmp/runner/x.html", FileSystem::EXTERNAL_STORAGE,
       "/tmp/runner/x.html"},
      {"dot-dot climbing out of the root", "file:///opt/game/bundle/../secret/x.html", FileSystem::EXTERNAL_STORAGE,
       "/opt/game/secret/x.html"},
      {"an escaped dot-dot is decoded before normalising", "file:///opt/game/bundle/%2e%2e/x.html",
       FileSystem::EXTERNAL_STORAGE, "/opt/game/x.html"},
      {"dot-dot above the file system's root stays there", "file:///../../opt/game/bundle/i.html",
       FileSystem::APP_STORAGE, "i.html"},
      {"elsewhere on the disk", "file:///srv/games/page.html", FileSystem::EXTERNAL_STORAGE, "/srv/games/page.html"},
      {"a web address whole", "https://example.com/game/?level=2", FileSystem::EXTERNAL_STORAGE,
       "https://example.com/game/?level=2"},
      {"the scheme in capitals", "FILE:///opt/game/bundle/www/", FileSystem::APP_STORAGE, "www/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    StorageLocation location;
    std::string error;
    // Stops the test at a refused URL, since its location would hold nothing worth comparing.
    ASSERT_TRUE(mapURLToStorage(row.url, roots, location, error)) << error;
    EXPECT_EQ(location.storageType, row.type) << row.url;
    EXPECT_EQ(location.path, row.path) << row.url;
  }
}

TEST(StorageURLMappingTest, RefusesFileURLsOfOtherHostsBadEscapesAndRelativePaths) {
  StorageRoots roots;
  roots.bundle = "/opt/game/bundle";
  // In order: a host other than localhost, an escape that is not hexadecimal, an escape cut short,
  // an escaped null byte, and a path that does not start at the file system's root.
  const std::vector<std::string> refused = {"file://example.com/opt/game/bundle/x.html",
                                            "file:///opt/game/bundle/a%zz.html", "file:///opt/game/bundle/a%2",
                                            "file:///opt/game/bundle/a%00b.html", "file:relative/page.html"};
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    StorageLocation location;
    // A marker, so that the last check can tell a location left alone from one that was cleared.
    location.path = "unchanged";
    std::string error;
    EXPECT_FALSE(mapURLToStorage(url, roots, location, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(location.path, "unchanged");
  }
}

TEST(StorageURLMappingTest, AFileURLMadeOfAPathMapsBackToThatPath) {
  StorageRoots roots;
  // The root itself needs escaping: left raw, "% o" would read as a bad escape and "#1?" would be
  // cut off as a fragment.
  roots.bundle = "/games/50% off #1?";
  const std::string names[] = {"index.html", "caf\xC3\xA9 page.html", "a+b&c=d.html"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string url = fileURLForPath(roots.bundle + "/" + name);
    // A raw question mark or hash would end the path early when the URL is parsed again.
    EXPECT_EQ(url.find_first_of("?# "), std::string::npos) << url;
    StorageLocation location;
    std::string error;
    ASSERT_TRUE(mapURLToStorage(url, roots, location, error)) << error;
    EXPECT_EQ(location.storageType, FileSystem::APP_STORAGE);
    EXPECT_EQ(location.path, name);
  }
}

TEST(StorageURLMappingTest, AnEmptyRootHoldsNothing) {
  // All roots stay unset. If an empty root counted as a prefix, it would claim every absolute
  // path.
  StorageRoots roots;
  StorageLocation location;
  std::string error;
  ASSERT_TRUE(mapURLToStorage("file:///index.html", roots, location, error));
  EXPECT_EQ(location.storageType, FileSystem::EXTERNAL_STORAGE);
  // No root was taken off, so the leading slash remains.
  EXPECT_EQ(location.path, "/index.html");
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo

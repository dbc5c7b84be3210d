// The folder a page's relative paths resolve against, for local and remote
// pages; no application is needed for these.
#include <gtest/gtest.h>

#include <string>

#include "tarvo/js/page/PageLocation.h"

namespace tarvo {
namespace js {
namespace {

using io::FileSystem;

TEST(PageLocationTest, TheBaseEndsAtTheLastSlashOfThePathNotOfTheQueryOrFragment) {
  struct Row {
    const char* label;
    FileSystem::StorageType type;
    const char* path;
    const char* baseURL;
    const char* rootURL;
    const char* resolved;
  };
  const Row rows[] = {
      {"a page", FileSystem::EXTERNAL_STORAGE, "http://h/a/index.html", "http://h/a/", "http://h",
       "http://h/a/img.png"},
      {"a folder", FileSystem::EXTERNAL_STORAGE, "https://h/game/", "https://h/game/", "https://h",
       "https://h/game/img.png"},
      {"a slash in the query", FileSystem::EXTERNAL_STORAGE, "http://h/game/?next=a/b", "http://h/game/", "http://h",
       "http://h/game/img.png"},
      {"a slash in the fragment", FileSystem::EXTERNAL_STORAGE, "http://h/game/index.html#a/b", "http://h/game/",
       "http://h", "http://h/game/img.png"},
      {"a host alone", FileSystem::EXTERNAL_STORAGE, "http://h", "http://h/", "http://h/", "http://h/img.png"},
      {"a host with a query", FileSystem::EXTERNAL_STORAGE, "http://h?x=/y", "http://h/", "http://h/",
       "http://h/img.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A fresh location per row, so no base carries over from the row before.
    PageLocation location;
    location.setBasePath(row.type, row.path);
    EXPECT_TRUE(location.isRemote());
    EXPECT_EQ(location.getBaseURL(), row.baseURL);
    EXPECT_EQ(location.getRootURL(), row.rootURL);
    EXPECT_EQ(location.resolveURL("img.png"), row.resolved);
  }
}

TEST(PageLocationTest, ALocalFolderIsItsOwnBaseAndPathsStayBeneathTheRoot) {
  PageLocation location;
  location.setBasePath(FileSystem::APP_STORAGE, "www");
  EXPECT_FALSE(location.isRemote());
  EXPECT_EQ(location.getBaseURL(), "www/");
  EXPECT_EQ(location.getRootURL(), "www");
  struct Row {
    const char* path;
    bool beneath;
    const char* resolved;
  };
  // Query and fragment are cut before ".." is worked out, so "a.png?v=../../../etc/passwd" stays
  // "www/a.png". "../www/a.png" leaves www and re-enters it, which counts as beneath;
  // "../../a.png" climbs past the root and is refused.
  const Row rows[] = {
      {"img/a.png", true, "www/img/a.png"},
      {"/img/a.png", true, "www/img/a.png"},
      {"a.png?v=2", true, "www/a.png"},
      {"a.png#frame", true, "www/a.png"},
      {"snd/a.ogg#t=1?x", true, "www/snd/a.ogg"},
      {"a.png?v=../../../etc/passwd", true, "www/a.png"},
      {"../www/a.png", true, "www/a.png"},
      {"../../a.png", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // resolveLocalPath rewrites its argument in place, hence the mutable copy; a refused path
    // comes back empty. The rows share one location, so they also rely on earlier calls leaving
    // its base unchanged.
    std::string path = row.path;
    EXPECT_EQ(location.resolveLocalPath(path), row.beneath);
    EXPECT_EQ(path, row.resolved);
  }
}

}  // namespace
}  // namespace js
}  // namespace tarvo

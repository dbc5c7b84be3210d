// What a path or an address names as a page, against a real file system
// whose application storage is a folder of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "linux/io/LinuxFileSystem.h"
#include "tarvo/js/page/PageSourceLocator.h"

namespace tarvo {
namespace js {
namespace {

using io::FileSystem;

// Builds a throwaway folder tree for each test and points APP_STORAGE at its root folder, with a
// second folder beside it that links and climbing paths can aim at.
class PageSourceLocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // TMPDIR counts only when it is absolute; unset, empty or relative values fall back to /tmp.
    // The trailing X's are required by mkdtemp().
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/page-locator-XXXXXX";
    // mkdtemp() writes the chosen name into the buffer, so pattern is copied to top only
    // afterwards. If it fails, top stays empty and TearDown() removes nothing.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    top = pattern;
    root = top + "/root";
    // The page's storage, and beside it what no page may read.
    for (const char* folder : {"/root", "/root/game", "/root/game/fonts", "/root/scripts", "/root/empty",
                               "/outside"}) {
      // mkdir() makes one level at a time, so the list names each parent before its children.
      ASSERT_EQ(mkdir((top + folder).c_str(), 0700), 0) << folder;
    }
    // b.js is written before a.js, so creation order cannot pass for the sorted order that a test
    // expects.
    for (const char* file : {"/root/page.html", "/root/page.htm", "/root/main.js", "/root/notes.txt", "/root/game/index.html",
                             "/root/game/other.html", "/root/game/webview.html", "/root/scripts/b.js",
                             "/root/scripts/a.js", "/root/scripts/c.js.cdf", "/root/scripts/readme.txt",
                             "/outside/secret.html"}) {
      std::ofstream(top + file) << "x";
    }
    // Both links lie inside the root and point outside it, so their paths contain no .. and only
    // resolving the link shows where they lead.
    ASSERT_EQ(symlink((top + "/outside/secret.html").c_str(), (root + "/link-out.html").c_str()), 0);
    ASSERT_EQ(symlink((top + "/outside").c_str(), (root + "/folder-out").c_str()), 0);
    files = std::make_shared<io::LinuxFileSystem>();
    files->setStoragePath(FileSystem::APP_STORAGE, root);
  }

  void TearDown() override {
    if (!top.empty()) {
      ASSERT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
    }
  }

  PageSource locate(const std::string& path) { return PageSourceLocator(files).locate(FileSystem::APP_STORAGE, path); }

  std::string top;
  std::string root;
  std::shared_ptr<io::LinuxFileSystem> files;
};

// Kinds are compared by these names so that a failed expectation prints words instead of enum
// numbers; NOTHING falls to the default.
const char* kindName(PageSource::Kind kind) {
  switch (kind) {
    case PageSource::HTML_PAGE:
      return "page";
    case PageSource::SCRIPT_FILE:
      return "script";
    case PageSource::FOLDER_SCRIPTS:
      return "folder scripts";
    default:
      return "nothing";
  }
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  // The comma goes before each later item: a.js and b.js give a.js,b.js, and an empty list gives
  // an empty string.
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

TEST_F(PageSourceLocatorTest, LocalPathsNameAPageAScriptOrAFoldersScriptsBeneathTheRoot) {
  struct Row {
    const char* label;
    const char* path;
    PageSource::Kind kind;
    // The page, or the scripts joined with ",".
    const char* what;
    const char* basePath;
    // The start of the problem; "" for none.
    const char* problem;
  };
  // A problem does not reset the rest of the result: a page that climbs or links out keeps its
  // kind, page and base path, and base paths keep their .. parts as given. The scripts folder
  // holds b.js, a.js, c.js.cdf and readme.txt and yields a.js,b.js,c.js: sorted, the .cdf ending
  // dropped, the text file left out.
  const Row rows[] = {
      {"an HTML file inside the root", "page.html", PageSource::HTML_PAGE, "page.html", "", ""},
      {"a nested HTML file", "game/other.html", PageSource::HTML_PAGE, "other.html", "game", ""},
      {"a script file", "main.js", PageSource::SCRIPT_FILE, "main.js", "", ""},
      // Reading it tells that it is missing.
      {"a missing page", "missing.html", PageSource::HTML_PAGE, "missing.html", "", ""},
      {"an .htm page", "page.htm", PageSource::HTML_PAGE, "page.htm", "", ""},
      {"a file neither page nor script", "notes.txt", PageSource::NOTHING, "", "",
       "Could not find anything to be executed. '/"},
      {"a folder with a start page", "game", PageSource::HTML_PAGE, "index.html", "game", ""},
      {"a folder of scripts, in byte order, twins by their plain name", "scripts", PageSource::FOLDER_SCRIPTS,
       "a.js,b.js,c.js", "scripts", ""},
      {"an empty folder", "empty", PageSource::NOTHING, "", "empty",
       "Could not find anything to be executed. The folder '/"},
      {"a page above the root", "../outside/secret.html", PageSource::HTML_PAGE, "secret.html", "../outside",
       "The given '../outside/secret.html' path climbs above its storage root."},
      {"a page climbing out through a folder", "game/../../outside/secret.html", PageSource::HTML_PAGE,
       "secret.html", "game/../../outside", "The given 'game/../../outside/secret.html' path climbs above"},
      {"a link to a page outside", "link-out.html", PageSource::HTML_PAGE, "link-out.html", "",
       "The given 'link-out.html' path leads outside its storage root through a symbolic link."},
      {"a link to a folder outside", "folder-out", PageSource::NOTHING, "", "",
       "The given 'folder-out' path leads outside its storage root through a symbolic link."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const PageSource source = locate(row.path);
    EXPECT_EQ(kindName(source.kind), std::string(kindName(row.kind)));
    EXPECT_EQ(source.kind == PageSource::HTML_PAGE ? source.page : joined(source.scripts), row.what);
    EXPECT_EQ(source.basePath, row.basePath);
    EXPECT_FALSE(source.remote);
    EXPECT_EQ(source.url, row.path);
    // Only the start of a problem is compared, because messages such as the one for notes.txt go
    // on with a path that the table cannot know in advance.
    if (row.problem[0] == '\0') {
      EXPECT_EQ(source.problem, "");
    } else {
      EXPECT_EQ(source.problem.rfind(row.problem, 0), 0u) << source.problem;
      // It speaks of what the user gave: no archive, no code of ours.
      EXPECT_EQ(source.problem.find("ZIP"), std::string::npos) << source.problem;
      EXPECT_EQ(source.problem.find("::"), std::string::npos) << source.problem;
    }
  }
}

TEST_F(PageSourceLocatorTest, AFolderNotesItsWebViewPageAndItsFontFolders) {
  const PageSource game = locate("game");
  EXPECT_TRUE(game.folder);
  // webViewPage is relative to the storage root, unlike page, which is relative to basePath:
  // game/webview.html here, but index.html for the same folder.
  EXPECT_EQ(game.webViewPage, "game/webview.html");
  EXPECT_EQ(game.fontFolders, (std::vector<std::string>{"game", "game/fonts"}));
  const PageSource page = locate("page.html");
  EXPECT_FALSE(page.folder);
  EXPECT_EQ(page.webViewPage, "");
  // SetUp() makes no fonts folder directly in the root, yet it is listed: the list names where
  // fonts may lie, not what exists.
  EXPECT_EQ(page.fontFolders, (std::vector<std::string>{"", "fonts"}));
}

TEST_F(PageSourceLocatorTest, AddressesAreRemoteAndTheirFolderEndsBeforeTheQueryOrFragment) {
  struct Row {
    const char* label;
    const char* address;
    PageSource::Kind kind;
    // The page or the script, which is also the base path.
    const char* what;
    const char* query;
  };
  const Row rows[] = {
      {"a page", "http://h/a/index.html", PageSource::HTML_PAGE, "http://h/a/index.html", ""},
      {"a folder gets its slash", "https://h/game", PageSource::HTML_PAGE, "https://h/game/", ""},
      {"before the query", "http://h/game?level=2", PageSource::HTML_PAGE, "http://h/game/?level=2", "?level=2"},
      {"before the fragment", "http://h/game#top", PageSource::HTML_PAGE, "http://h/game/#top", ""},
      {"before both", "http://h/game?a=1#top", PageSource::HTML_PAGE, "http://h/game/?a=1#top", "?a=1#top"},
      {"a folder with a slash keeps one", "http://h/game/?next=a/b", PageSource::HTML_PAGE,
       "http://h/game/?next=a/b", "?next=a/b"},
      {"a script with a query", "http://h/a/main.js?v=3", PageSource::SCRIPT_FILE, "http://h/a/main.js?v=3", "?v=3"},
      {"a script with a fragment", "http://h/a/main.js#x", PageSource::SCRIPT_FILE, "http://h/a/main.js#x", ""},
      {"a dot in the query is no extension", "http://h/game?file=a.js", PageSource::HTML_PAGE,
       "http://h/game/?file=a.js", "?file=a.js"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const PageSource source = locate(row.address);
    EXPECT_TRUE(source.remote);
    EXPECT_EQ(kindName(source.kind), std::string(kindName(row.kind)));
    EXPECT_EQ(source.kind == PageSource::HTML_PAGE ? source.page : joined(source.scripts), row.what);
    // For an address the base path is the whole address with its query and fragment, not its
    // folder as for a local path.
    EXPECT_EQ(source.basePath, row.what);
    EXPECT_EQ(source.url, row.address);
    EXPECT_EQ(source.query, row.query);
    EXPECT_EQ(source.problem, "");
    EXPECT_TRUE(source.fontFolders.empty());
  }
}

TEST_F(PageSourceLocatorTest, WithoutAFileSystemAPathIsAFileNamedByItsExtension) {
  // With a null file system there is no way to ask whether www/index.html is a folder, so the
  // extension decides and the path is split at its last slash.
  const PageSource page = PageSourceLocator(io::SPFileSystem()).locate(FileSystem::APP_STORAGE, "www/index.html");
  EXPECT_EQ(page.kind, PageSource::HTML_PAGE);
  EXPECT_EQ(page.page, "index.html");
  EXPECT_EQ(page.basePath, "www");
  EXPECT_TRUE(page.fontFolders.empty());
}

}  // namespace
}  // namespace js
}  // namespace tarvo

// Finds what a path or an address handed to the runtime names as a page.
//
// A local path is read beneath the root of its storage: a folder runs its
// start page (mirethjs.html, index.html or index.htm, or their ".cdf"
// twins, first in byte order of the names) or, without one, every script
// of the folder in byte order; a file runs as an HTML page (".html") or a
// script (".js"), chosen by its extension; anything else runs nothing. A
// folder's webview.html is noted for the paired web-view runtime. An
// address (http, https, ftp or file) is remote: a ".js" address is a
// script, any other a page; an address whose last path element has no
// extension names a folder and gets a "/" before its query or fragment.
//
// The locator only looks: it lists folders and asks the file system what a
// path is, and reads no file. A relative local path that the file system
// refuses (one that climbs above the root with "..", or leads out of it
// through a symbolic link) is located with the file system's reason as its
// problem, and the page is not read. A missing page is located by its
// name: reading it tells. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace js {

struct PageSource {
  enum Kind {
    // Nothing to run; problem says why.
    NOTHING,
    // An HTML page: page.
    HTML_PAGE,
    // One script file: scripts[0].
    SCRIPT_FILE,
    // The scripts of a folder without a start page, in byte order.
    FOLDER_SCRIPTS,
  };
  Kind kind = NOTHING;
  io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
  // The page's location: the path as given, without the pseudo host.
  std::string url;
  // From the first "?" of url to its end; "" when none.
  std::string query;
  // What the page's relative paths resolve against: a folder, the folder
  // that holds a file, or the (completed) address.
  std::string basePath;
  bool remote = false;
  bool folder = false;
  // The page to read, relative to basePath (a remote page's whole address).
  std::string page;
  // A folder's web-view page, relative to the storage's root; "" when none.
  std::string webViewPage;
  // The scripts to run, relative to basePath, ".cdf" suffixes removed.
  std::vector<std::string> scripts;
  // Where the page's own TrueType fonts may lie (none for a remote page).
  std::vector<std::string> fontFolders;
  // Why nothing can be read or run; "" when the source looks readable.
  std::string problem;
};

class PageSourceLocator {
 public:
  // files may be null (no application): every local path is then a file
  // named by its extension.
  explicit PageSourceLocator(const io::SPFileSystem& files) : files(files) {}

  PageSource locate(io::FileSystem::StorageType storageType, const std::string& path) const;

 private:
  void locateRemote(PageSource& source) const;
  void locateLocal(PageSource& source, const std::string& path) const;
  void locateInFolder(PageSource& source, const std::string& folder) const;
  // The folder's scripts in byte order; false, with the problem set, when
  // the folder cannot be listed.
  bool listScripts(PageSource& source, const std::string& folder) const;
  // The text for a source that names nothing to run; shown is the path as
  // the user knows it.
  static std::string nothingToRun(const PageSource& source, const std::string& shown);
  // The absolute path of a local path, else the path as given.
  std::string shownPath(io::FileSystem::StorageType storageType, const std::string& path) const;

  io::SPFileSystem files;
};

}  // namespace js
}  // namespace tarvo

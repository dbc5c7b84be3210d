// The page a run plays, as the command line names it: a local folder (its
// start page or scripts), a local file, or an http or https address; where
// the run's bundle storage is; and the id the game's storages are kept
// under. Both ways of playing a page ("run" and "run --webview") find their
// page here.
#pragma once

#include <string>

struct PageTarget {
  // An http or https address: there is no bundle storage, and every
  // resource the page names is fetched.
  bool remote = false;
  // A local folder, which loads as a whole.
  bool folder = false;
  // The address of a remote page; else the page's absolute path (a
  // folder's without trailing slashes).
  std::string path;
  // A local page's folder, which becomes the bundle storage; empty for a
  // remote page.
  std::string bundlePath;
  // What the runtime loads from the bundle storage: empty for a folder
  // (the storage's root), the file's name for a file, the address for a
  // remote page.
  std::string pageInBundle;
  // The id given (--app-id), else one of the page's own, stable from run
  // to run: the folder's, or the address's.
  std::string appId;
};

// Finds the page named by page; givenAppId is the id the command line gave
// (empty: derived from the page). False, after "mirethjs: cannot find or
// read '<page>'" on standard error, when a local page cannot be read.
bool findPageTarget(const std::string& page, const std::string& givenAppId, PageTarget& target);

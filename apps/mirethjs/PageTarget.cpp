/*
 * Turns the page argument into a PageTarget: a local path is checked before it is split into
 * bundle folder and page name, and the app id comes last because it is derived from the path
 * without its trailing slashes.
 */
#include "PageTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "CommandLine.h"
#include "linux/io/LinuxFileSystem.h"

bool findPageTarget(const std::string& page, const std::string& givenAppId, PageTarget& target) {
  target = PageTarget();
  target.remote = commandline::isRemotePage(page);
  target.path = target.remote ? page : commandline::absolutePath(page);
  struct stat entry = {};
  if (!target.remote && (stat(target.path.c_str(), &entry) != 0 || access(target.path.c_str(), R_OK) != 0)) {
    fprintf(stderr, "mirethjs: cannot find or read '%s'\n", page.c_str());
    return false;
  }
  std::string& path = target.path;
  target.folder = !target.remote && S_ISDIR(entry.st_mode);
  while (target.folder && path.size() > 1 && path.back() == '/') path.pop_back();
  if (target.remote) {
    target.pageInBundle = path;
  } else if (target.folder) {
    target.bundlePath = path;
  } else {
    // A file splits at its last slash: "/games/a/index.html" gives the bundle folder "/games/a"
    // and the page "index.html", so files beside the page are in the bundle too.
    const size_t slash = path.find_last_of('/');
    target.bundlePath = path.substr(0, slash);
    target.pageInBundle = path.substr(slash + 1);
  }
  // Each game keeps its storages apart from every other game's.
  target.appId = givenAppId;
  if (target.appId.empty()) {
    target.appId = target.remote ? tarvo::io::LinuxFileSystem::appIdForAddress(path)
                                 : tarvo::io::LinuxFileSystem::appIdForFolder(target.bundlePath);
  }
  return true;
}

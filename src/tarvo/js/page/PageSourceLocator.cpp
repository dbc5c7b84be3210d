#include "tarvo/js/page/PageSourceLocator.h"

#include <algorithm>
#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/page/PageLocation.h"

namespace tarvo {
namespace js {

using io::FileSystem;

namespace {

// What a page folder may hold: its pages and its scripts (a ".cdf" suffix
// marks a ciphered twin), matched against whole entry names.
const char* const PAGE_PATTERN = ".+\\.html?(\\.cdf)?";
const char* const SCRIPT_PATTERN = ".+\\.js(\\.cdf)?$";

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text after the last "." of the last path element, lower-cased.
std::string lowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return lowerCase(path.substr(dot + 1));
}

// A name without its ".cdf" suffix (a ciphered twin is asked for by the
// plain name; the loader finds the twin).
std::string withoutCipherSuffix(const std::string& name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cdf") == 0) return name.substr(0, name.size() - 4);
  return name;
}

// The folder that holds path; "" for a path of the storage's root.
std::string parentFolder(const std::string& path) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

std::string joinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool isStartPage(const std::string& lowerName) {
  return lowerName == "mirethjs.html" || lowerName == "index.html" || lowerName == "index.htm";
}

}  // namespace

PageSource PageSourceLocator::locate(FileSystem::StorageType storageType, const std::string& originalPath) const {
  PageSource source;
  source.storageType = storageType;
  std::string path = originalPath;
  PageLocation::stripPseudoHost(path);
  source.url = path;
  const size_t query = path.find('?');
  source.query = query == std::string::npos ? std::string() : path.substr(query);
  if (PageLocation::isValidURL(path)) {
    locateRemote(source);
  } else {
    locateLocal(source, path);
  }
  if (source.kind == PageSource::NOTHING && source.problem.empty()) {
    source.problem = nothingToRun(source, shownPath(storageType, originalPath));
  }
  return source;
}

void PageSourceLocator::locateRemote(PageSource& source) const {
  source.remote = true;
  std::string address = source.url;
  // The path ends where the query or the fragment starts.
  const size_t pathEnd = address.find_first_of("?#");
  const std::string path = address.substr(0, pathEnd);
  const size_t lastDot = path.find_last_of('.');
  const size_t lastSlash = path.find_last_of('/');
  const bool extensionless = lastDot == std::string::npos || (lastSlash != std::string::npos && lastDot < lastSlash);
  if (extensionless && lastSlash != path.size() - 1) {
    // An extension-less address names a folder.
    address.insert(pathEnd == std::string::npos ? address.size() : pathEnd, "/");
  }
  source.basePath = address;
  if (lowerExtension(path) == "js") {
    source.kind = PageSource::SCRIPT_FILE;
    source.scripts.push_back(address);
  } else {
    source.kind = PageSource::HTML_PAGE;
    source.page = address;
  }
}

void PageSourceLocator::locateLocal(PageSource& source, const std::string& path) const {
  if (files) {
    try {
      source.folder = files->isDirectory(source.storageType, path);
    } catch (const std::exception& e) {
      VREK_LOG_WARNING_TAG("JS", "'%s' cannot be looked at: %s", path.c_str(), e.what());
      // A relative path refused beneath a storage that exists is one the
      // loader refuses too: the page is not read. Without a root, a
      // configured resource may still stand for it, and an absolute path
      // is read relative to the root.
      const bool relative = path.empty() || path[0] != '/';
      if (relative && files->isStorageAvailable(source.storageType)) source.problem = Exception::reasonOf(e.what());
    }
  }
  // A folder is its own base; a file's base is the folder that holds it.
  source.basePath = source.folder ? path : parentFolder(path);
  if (files) source.fontFolders = {source.basePath, joinFolder(source.basePath, "fonts")};
  if (source.folder) {
    locateInFolder(source, path);
    return;
  }
  const std::string extension = lowerExtension(path);
  if (extension == "html" || extension == "htm") {
    source.kind = PageSource::HTML_PAGE;
    source.page = io::AbstractFileSystem::getFileName(path);
  } else if (extension == "js") {
    source.kind = PageSource::SCRIPT_FILE;
    source.scripts.push_back(io::AbstractFileSystem::getFileName(path));
  }
}

void PageSourceLocator::locateInFolder(PageSource& source, const std::string& folder) const {
  std::vector<std::string> entries;
  try {
    entries = files->listContentsOfDirectory(source.storageType, folder, PAGE_PATTERN, true, false, false);
  } catch (const std::exception& e) {
    source.problem = std::string("The folder cannot be listed: ") + e.what();
  }
  std::string webViewPage;
  for (const std::string& entry : entries) {
    if (!source.page.empty() && !webViewPage.empty()) break;
    const std::string name = withoutCipherSuffix(entry);
    const std::string lower = lowerCase(name);
    if (source.page.empty() && isStartPage(lower)) source.page = name;
    if (webViewPage.empty() && lower == "webview.html") webViewPage = name;
  }
  if (!webViewPage.empty()) source.webViewPage = joinFolder(folder, webViewPage);
  if (!source.page.empty()) {
    source.kind = PageSource::HTML_PAGE;
    return;
  }
  // A folder with a web-view page only runs nothing here: the paired
  // runtime shows it.
  if (!source.webViewPage.empty()) return;
  if (listScripts(source, folder) && !source.scripts.empty()) source.kind = PageSource::FOLDER_SCRIPTS;
}

bool PageSourceLocator::listScripts(PageSource& source, const std::string& folder) const {
  std::vector<std::string> scripts;
  try {
    scripts = files->listContentsOfDirectory(source.storageType, folder, SCRIPT_PATTERN, true, false, false);
  } catch (const std::exception& e) {
    source.problem = std::string("The folder cannot be listed: ") + e.what();
    return false;
  }
  // Listed after all: a failure to list the pages no longer stands.
  if (!scripts.empty()) source.problem.clear();
  std::sort(scripts.begin(), scripts.end());
  for (const std::string& script : scripts) source.scripts.push_back(withoutCipherSuffix(script));
  return true;
}

std::string PageSourceLocator::shownPath(FileSystem::StorageType storageType, const std::string& path) const {
  if (files == nullptr || PageLocation::isValidURL(path)) return path;
  try {
    return files->getAbsolutePath(storageType, path);
  } catch (const std::exception&) {
    return path;
  }
}

std::string PageSourceLocator::nothingToRun(const PageSource& source, const std::string& shown) {
  std::string text = "Could not find anything to be executed. ";
  if (source.remote) {
    text += "The address '" + shown + "' names neither an HTML page, a .js script nor a folder (ending with a slash).";
  } else if (source.folder) {
    text += "The folder '" + shown +
            "' holds no start page (index.html, index.htm or mirethjs.html) and no .js script.";
  } else {
    text += "'" + shown + "' is neither an HTML page (.html, .htm) nor a script (.js).";
  }
  return text;
}

}  // namespace js
}  // namespace tarvo

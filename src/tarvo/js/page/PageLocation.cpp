#include "tarvo/js/page/PageLocation.h"

#include <cctype>
#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/net/URL.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using io::FileSystem;

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// base and path joined with one "/" between them unless one side has it.
std::string joinPaths(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (path.empty()) return base;
  if (base.back() == '/' || path.front() == '/') return base + path;
  return base + "/" + path;
}

// Cuts everything from the first "?" or "#" (the query and the fragment of
// a local address name no part of the file) and makes the first "//" one
// "/".
void cleanPath(std::string& path) {
  const size_t query = path.find_first_of("?#");
  if (query != std::string::npos) path.erase(query);
  const size_t doubled = path.find("//");
  if (doubled != std::string::npos) path.erase(doubled, 1);
}

framework::SPApplication application() { return framework::Application::getInstance(); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The absolute path of a file URL: "file://", an empty host or
// "localhost", then the path, cut at its query or fragment, escapes
// decoded and normalised lexically. False for any other form, a broken
// escape or an escaped NUL.
bool fileURLPath(const std::string& url, std::string& absolute) {
  if (url.size() < 7 || util::StringUtils::toLowerCase(url.substr(0, 7)) != "file://") return false;
  const std::string rest = url.substr(7);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string host = util::StringUtils::toLowerCase(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return false;
  const std::string escaped = rest.substr(slash, rest.find_first_of("?#", slash) - slash);
  std::string decoded;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      decoded += escaped[i];
      continue;
    }
    if (i + 2 >= escaped.size() || hexValue(escaped[i + 1]) < 0 || hexValue(escaped[i + 2]) < 0) return false;
    const char byte = static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]));
    if (byte == '\0') return false;
    decoded += byte;
    i += 2;
  }
  std::string normalised;
  if (!io::AbstractFileSystem::normaliseRelative(decoded.substr(1), normalised)) return false;
  absolute = "/" + normalised;
  return true;
}

// The path of absolute beneath root (both absolute and normalised); false
// when it is not beneath it or root is empty.
bool relativeToRoot(std::string root, const std::string& absolute, std::string& relative) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return false;
  if (absolute == root) {
    relative.clear();
    return true;
  }
  const std::string prefix = root == "/" ? root : root + "/";
  if (absolute.compare(0, prefix.size(), prefix) != 0) return false;
  relative = absolute.substr(prefix.size());
  return true;
}

io::SPFileSystem fileSystem() {
  framework::SPApplication app = application();
  if (!app || !app->getFileSystem()) throw IllegalStateException("The application has no file system");
  return app->getFileSystem();
}

// Whether text begins with a URL scheme and its colon: a letter, then
// letters, digits, "+", "-" or ".".
bool hasScheme(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

void PageLocation::stripPseudoHost(std::string& text) {
  const size_t found = text.find(PSEUDO_HOST);
  if (found != std::string::npos) text.erase(0, found + std::char_traits<char>::length(PSEUDO_HOST));
}

bool PageLocation::isValidURL(const std::string& text) { return net::isValidURL(text); }

bool PageLocation::isFileURL(const std::string& text) { return startsWith(util::StringUtils::toLowerCase(text), "file:"); }

bool PageLocation::refusesFileURL(const std::string& text) const {
  if (!isFileURL(text)) return false;
  if (remote) return true;
  FileSystem::StorageType type = storageType;
  std::string path;
  return !resolveFileURL(text, type, path);
}

bool PageLocation::resolveFileURL(const std::string& text, FileSystem::StorageType& type, std::string& path) const {
  path.clear();
  if (remote || !isFileURL(text)) return false;
  std::string absolute;
  if (!fileURLPath(text, absolute)) return false;
  // With no file system (no application yet, or one being shut down) no
  // storage can hold the file: refused, like any path outside them.
  const framework::SPApplication app = application();
  const io::SPFileSystem files = app ? app->getFileSystem() : io::SPFileSystem();
  if (!files) return false;
  std::string relative;
  // The internal storage keeps the runtime's own files: never a page's,
  // even where another storage's root holds it.
  if (relativeToRoot(files->getStoragePath(FileSystem::INTERNAL_STORAGE), absolute, relative)) return false;
  const FileSystem::StorageType readable[] = {storageType, FileSystem::TEMPORARY_STORAGE,
                                              FileSystem::DOCUMENTS_STORAGE, FileSystem::EXTERNAL_STORAGE};
  for (FileSystem::StorageType candidate : readable) {
    if (candidate == FileSystem::INTERNAL_STORAGE) continue;
    if (relativeToRoot(files->getStoragePath(candidate), absolute, relative)) {
      type = candidate;
      path = relative;
      return true;
    }
  }
  return false;
}

bool PageLocation::resolveNavigation(const std::string& text, FileSystem::StorageType& type, std::string& path) const {
  path = text;
  if (!resolvePath(type, path)) return false;
  if (!remote) return true;
  const std::string lower = util::StringUtils::toLowerCase(path);
  if (startsWith(lower, "http://") || startsWith(lower, "https://")) return true;
  path.clear();
  return false;
}

void PageLocation::setBasePath(FileSystem::StorageType type, const std::string& path) {
  storageType = type;
  if (isValidURL(path)) {
    remote = true;
    const size_t scheme = path.find("://");
    // A "/" of the query or the fragment does not end a folder.
    const size_t pathEnd = path.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    const size_t slash = pathEnd == 0 ? std::string::npos : path.find_last_of('/', pathEnd - 1);
    if (slash == std::string::npos || slash <= scheme + 3) {
      baseURL = path.substr(0, pathEnd) + "/";
      rootURL = baseURL;
    } else {
      baseURL = path.substr(0, slash + 1);
      rootURL = path.substr(0, path.find('/', scheme + 3));
    }
  } else {
    remote = false;
    baseURL = !path.empty() && path.back() == '/' ? path : path + "/";
    rootURL = !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  }
}

std::string PageLocation::getURLPath() const {
  if (!remote || url.size() < rootURL.size()) return std::string();
  return url.substr(rootURL.size());
}

bool PageLocation::resolveLocalPath(std::string& path) const {
  path = joinPaths(!path.empty() && path[0] == '/' ? rootURL : baseURL, path);
  cleanPath(path);
  std::string normalised;
  const bool beneath = io::AbstractFileSystem::normaliseRelative(path, normalised);
  path = beneath ? normalised : std::string();
  return beneath;
}

bool PageLocation::resolvePath(FileSystem::StorageType& type, std::string& path) const {
  std::string copy = path;
  stripPseudoHost(copy);
  if (isFileURL(copy)) return resolveFileURL(copy, type, path);
  if (isValidURL(copy)) {
    type = FileSystem::EXTERNAL_STORAGE;
    path = copy;
    return true;
  }
  if (remote) {
    type = FileSystem::EXTERNAL_STORAGE;
    path = resolveURL(copy);
    return true;
  }
  type = storageType;
  path = copy;
  return resolveLocalPath(path);
}

std::string PageLocation::resolveURL(const std::string& text) const {
  std::string copy = text;
  stripPseudoHost(copy);
  if (isValidURL(copy)) return copy;
  if (remote) {
    // A plain join against the page's base (or its root for "/..."); dot
    // segments are left to the server.
    if (!copy.empty() && copy[0] == '/') return rootURL + copy;
    return baseURL + copy;
  }
  if (!resolveLocalPath(copy)) return std::string();
  return joinPaths(fileSystem()->getStoragePath(storageType), copy);
}

std::string PageLocation::navigationURL(const std::string& text, FileSystem::StorageType type,
                                        const std::string& path) {
  std::string named = text;
  stripPseudoHost(named);
  if (hasScheme(named) && !isValidURL(named)) return named;
  std::string target = path;
  stripPseudoHost(target);
  if (isValidURL(target)) return target;
  try {
    return "file://" + joinPaths(fileSystem()->getStoragePath(type), target);
  } catch (const std::exception&) {
    // No file system, or a storage this platform does not have: nothing
    // places the path.
    return std::string();
  }
}

}  // namespace js
}  // namespace tarvo

// The page's location and the loaders of its resources.
//
// A local resource path is resolved against the page folder and normalised
// lexically to a path beneath its storage's root; one that would climb
// above the root is "not found" before anything is opened. The file system
// then confines what is opened (links leading out of the root included).
// A local page's file URLs are read the same way, from the storage they
// lie beneath (its own, or one where pages save files); any other file URL
// is "not found". Network URLs, and every resource of a remote page, go
// through the framework's HTTP request: synchronous loads block the main
// thread (at most 10 s), the asynchronous ones answer when their request
// ends. A remote page reads no file URL at all.
#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/AbstractJavaScriptService.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/ResourceManager.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using io::FileSystem;

const char* const WebKitContext::PSEUDO_HOST = "mirethjslocalhost";

namespace {

const char* const FILE_NOT_FOUND = "File not found";
// A synchronous remote load blocks the main thread at most this long; the
// asynchronous ones wait longer, as nothing waits for them.
const int32_t SYNCHRONOUS_TIMEOUT_MS = 10000;
const int32_t ASYNCHRONOUS_TIMEOUT_MS = 65536;
// Cache policies of the framework request: ignore cached data, or
// revalidate it with the server.
const int32_t IGNORE_CACHED_DATA = 1;
const int32_t REVALIDATE_CACHED_DATA = 4;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// base and path joined with one "/" between them unless one side has it.
std::string joinPaths(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (path.empty()) return base;
  if (base.back() == '/' || path.front() == '/') return base + path;
  return base + "/" + path;
}

// Cuts everything from the first "?" and makes the first "//" one "/".
void cleanPath(std::string& path) {
  const size_t query = path.find('?');
  if (query != std::string::npos) path.erase(query);
  const size_t doubled = path.find("//");
  if (doubled != std::string::npos) path.erase(doubled, 1);
}

framework::SPApplication application() { return framework::Application::getInstance(); }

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

util::SPScheduler scheduler() {
  framework::SPApplication app = application();
  if (!app || !app->getScheduler()) throw IllegalStateException("The application has no scheduler");
  return app->getScheduler();
}

}  // namespace

void WebKitContext::stripPseudoHost(std::string& text) {
  const size_t found = text.find(PSEUDO_HOST);
  if (found != std::string::npos) text.erase(0, found + std::char_traits<char>::length(PSEUDO_HOST));
}

bool WebKitContext::isValidURL(const std::string& text) { return net::isValidURL(text); }

bool WebKitContext::isFileURL(const std::string& text) { return startsWith(util::StringUtils::toLowerCase(text), "file:"); }

bool WebKitContext::refusesFileURL(const std::string& text) const {
  if (!isFileURL(text)) return false;
  if (remote) return true;
  FileSystem::StorageType type = storageType;
  std::string path;
  return !resolveFileURL(text, type, path);
}

bool WebKitContext::resolveFileURL(const std::string& text, FileSystem::StorageType& type, std::string& path) const {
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

bool WebKitContext::resolveNavigation(const std::string& text, FileSystem::StorageType& type, std::string& path) const {
  path = text;
  if (!resolvePath(type, path)) return false;
  if (!remote) return true;
  const std::string lower = util::StringUtils::toLowerCase(path);
  if (startsWith(lower, "http://") || startsWith(lower, "https://")) return true;
  path.clear();
  return false;
}

std::string WebKitContext::navigationURL(const std::string& text, FileSystem::StorageType type,
                                         const std::string& path) const {
  std::string named = text;
  stripPseudoHost(named);
  if (hasScheme(named) && !isValidURL(named)) return named;
  std::string target = path;
  stripPseudoHost(target);
  if (isValidURL(target)) return target;
  const framework::SPApplication app = application();
  const io::SPFileSystem files = app ? app->getFileSystem() : io::SPFileSystem();
  if (!files) return std::string();
  try {
    return "file://" + joinPaths(files->getStoragePath(type), target);
  } catch (const std::exception&) {
    // A storage this platform does not have places nothing.
    return std::string();
  }
}

bool WebKitContext::allowsNavigation(const std::string& what, const std::string& text, FileSystem::StorageType type,
                                     const std::string& path) const {
  const std::shared_ptr<AbstractJavaScriptService> service =
      std::dynamic_pointer_cast<AbstractJavaScriptService>(javaScriptService.lock());
  if (!service || !service->getNavigationPolicy()) return true;
  const std::string url = navigationURL(text, type, path);
  if (service->getNavigationPolicy()(url)) return true;
  VREK_LOG_WARNING_TAG("JS", "%s: the page may not go to '%s'; it stays", what.c_str(),
                       url.empty() ? text.c_str() : url.c_str());
  return false;
}

void WebKitContext::setBasePath(FileSystem::StorageType type, const std::string& path) {
  storageType = type;
  if (isValidURL(path)) {
    remote = true;
    const size_t scheme = path.find("://");
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash <= scheme + 3) {
      baseURL = path + "/";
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

std::string WebKitContext::getURLPath() const {
  if (!remote || url.size() < rootURL.size()) return std::string();
  return url.substr(rootURL.size());
}

bool WebKitContext::resolveLocalPath(std::string& path) const {
  path = joinPaths(!path.empty() && path[0] == '/' ? rootURL : baseURL, path);
  cleanPath(path);
  std::string normalised;
  const bool beneath = io::AbstractFileSystem::normaliseRelative(path, normalised);
  path = beneath ? normalised : std::string();
  return beneath;
}

bool WebKitContext::resolvePath(FileSystem::StorageType& type, std::string& path) const {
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

std::string WebKitContext::resolveURL(const std::string& text) const {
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

SPData WebKitContext::loadLocalResource(const std::string& stripped, bool askResourceManager, uint64_t limit) {
  FileSystem::StorageType type = storageType;
  std::string path = stripped;
  const bool found = isFileURL(stripped) ? resolveFileURL(stripped, type, path) : resolveLocalPath(path);
  if (!found) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': %s", stripped.c_str(), FILE_NOT_FOUND);
    throw IllegalStateException(FILE_NOT_FOUND);
  }
  return loadStorageFile(type, path, stripped, askResourceManager, limit);
}

SPData WebKitContext::loadStorageFile(FileSystem::StorageType type, std::string path, const std::string& name,
                                      bool askResourceManager, uint64_t limit) {
  const io::SPFileSystem files = fileSystem();
  bool ciphered = false;
  if (!decipherKey.empty() && files->exists(type, path + ".cdf")) {
    path += ".cdf";
    ciphered = true;
  }
  SPData data;
  framework::SPApplication app = application();
  // Only resources the application configured: an unknown id would be
  // looked for in the other storages first (the internal one, with the
  // runtime's own files, and those where pages save files included), so a
  // saved file could stand in for the page's own.
  if (askResourceManager && type == FileSystem::APP_STORAGE && app && app->getResourceManager() &&
      app->getResourceManager()->getResource(path) != nullptr) {
    data = app->getResourceManager()->loadResource(path, nullptr);
  }
  const auto refuseTooLarge = [&name, limit]() {
    const std::string reason = net::LoadLimits::tooLargeText(limit);
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': %s", name.c_str(), reason.c_str());
    throw IllegalStateException(reason);
  };
  // A file past the limit is refused before it is read (a ciphered twin is
  // as large as its text); one that grew past it meanwhile once read.
  if (!data && limit != net::LoadLimits::UNLIMITED && files->getFileSize(type, path) > limit) refuseTooLarge();
  if (!data) data = files->loadFile(type, path);
  if (!data) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': %s", name.c_str(), FILE_NOT_FOUND);
    throw IllegalStateException(FILE_NOT_FOUND);
  }
  if (limit != net::LoadLimits::UNLIMITED && data->getSize() > limit) {
    data.reset();
    refuseTooLarge();
  }
  if (!ciphered) return data;
  try {
    return util::Cipher::decipher(data, decipherKey);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': could not decipher it: %s", name.c_str(), e.what());
    throw std::runtime_error("Could not decipher '" + name + "': " + e.what());
  }
}

std::shared_ptr<net::XMLHttpRequest> WebKitContext::openRemoteRequest(const std::string& stripped, int32_t timeout,
                                                                      int32_t cachePolicy, bool async) const {
  const std::string target = resolveURL(stripped);
  if (refusesFileURL(target)) throw IllegalStateException("A remote page cannot read local files");
  const net::SPXMLHttpRequest request = net::XMLHttpRequest::New();
  request->setTimeout(timeout);
  request->setCachePolicy(cachePolicy);
  request->open("GET", target, async, std::string(), std::string());
  return request;
}

namespace {

// Runs a synchronous request; its error (a status other than 200 included)
// is logged and raised with its bare text.
void sendSynchronously(const net::SPXMLHttpRequest& request, const std::string& name) {
  request->send(SPData());
  const SPError error = request->getResponseError();
  if (error) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': %s", name.c_str(), error->getMessage().c_str());
    throw IllegalStateException(error->getMessage());
  }
}

}  // namespace

SPData WebKitContext::loadResource(const std::string& text) {
  std::string u = text;
  stripPseudoHost(u);
  if (isRemoteResource(u)) {
    const net::SPXMLHttpRequest request = openRemoteRequest(u, SYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, false);
    sendSynchronously(request, u);
    const SPData data = request->getResponseData(false);
    // An empty body is data of no bytes, not a missing resource.
    return data ? data : std::make_shared<Data>(0u);
  }
  return loadLocalResource(u, true);
}

std::string WebKitContext::loadResourceString(const std::string& text, bool warn, StringEncoding* encodingOut) {
  std::string u = text;
  stripPseudoHost(u);
  StringEncoding encoding = UTF8_STRING_ENCODING;
  std::string result;
  if (isRemoteResource(u)) {
    const net::SPXMLHttpRequest request = openRemoteRequest(u, SYNCHRONOUS_TIMEOUT_MS, IGNORE_CACHED_DATA, false);
    request->setMaxResponseBytes(net::LoadLimits::maxPageBytes());
    sendSynchronously(request, u);
    result = request->getResponseText(&encoding, false);
  } else {
    result = util::StringUtils::dataToString(loadLocalResource(u, false, net::LoadLimits::maxPageBytes()), &encoding);
  }
  if (encodingOut != nullptr) *encodingOut = encoding;
  if (warn) showEncodingWarning(u, encoding);
  return result;
}

// The asynchronous loads hand their failure to the callback, whose caller
// reports it in its own words: the log has it at debug level here.
void WebKitContext::loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback) {
  std::string u = text;
  stripPseudoHost(u);
  const util::SPScheduler later = scheduler();
  SPData data;
  SPError error;
  if (isRemoteResource(u)) {
    try {
      const net::SPXMLHttpRequest request =
          openRemoteRequest(u, ASYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, true);
      net::readContentsOfURLAsync(
          request,
          [u, callback](const net::SPXMLHttpRequest& ended) {
            const SPError failure = ended->getResponseError();
            SPData bytes;
            if (failure) {
              VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), failure->getMessage().c_str());
            } else {
              bytes = ended->getResponseData(false);
              if (!bytes) bytes = std::make_shared<Data>(0u);
            }
            callback(bytes, failure);
          },
          net::RequestCallback());
      return;
    } catch (const std::exception& e) {
      // Not even sent: answered on a later turn like every other failure.
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
    }
  } else {
    try {
      data = loadLocalResource(u, true);
    } catch (const std::exception& e) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
    } catch (...) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), "Unknown");
      error = Error::New("Unknown");
    }
  }
  later->scheduleFunctionCallAfterDelay([callback, data, error]() { callback(data, error); }, 0);
}

void WebKitContext::loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback,
                                            bool warn) {
  std::string u = text;
  stripPseudoHost(u);
  const util::SPScheduler later = scheduler();
  std::string result;
  StringEncoding encoding = UTF8_STRING_ENCODING;
  SPError error;
  if (isRemoteResource(u)) {
    try {
      const net::SPXMLHttpRequest request =
          openRemoteRequest(u, ASYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, true);
      request->setMaxResponseBytes(net::LoadLimits::maxPageBytes());
      net::readContentsOfURLAsync(
          request,
          [u, callback, warn](const net::SPXMLHttpRequest& ended) {
            const SPError failure = ended->getResponseError();
            StringEncoding used = UTF8_STRING_ENCODING;
            const std::string body = ended->getResponseText(&used, false);
            if (warn) showEncodingWarning(u, used);
            if (failure) VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), failure->getMessage().c_str());
            callback(body, used, failure);
          },
          net::RequestCallback());
      return;
    } catch (const std::exception& e) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
    }
  } else {
    try {
      result =
          util::StringUtils::dataToString(loadLocalResource(u, false, net::LoadLimits::maxPageBytes()), &encoding);
    } catch (const std::exception& e) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
      result.clear();
    } catch (...) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), "Unknown");
      error = Error::New("Unknown");
      result.clear();
    }
  }
  later->scheduleFunctionCallAfterDelay([callback, result, encoding, error]() { callback(result, encoding, error); },
                                        0);
}

void WebKitContext::showEncodingWarning(const std::string& name, StringEncoding encoding) {
  switch (encoding) {
    case UTF8_STRING_ENCODING:
    case UNICODE_STRING_ENCODING:
    case UTF16_BIG_ENDIAN_STRING_ENCODING:
    case UTF16_LITTLE_ENDIAN_STRING_ENCODING:
    case UTF32_BIG_ENDIAN_STRING_ENCODING:
    case UTF32_LITTLE_ENDIAN_STRING_ENCODING:
      return;
    default:
      VREK_LOG_WARNING_TAG("JS", "It's recommended to use utf8 or utf16 encoding. Loaded '%s' with '%s' encoding.",
                           name.c_str(), stringEncodingToString(encoding).c_str());
  }
}

}  // namespace js
}  // namespace tarvo

/*
 * Fetches what a page names, as bytes or as text, and either blocks until it is there or answers a
 * callback. Each public load first strips the pseudo host, then lets the page's location decide
 * between an HTTP request and a file of a storage. Local names pass through loadLocal, which
 * places them, to loadStorageFile, which reads, limits and deciphers them; remote ones share
 * openRemoteRequest. The synchronous loads raise their failures as exceptions, while the
 * asynchronous ones turn a failed load into an error for the callback.
 */
#include "tarvo/js/page/PageResourceLoader.h"

#include <exception>
#include <stdexcept>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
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

namespace {

// Raised both for a path the location refuses and for a file that is absent, so the message does
// not tell the two apart.
const char* const FILE_NOT_FOUND = "File not found";
// A synchronous remote load blocks the main thread at most this long; the
// asynchronous ones wait longer, as nothing waits for them.
const int32_t SYNCHRONOUS_TIMEOUT_MS = 10000;
const int32_t ASYNCHRONOUS_TIMEOUT_MS = 65536;
// Cache policies of the framework request: ignore cached data, or
// revalidate it with the server.
const int32_t IGNORE_CACHED_DATA = 1;
const int32_t REVALIDATE_CACHED_DATA = 4;

framework::SPApplication application() { return framework::Application::getInstance(); }

// Throws instead of answering null, so callers use the result unchecked. The application is asked
// afresh on each call and nothing is cached here.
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

// Places the name, then reads it. A plain path stays in the page's own storage and is resolved in
// place, while a file URL may switch type to another storage. With the page folder "game/",
// "img/../a.png?v=2" is joined to "game/img/../a.png?v=2", cut at the "?" and normalised to
// "game/a.png".
SPData PageResourceLoader::loadLocal(const std::string& stripped, bool askResourceManager, uint64_t limit) {
  FileSystem::StorageType type = location.getStorageType();
  std::string path = stripped;
  const bool found = PageLocation::isFileURL(stripped) ? location.resolveFileURL(stripped, type, path) : location.resolveLocalPath(path);
  if (!found) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': %s", stripped.c_str(), FILE_NOT_FOUND);
    throw IllegalStateException(FILE_NOT_FOUND);
  }
  return loadStorageFile(type, path, stripped, askResourceManager, limit);
}

// Reads one file whose storage and path are already resolved; name serves only the messages. The
// order matters: the ciphered twin is chosen first, because the resource lookup, the size checks
// and the read all use the path it leaves behind.
SPData PageResourceLoader::loadStorageFile(FileSystem::StorageType type, std::string path, const std::string& name,
                                      bool askResourceManager, uint64_t limit) {
  const io::SPFileSystem files = fileSystem();
  bool ciphered = false;
  // With a key set, an existing twin wins over the plain file: "game/a.js" is read from
  // "game/a.js.cdf" when that exists. Without a key no twin is looked for, and ciphered stays
  // false so the bytes are returned as read.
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
    // A null result here is no failure yet: the file is then read from the storage below.
    data = app->getResourceManager()->loadResource(path, nullptr);
  }
  // Always throws, so the code after a call to it runs only when the size was accepted.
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
  // Data from the resource manager skipped the check before reading, so this is where the limit
  // reaches it. Exactly limit bytes still pass. For a ciphered file the bytes are counted before
  // they are deciphered.
  if (limit != net::LoadLimits::UNLIMITED && data->getSize() > limit) {
    data.reset();
    refuseTooLarge();
  }
  if (!ciphered) return data;
  // A failure to decipher is raised again with the resource's name in it, as a std::runtime_error
  // and not the IllegalStateException of the other failures here.
  try {
    return util::Cipher::decipher(data, decipherKey);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "GET RESOURCE '%s': could not decipher it: %s", name.c_str(), e.what());
    throw std::runtime_error("Could not decipher '" + name + "': " + e.what());
  }
}

std::shared_ptr<net::XMLHttpRequest> PageResourceLoader::openRemoteRequest(const std::string& stripped, int32_t timeout,
                                                                      int32_t cachePolicy, bool async) const {
  const std::string target = location.resolveURL(stripped);
  // Checked on the resolved address, since resolveURL hands a complete file URL back unchanged
  // even for a remote page.
  if (location.refusesFileURL(target)) throw IllegalStateException("A remote page cannot read local files");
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

// Blocks the caller until the bytes are there, and throws on failure. Local names may be answered
// by the resource manager here, which the text loads do not ask.
SPData PageResourceLoader::load(const std::string& text) {
  std::string u = text;
  PageLocation::stripPseudoHost(u);
  if (location.isRemoteResource(u)) {
    const net::SPXMLHttpRequest request = openRemoteRequest(u, SYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, false);
    sendSynchronously(request, u);
    const SPData data = request->getResponseData(false);
    // An empty body is data of no bytes, not a missing resource.
    return data ? data : std::make_shared<Data>(0u);
  }
  return loadLocal(u, true);
}

// Blocks like load, but holds both the remote and the local text to maxPageBytes and fetches
// remote text past any cached copy. A failed load throws before encodingOut is written, so the
// caller's value is then untouched; encodingOut may be null.
std::string PageResourceLoader::loadString(const std::string& text, bool warn, StringEncoding* encodingOut) {
  std::string u = text;
  PageLocation::stripPseudoHost(u);
  StringEncoding encoding = UTF8_STRING_ENCODING;
  std::string result;
  if (location.isRemoteResource(u)) {
    const net::SPXMLHttpRequest request = openRemoteRequest(u, SYNCHRONOUS_TIMEOUT_MS, IGNORE_CACHED_DATA, false);
    request->setMaxResponseBytes(net::LoadLimits::maxPageBytes());
    sendSynchronously(request, u);
    result = request->getResponseText(&encoding, false);
  } else {
    result = util::StringUtils::dataToString(loadLocal(u, false, net::LoadLimits::maxPageBytes()), &encoding);
  }
  if (encodingOut != nullptr) *encodingOut = encoding;
  if (warn) showEncodingWarning(u, encoding);
  return result;
}

// The asynchronous loads hand their failure to the callback, whose caller
// reports it in its own words: the log has it at debug level here.
void PageResourceLoader::loadAsync(const std::string& text, const LoadResourceAsyncCallback& callback) {
  std::string u = text;
  PageLocation::stripPseudoHost(u);
  // Fetched before any work starts: with no scheduler this throws to the caller, and no request
  // has been sent whose failure could not be delivered.
  const util::SPScheduler later = scheduler();
  SPData data;
  SPError error;
  if (location.isRemoteResource(u)) {
    try {
      const net::SPXMLHttpRequest request =
          openRemoteRequest(u, ASYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, true);
      // The callback and the name are captured by value because this method has returned by the
      // time the request ends. The loader itself is not captured, so the completion does not
      // depend on it.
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
      // The request's completion now answers. Falling through would schedule the callback a second
      // time, with neither data nor error.
      return;
    } catch (const std::exception& e) {
      // Not even sent: answered on a later turn like every other failure.
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
    }
  } else {
    try {
      // The file is read during this call and blocks it; only the answer is put off.
      data = loadLocal(u, true);
    } catch (const std::exception& e) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), e.what());
      error = Error::New(e.what());
    } catch (...) {
      VREK_LOG_DEBUG_TAG("JS", "GET RESOURCE '%s': %s", u.c_str(), "Unknown");
      error = Error::New("Unknown");
    }
  }
  // Even a local result that is ready goes through the scheduler, so the callback does not run
  // inside loadAsync and callers may finish their own setup after the call. A failure arrives with
  // null data.
  later->scheduleFunctionCallAfterDelay([callback, data, error]() { callback(data, error); }, 0);
}

// The text counterpart of loadAsync, with the same paths and the same delayed answer, but limited
// to maxPageBytes and reporting the encoding that was used.
void PageResourceLoader::loadStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback,
                                            bool warn) {
  std::string u = text;
  PageLocation::stripPseudoHost(u);
  const util::SPScheduler later = scheduler();
  std::string result;
  StringEncoding encoding = UTF8_STRING_ENCODING;
  SPError error;
  if (location.isRemoteResource(u)) {
    try {
      const net::SPXMLHttpRequest request =
          openRemoteRequest(u, ASYNCHRONOUS_TIMEOUT_MS, REVALIDATE_CACHED_DATA, true);
      // Has to come before the request is handed over below, as that starts the transfer.
      request->setMaxResponseBytes(net::LoadLimits::maxPageBytes());
      net::readContentsOfURLAsync(
          request,
          [u, callback, warn](const net::SPXMLHttpRequest& ended) {
            const SPError failure = ended->getResponseError();
            StringEncoding used = UTF8_STRING_ENCODING;
            // The text is read even when the request failed and is passed on beside the error, so
            // a callback must test the error and not whether the text is empty.
            const std::string body = ended->getResponseText(&used, false);
            // Called from a lambda that captures no loader, so showEncodingWarning has to remain
            // static.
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
      // When loadLocal throws, encoding keeps its UTF-8 default and the callback receives that
      // with the error.
      result =
          util::StringUtils::dataToString(loadLocal(u, false, net::LoadLimits::maxPageBytes()), &encoding);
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

// Unicode encodings return silently; any other one is only logged, and the text already decoded is
// left as it is.
void PageResourceLoader::showEncodingWarning(const std::string& name, StringEncoding encoding) {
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

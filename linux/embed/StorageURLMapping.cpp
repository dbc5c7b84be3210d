/*
 * Maps a page URL to a storage and a path in it, and writes an absolute path as a file URL. For a
 * file URL, mapURLToStorage cuts off the query and the host, decodes, normalises and then tries
 * the roots. The order matters: cutting before decoding keeps an escaped "?" (%3F) as part of a
 * name, and normalising after decoding resolves dots that arrived as %2E. Nothing is kept between
 * calls.
 */
#include "linux/embed/StorageURLMapping.h"

#include <cctype>
#include <vector>

namespace tarvo {
namespace mirethjs {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percentDecode(const std::string& text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must lie inside the text: for "a%4" the size is 3 and i is 1, so 3 >= 3 refuses
    // it.
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0') return false;
    decoded += c;
    i += 2;
  }
  return true;
}

bool startsWithScheme(const std::string& url, const std::string& scheme) {
  if (url.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    // Only the URL's side is lowered, so scheme must be given in lower case. tolower is undefined
    // for negative values other than EOF, hence the cast.
    if (tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

// The rest of path below root (both normalised, root without a trailing
// "/" unless it is "/"), or false when root's components do not start it.
bool restBelow(const std::string& path, const std::string& root, std::string& rest) {
  if (root.empty()) return false;
  // The closing "/" ends the match at a component boundary. The root "/" already has it; a second
  // one would match no normalised path.
  const std::string prefix = root == "/" ? root : root + "/";
  // Covers a root whose last element has a dot: mapURLToStorage adds no "/" to "/games/app.d", so
  // the longer prefix would not fit.
  if (path == root) {
    rest.clear();
    return true;
  }
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  rest = path.substr(prefix.size());
  return true;
}

std::string rootOf(const std::string& folder) {
  std::string root = normaliseAbsolutePath(folder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string fileURLForPath(const std::string& path) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    // As unsigned, the byte 0xC3 is 195: 195 >> 4 is 12 and 195 & 15 is 3, giving "%C3". A
    // negative char would index before HEX.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += c;
    } else {
      url += '%';
      url += HEX[byte >> 4];
      url += HEX[byte & 15];
    }
  }
  return url;
}

std::string normaliseAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    begin = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  // The parts alone forget that a final "." or ".." names a folder: "/a/b/.." leaves the part "a"
  // and has to become "/a/".
  const bool folder = path.back() == '/' || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) ||
                      (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
  if (result.empty() || folder) result += "/";
  return result;
}

bool mapURLToStorage(const std::string& url, const StorageRoots& roots, StorageLocation& location,
                     std::string& error) {
  if (!startsWithScheme(url, "file:")) {
    location.storageType = io::FileSystem::EXTERNAL_STORAGE;
    location.path = url;
    return true;
  }
  std::string rest = url.substr(5);
  const size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest.erase(end);
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") {
      error = "the file URL names another host ('" + host + "')";
      return false;
    }
    rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  }
  std::string decoded;
  if (!percentDecode(rest, decoded)) {
    error = "the file URL has a malformed escape or a NUL byte";
    return false;
  }
  std::string path = normaliseAbsolutePath(decoded);
  if (path.empty()) {
    error = "the file URL's path is not absolute";
    return false;
  }
  if (path.back() != '/') {
    const std::string last = path.substr(path.find_last_of('/') + 1);
    // A dot anywhere in the last element counts as an extension: "www" becomes "www/", while
    // ".cache" stays as it is.
    if (last.find('.') == std::string::npos) path += "/";
  }
  const struct {
    const std::string& folder;
    io::FileSystem::StorageType type;
  } candidates[] = {
      {roots.bundle, io::FileSystem::APP_STORAGE},
      {roots.documents, io::FileSystem::DOCUMENTS_STORAGE},
      {roots.temporary, io::FileSystem::TEMPORARY_STORAGE},
  };
  // The first match wins even if a later root is longer: with the documents folder inside the
  // bundle, a document is reported as APP_STORAGE.
  for (const auto& candidate : candidates) {
    std::string below;
    if (restBelow(path, rootOf(candidate.folder), below)) {
      location.storageType = candidate.type;
      location.path = below;
      return true;
    }
  }
  location.storageType = io::FileSystem::EXTERNAL_STORAGE;
  location.path = path;
  return true;
}

}  // namespace mirethjs
}  // namespace tarvo

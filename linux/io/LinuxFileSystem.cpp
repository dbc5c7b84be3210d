/*
 * Works out an application's folders from its id and the environment, and keeps one root path per
 * storage type, where an empty root means unavailable. The id becomes a path component, so it is
 * checked before any folder is made; the appIdFor functions build ids that pass that check. The
 * constructor fills the roots and then clears stale temporary files, and setStoragePath does the
 * same later for a single root. The mutex guards the roots; the id and the data folder do not
 * change after construction.
 */
#include "linux/io/LinuxFileSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/net/URL.h"
#include "tarvo/util/MurmurHash.h"

namespace fs = boost::filesystem;

namespace tarvo {
namespace io {

namespace {

// Plain ASCII ranges, so the answer does not vary with the locale as isalnum's can.
bool isIdLeader(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isIdCharacter(char c) { return isIdLeader(c) || c == '.' || c == '_' || c == '-'; }

// Hands its argument back so that the constructor can check the id in its initializer list, before
// its body touches the disk.
const std::string& checkedAppId(const std::string& appId) {
  if (!LinuxFileSystem::isValidAppId(appId)) {
    std::string shown;
    // At most 80 characters are shown, and a NUL becomes '?', as it would end the message early
    // wherever that is read as a C string.
    for (char c : appId.substr(0, 80)) shown += c == '\0' ? '?' : c;
    VREK_THROW(IllegalArgumentException, "The given '" + shown + "' application id cannot name a folder.");
  }
  return appId;
}

// text with every character an id cannot hold replaced by '_', a leading
// character other than a letter or a digit dropped, cut to 40 characters;
// "game" when nothing is left.
std::string safeIdPart(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "..My Game" becomes "My_Game": both dots are dropped because nothing has been kept yet, and
    // the space is replaced.
    if (out.empty() && !isIdLeader(c)) continue;
    out += isIdCharacter(c) ? c : '_';
    // 40 characters, a '-' and 16 hash digits make 57, within MAX_APP_ID_LENGTH.
    if (out.size() == 40) break;
  }
  return out.empty() ? std::string("game") : out;
}

std::string hashText(const std::string& text) {
  // Sixteen digits and the closing NUL. The ids name folders on disk, so a change to the hash or
  // its format would part games from their saved data.
  char digits[17];
  snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(util::MurmurHash64A(text)));
  return digits;
}

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// "/a//" becomes "/a", while "/" stays, since the last character is never removed.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable's value when it is an absolute path; relative values are
// ignored, as the XDG base-directory rules ask.
std::string absoluteFromEnvironment(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || value[0] != '/') return std::string();
  return withoutTrailingSeparators(value);
}

std::string homeFolder() {
  std::string home = absoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; the fixed size serves then.
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so found has to be checked as well.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return withoutTrailingSeparators(found->pw_dir);
  }
  return std::string();
}

// Makes the user's own folder inside the shared temporary folder, or accepts
// the one there when it is a real folder of this user that no one else can
// write to. Anything else may have been planted by another user.
bool claimPrivateFolder(const std::string& folder) {
  // An existing folder is no failure yet; the checks below decide for it and for a new one alike.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const std::string reason = std::generic_category().message(errno);
    VREK_LOG_ERROR("Cannot create the temporary folder '%s': %s", folder.c_str(), reason.c_str());
    return false;
  }
  struct stat status;
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. Mode 0755
  // passes, 0775 does not.
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    VREK_LOG_ERROR("Refusing the temporary folder '%s': it is not a private folder of this user", folder.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool LinuxFileSystem::isValidAppId(const std::string& id) {
  if (id.empty() || id.size() > MAX_APP_ID_LENGTH || !isIdLeader(id[0])) return false;
  for (char c : id) {
    if (!isIdCharacter(c)) return false;
  }
  return true;
}

std::string LinuxFileSystem::appIdForFolder(const std::string& folder) {
  std::string canonical = folder;
  char resolved[PATH_MAX];
  // Links and ".." are resolved, so different paths to one folder give one id. If realpath fails,
  // the path is hashed as given.
  if (realpath(folder.c_str(), resolved) != nullptr) canonical = resolved;
  canonical = withoutTrailingSeparators(canonical);
  const std::string::size_type slash = canonical.rfind('/');
  const std::string name = slash == std::string::npos ? canonical : canonical.substr(slash + 1);
  return safeIdPart(name) + "-" + hashText("folder:" + canonical);
}

std::string LinuxFileSystem::appIdForAddress(const std::string& address) {
  net::URL url;
  url.setURL(address);
  const std::string scheme = lowerCase(url.getScheme());
  std::string port = url.getPort();
  // The default port is filled in so that an address with ":80" and the same http address without
  // it share an id.
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  std::string path = url.getPath();
  const std::string::size_type slash = path.rfind('/');
  // Keeps the path up to its last slash: "/play/index.html" gives "/play/", but "/play" gives "/".
  path = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
  const std::string host = lowerCase(url.getHost());
  return safeIdPart(host) + "-" + hashText("address:" + scheme + "://" + host + ":" + port + path);
}

std::string LinuxFileSystem::dataFolderFor(const std::string& appId) {
  std::string dataHome = absoluteFromEnvironment("XDG_DATA_HOME");
  if (dataHome.empty()) {
    const std::string home = homeFolder();
    if (!home.empty()) dataHome = home + "/.local/share";
  }
  return dataHome.empty() ? std::string() : dataHome + "/mirethjs/" + appId;
}

LinuxFileSystem::LinuxFileSystem(const std::string& appId) : appId(checkedAppId(appId)) {
  dataFolder = dataFolderFor(appId);
  if (dataFolder.empty()) {
    VREK_LOG_ERROR("No home folder: the internal, external and documents storages are unavailable");
  } else {
    roots[INTERNAL_STORAGE] = dataFolder + "/internal";
    roots[EXTERNAL_STORAGE] = dataFolder + "/external";
    roots[DOCUMENTS_STORAGE] = dataFolder + "/documents";
    boost::system::error_code error;
    // With the error code passed, a failure is reported here and not thrown.
    fs::create_directories(fs::path(dataFolder), error);
    if (error) VREK_LOG_ERROR("ERROR creating app support directory: %s", error.message().c_str());
  }

  std::string temporary = absoluteFromEnvironment("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  // A temporary folder of "/" is emptied first, or the path would begin with two slashes.
  const std::string userFolder =
      (temporary == "/" ? std::string() : temporary) + "/mirethjs-" + std::to_string(geteuid());
  if (claimPrivateFolder(userFolder)) roots[TEMPORARY_STORAGE] = userFolder + "/" + appId;
  for (StorageType type : {INTERNAL_STORAGE, EXTERNAL_STORAGE, TEMPORARY_STORAGE, DOCUMENTS_STORAGE}) {
    removeStaleTemporaryFiles(type);
  }
}

LinuxFileSystem::~LinuxFileSystem() {}

bool LinuxFileSystem::isStorageAvailable(StorageType type) const { return !getStoragePath(type).empty(); }

std::string LinuxFileSystem::getStoragePath(StorageType type) const {
  if (type < 0 || type >= STORAGE_COUNT) return std::string();
  // The returned string is copied while the lock is still held.
  std::lock_guard<std::mutex> lock(mutex);
  return roots[type];
}

void LinuxFileSystem::setStoragePath(StorageType type, const std::string& path) {
  if (type < 0 || type >= STORAGE_COUNT) {
    VREK_THROW(IllegalArgumentException, "The storage type " + std::to_string(type) + " has no root folder.");
  }
  // An empty path skips fs::absolute, which would turn it into the current folder. This runs
  // before the lock, so if it throws, the old root stays.
  const std::string root = path.empty() ? path : withoutTrailingSeparators(fs::absolute(fs::path(path)).string());
  {
    // Held for the assignment only. getStoragePath takes this same non-recursive mutex, so calling
    // it with the lock held would deadlock.
    std::lock_guard<std::mutex> lock(mutex);
    roots[type] = root;
  }
  // The bundle is read-only: nothing of ours is left there.
  if (type != APP_STORAGE) removeStaleTemporaryFiles(type);
}

}  // namespace io
}  // namespace tarvo

/*
 * Turns the name a page gives for a file into a path beneath one of the storages, or refuses it.
 * The origin decides the place: an empty one means a local page, whose names start at the
 * storage's root, and any other gets a folder of its own. writable() throws on refusal and checks
 * the name first, then the disk; readable() returns false and judges by the name and storage
 * alone. answer() turns the resulting File into the text for the page, given the same origin.
 */
#include "tarvo/js/page/PageFiles.h"

#include <filesystem>
#include <system_error>

#include "tarvo/Exception.h"
#include "tarvo/audio/AudioSystemOpenAL.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/page/LocalStorageManager.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/util/PreferencesToCipheredFile.h"

namespace tarvo {
namespace js {

using io::FileSystem;

const char* const PageFiles::ORIGINS_FOLDER = ".origins";
const char* const PageFiles::UNKNOWN_REMOTE_ORIGIN = "remote://unknown:0";

namespace {

io::SPFileSystem applicationFiles() {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) throw IllegalStateException("There is no file system");
  return application->getFileSystem();
}

bool isPageStorage(FileSystem::StorageType type) {
  return type == FileSystem::TEMPORARY_STORAGE || type == FileSystem::DOCUMENTS_STORAGE ||
         type == FileSystem::EXTERNAL_STORAGE;
}

// Whether absolute is a folder, or leads (through links) to the storage's
// root or a folder.
bool isFolderOrRoot(const std::string& absolute, const std::string& root) {
  // is_directory follows links and is false for a missing file. weakly_canonical also accepts a
  // path whose last parts do not exist, so a file yet to be made can be compared with the root.
  std::error_code error;
  if (std::filesystem::is_directory(absolute, error)) return true;
  const std::filesystem::path target = std::filesystem::weakly_canonical(absolute, error);
  if (error) return false;
  const std::filesystem::path top = std::filesystem::weakly_canonical(root, error);
  return !error && target == top;
}

}  // namespace

std::string PageFiles::originOfPage(const std::string& url) { return LocalStorageManager::originOf(url); }

std::string PageFiles::originOfPage(const PageRuntime& context) {
  if (!context.getLocation().isRemote()) return std::string();
  std::string origin = LocalStorageManager::originOf(context.getLocation().getURL());
  // An empty result would make a remote page count as local, so the base URL is tried next and
  // then a fixed origin.
  if (origin.empty()) origin = LocalStorageManager::originOf(context.getLocation().getBaseURL());
  return origin.empty() ? std::string(UNKNOWN_REMOTE_ORIGIN) : origin;
}

std::string PageFiles::originOfCaller(JSContextRef ctx) {
  const PageRuntime* page = PageRuntime::of(ctx);
  // Throws because an empty origin would grant the rights of a local page.
  if (page == nullptr) VREK_THROW(IllegalStateException, "The call comes from no page");
  return originOfPage(*page);
}

std::string PageFiles::originFolder(const std::string& origin) {
  if (origin.empty()) return std::string();
  // The store's file name of the origin, without its "ls-" and ".cdf".
  const std::string name = LocalStorageManager::fileNameFor(origin);
  // Drops 3 characters in front and 4 at the end: "ls-abc.cdf" has 10, so substr(3, 3) gives "abc"
  // and the folder is ".origins/abc".
  return std::string(ORIGINS_FOLDER) + "/" + name.substr(3, name.size() - 7);
}

bool PageFiles::isRemoteSitesFile(FileSystem::StorageType type, const std::string& path) {
  if (!isPageStorage(type)) return false;
  std::string normalised;
  // A path that does not normalise is refused elsewhere; here it counts as
  // the sites' folder, to be safe.
  if (!io::AbstractFileSystem::normaliseRelative(path, normalised)) return true;
  // The whole first element must match: ".origins/abc/a.js" does, ".originsX/a.js" does not.
  // Without a slash find() gives npos and substr() takes the full name.
  return normalised.substr(0, normalised.find('/')) == ORIGINS_FOLDER;
}

bool PageFiles::isRuntimeFile(FileSystem::StorageType type, const std::string& path) {
  if (type == FileSystem::INTERNAL_STORAGE) return true;
  std::string normalised;
  if (!io::AbstractFileSystem::normaliseRelative(path, normalised)) return false;
  // Only the first element counts, so "ls-a.cdf" is a runtime file but "saves/ls-a.cdf" is not.
  const std::string first = normalised.substr(0, normalised.find('/'));
  if (first == util::PreferencesToCipheredFile::FILE_NAME) return true;
  if (first == LocalStorageManager::FILE_NAME || first == "ls_tmp.cdf") return true;
  // More than 7 characters means something stands between "ls-" and ".cdf": "ls-.cdf" has just 7
  // and does not match.
  if (first.size() > 7 && first.compare(0, 3, "ls-") == 0 && first.compare(first.size() - 4, 4, ".cdf") == 0) {
    return true;
  }
  if (type != FileSystem::TEMPORARY_STORAGE) return false;
  return first == audio::AudioSystemOpenAL::URL_RESOURCES_FOLDER || first.compare(0, 9, ".process-") == 0;
}

PageFiles::File PageFiles::writable(FileSystem::StorageType type, const std::string& name, const std::string& origin,
                                    const std::string& caller) {
  const std::string prefix = caller.empty() ? std::string() : caller + ": ";
  if (type == FileSystem::APP_STORAGE) throw IllegalArgumentException(prefix + "the application storage is read-only");
  if (!isPageStorage(type)) {
    throw IllegalArgumentException(prefix +
                                   "INTERNAL_STORAGE keeps the runtime's own files; a page writes to "
                                   "TEMPORARY_STORAGE, DOCUMENTS_STORAGE or EXTERNAL_STORAGE");
  }
  if (!name.empty() && name[0] == '/') {
    throw IllegalArgumentException(prefix + "the path must be relative to its storage: '" + name + "'");
  }
  File file;
  file.type = type;
  // Looks for ".." in the raw name, element by element, so "a/../b" is refused though it stays
  // inside the storage, while "a..b" passes. At the last element end is name.size(), so start
  // moves one past it and the loop ends.
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name.compare(start, 2, "..") == 0) {
      throw IllegalArgumentException(prefix + "the path may not contain '..': '" + name + "'");
    }
    start = end + 1;
  }
  if (!io::AbstractFileSystem::normaliseRelative(name, file.name)) {
    throw IllegalArgumentException(prefix + "the path names no file: '" + name + "'");
  }
  if (file.name.empty()) {
    throw IllegalArgumentException(prefix + "the path names no file: '" + name + "'");
  }
  // Tested on the page's own name before the origin's folder is put in front, so these names are
  // refused to remote pages too.
  if (isRuntimeFile(type, file.name)) {
    throw IllegalArgumentException(prefix + "'" + name + "' is a file of the runtime; a page cannot write it");
  }
  const std::string first = file.name.substr(0, file.name.find('/'));
  if (first == ORIGINS_FOLDER) {
    throw IllegalArgumentException(prefix + "'" + name + "' is the folder of the remote sites' files");
  }
  const std::string folder = originFolder(origin);
  file.path = folder.empty() ? file.name : folder + "/" + file.name;
  const io::SPFileSystem files = applicationFiles();
  // The origin's folder is made here, so every writer finds it.
  if (!folder.empty()) files->createDirectory(type, folder);
  if (isFolderOrRoot(files->getAbsolutePath(type, file.path), files->getStoragePath(type))) {
    throw IllegalArgumentException(prefix + "'" + name + "' is a folder or the storage itself, not a file");
  }
  return file;
}

bool PageFiles::readable(FileSystem::StorageType type, const std::string& name, const std::string& origin,
                         File& file) {
  if (!origin.empty() && !isPageStorage(type)) return false;
  if (!name.empty() && name[0] == '/') return false;
  if (!io::AbstractFileSystem::normaliseRelative(name, file.name)) return false;
  const std::string folder = originFolder(origin);
  file.type = type;
  // An empty name is allowed here, unlike in writable(): it gives the origin's folder, or the
  // storage's root for a local page. With the folder ".origins/abc", "pics/a.png" becomes
  // ".origins/abc/pics/a.png".
  file.path = folder.empty() ? file.name : file.name.empty() ? folder : folder + "/" + file.name;
  return true;
}

std::string PageFiles::answer(const File& file, const std::string& origin) {
  if (!origin.empty()) return file.name;
  return "file://" + applicationFiles()->getAbsolutePath(file.type, file.path);
}

}  // namespace js
}  // namespace tarvo

/*
 * Stores already encoded image bytes as a new file in a pictures folder, without looking at their
 * format. The folder is looked up afresh for each file, trying the desktop's pictures directory,
 * then an existing Pictures under the home folder, then the application's documents storage. The
 * bytes are then written under the first free name and flushed to disk before success is reported.
 * Failures come back as false with a message in error, and no state is kept between calls.
 */
#include "linux/util/LinuxPhotoAlbum.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "tarvo/framework/Application.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/io/Uninterrupted.h"

namespace tarvo {
namespace util {

namespace {

// Attempts at a free name before giving up.
const int MAX_NAME_ATTEMPTS = 10000;

// Keeps a lone "/", so the root never turns into an empty string, which callers here read as no
// folder.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder, created with its parents when missing; empty when it cannot be.
std::string ensureFolder(const std::string& path) {
  // A relative path is refused because it would depend on the working directory of the process.
  if (path.empty() || path[0] != '/') return std::string();
  if (g_mkdir_with_parents(path.c_str(), 0755) != 0 || !isDirectory(path)) return std::string();
  return withoutTrailingSeparators(path);
}

std::string homeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return withoutTrailingSeparators(home);
  return withoutTrailingSeparators(g_get_home_dir());
}

std::string errorText(int error) { return std::generic_category().message(error); }

bool writeWhole(int descriptor, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string LinuxPhotoAlbum::getAlbumFolder() {
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures != nullptr) {
    const std::string folder = withoutTrailingSeparators(pictures);
    // The user directories configuration marks a disabled folder by pointing it at the home
    // folder, so a match counts as having no pictures directory. Both sides are trimmed, so
    // "/home/u/" still equals "/home/u".
    if (folder != homeFolder() && folder != withoutTrailingSeparators(g_get_home_dir())) {
      const std::string made = ensureFolder(folder);
      if (!made.empty()) return made;
    }
  }
  const std::string home = homeFolder();
  if (!home.empty() && isDirectory(home + "/Pictures")) return home + "/Pictures";
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getFileSystem()) {
    return ensureFolder(application->getFileSystem()->getStoragePath(io::FileSystem::DOCUMENTS_STORAGE));
  }
  return std::string();
}

bool LinuxPhotoAlbum::addFile(const SPData& encoded, const std::string& fileName, std::string& error) {
  if (!encoded || encoded->getSize() == 0) {
    error = "There is no image to add to the photo album.";
    return false;
  }
  const std::string folder = getAlbumFolder();
  if (folder.empty()) {
    error = "No photo album folder is available.";
    return false;
  }
  std::string name = io::AbstractFileSystem::getFileName(fileName);
  if (name.empty() || name == "." || name == "..") name = "image";
  const size_t dot = name.rfind('.');
  // Only the last dot splits the name: "a.b.png" gives "a.b" and ".png", so the second try is
  // "a.b-1.png". A leading dot is no extension: ".png" becomes ".png-1".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);

  for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
    const std::string path =
        folder + "/" + (attempt == 0 ? name : stem + "-" + std::to_string(attempt) + extension);
    // O_EXCL makes the existence check and the creation one step, so an existing file is never
    // overwritten, even when two threads or processes save the same name at once.
    const int descriptor =
        io::uninterrupted([&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      error = "Cannot create '" + path + "': " + errorText(errno);
      return false;
    }
    const bool written = writeWhole(descriptor, encoded->getData(), encoded->getSize()) &&
                         io::uninterrupted([&] { return fsync(descriptor); }) == 0;
    // Saved before close, which may overwrite errno.
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed) {
      error = "Cannot write '" + path + "': " + errorText(written ? errno : writeError);
      // Removes the partial file, so that a failed save leaves no damaged image in the album.
      unlink(path.c_str());
      return false;
    }
    return true;
  }
  error = "No free file name for '" + name + "' in '" + folder + "'.";
  return false;
}

}  // namespace util
}  // namespace tarvo

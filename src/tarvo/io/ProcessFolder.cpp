/*
 * Makes a folder named for this process, marks it as in use with a lock on a file inside it, and
 * clears away folders whose lock nobody holds. The constructor opens the parent, tries fresh names
 * until one folder is made and locked, and keeps the lock's descriptor in ownerFile.
 * removeAbandoned probes the same lock without waiting, so the lock, not the process id in the
 * name, decides whether a folder is in use. Both sides check after locking that what they locked
 * has not been deleted meanwhile.
 */
#include "tarvo/io/ProcessFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/io/Uninterrupted.h"

namespace tarvo {
namespace io {

namespace {

const char PREFIX[] = ".process-";
const char OWNER_FILE[] = ".owner";

std::string errorText(int error) { return std::generic_category().message(error); }

// Writes the low 48 bits of a random number as 12 hex digits, lowest digit first: a value ending
// in 3A gives a suffix starting "a3". isProcessFolderName must accept exactly this form, so the
// two change together.
std::string newName() {
  // One a thread, so that no lock is needed: it only picks names.
  thread_local std::mt19937_64 generator(std::random_device{}());
  static const char digits[] = "0123456789abcdef";
  std::string suffix;
  uint64_t value = generator();
  for (int i = 0; i < 12; ++i, value >>= 4) suffix += digits[value & 0xF];
  return PREFIX + std::to_string(getpid()) + "-" + suffix;
}

// An open descriptor outlives the deletion of its name, so a lock can be won on a file that is
// already gone. A link count of 0 shows that.
bool isLinked(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_nlink > 0;
}

}  // namespace

bool ProcessFolder::isProcessFolderName(const std::string& name) {
  const size_t prefixLength = sizeof(PREFIX) - 1;
  if (name.compare(0, prefixLength, PREFIX) != 0) return false;
  // In ".process-417-0123456789ab" the prefix takes 9 characters, the second dash is at 12, and
  // the size is 25, which is 12 + 13: the dash itself and 12 hex digits. An empty process id puts
  // the dash at 9 and is refused.
  const size_t dash = name.find('-', prefixLength);
  if (dash == std::string::npos || dash == prefixLength || name.size() != dash + 13) return false;
  for (size_t i = prefixLength; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  for (size_t i = dash + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

ProcessFolder::ProcessFolder(const std::string& parentFolder) : parent(parentFolder) {
  boost::system::error_code made;
  // A failure here is not reported by itself: if the folder is missing afterwards, the open below
  // fails and throws.
  boost::filesystem::create_directories(boost::filesystem::path(parent), made);
  const int parentFd = uninterrupted([&] { return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (parentFd < 0) {
    VREK_THROW(IllegalStateException, "Cannot open the folder '" + parent + "': " + errorText(errno) + ".");
  }
  int error = 0;
  for (int attempt = 0; attempt < 16 && ownerFile < 0; ++attempt) {
    const std::string candidate = newName();
    if (uninterrupted([&] { return mkdirat(parentFd, candidate.c_str(), 0700); }) != 0) {
      error = errno;
      // Only a name already taken is worth another try; another error of mkdirat would meet the
      // next name too.
      if (error == EEXIST) continue;
      break;
    }
    const int folder = uninterrupted(
        [&] { return ::openat(parentFd, candidate.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    const int owner = folder < 0 ? -1 : uninterrupted([&] {
      return ::openat(folder, OWNER_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    error = owner < 0 ? errno : 0;
    // A sweep of another process may have taken the folder between its
    // making and the lock: it is then unlinked, and another name is taken.
    if (owner >= 0 && uninterrupted([&] { return flock(owner, LOCK_EX); }) == 0 && isLinked(owner) &&
        isLinked(folder)) {
      ownerFile = owner;
      name = candidate;
    } else if (owner >= 0) {
      ::close(owner);
      error = EAGAIN;
    }
    if (folder >= 0) ::close(folder);
  }
  ::close(parentFd);
  if (ownerFile < 0) {
    VREK_THROW(IllegalStateException,
               "Cannot make a folder of this process in '" + parent + "': " + errorText(error) + ".");
  }
  path = parent + "/" + name;
}

ProcessFolder::~ProcessFolder() {
  // Removed while still locked, so no sweep sees it half removed.
  AbstractFileSystem::deletePath(path);
  ::close(ownerFile);
}

void ProcessFolder::removeAbandoned(const std::string& parent) {
  DIR* listing = opendir(parent.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    // The names are gathered before anything is deleted, so the listing is not changed while it is
    // being read.
    if (isProcessFolderName(entry->d_name)) names.push_back(entry->d_name);
  }
  for (const std::string& candidate : names) {
    const int folder = uninterrupted(
        [&] { return ::openat(dirfd(listing), candidate.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (folder < 0) continue;
    // A folder without its owner file is still being made.
    const int owner =
        uninterrupted([&] { return ::openat(folder, OWNER_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    ::close(folder);
    if (owner < 0) continue;
    // A flock belongs to the open file, not to the process, so this also fails for a folder held
    // by an object of this same process. The link check skips a folder that another sweep has just
    // removed. The lock is kept until the deletion is over.
    if (flock(owner, LOCK_EX | LOCK_NB) == 0 && isLinked(owner)) {
      AbstractFileSystem::deletePath(parent + "/" + candidate);
    }
    ::close(owner);
  }
  closedir(listing);
}

}  // namespace io
}  // namespace tarvo

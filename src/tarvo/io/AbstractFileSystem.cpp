#include "tarvo/io/AbstractFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <random>
#include <system_error>

#include "tarvo/Exception.h"
#include "tarvo/io/OpenBeneath.h"
#include "tarvo/io/ProcessFolder.h"
#include "tarvo/io/Uninterrupted.h"
#include "tarvo/util/StringUtils.h"

namespace fs = boost::filesystem;

namespace tarvo {
namespace io {

namespace {

// Closes a file descriptor when it goes out of scope, unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd; }
  bool valid() const { return fd >= 0; }
  // Closes now; false when close reports an error (a write-back failure).
  bool close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0;
  }

 private:
  int fd;
};

constexpr char TEMPORARY_MARK[] = ".tmp-";
constexpr size_t TEMPORARY_SUFFIX_DIGITS = 12;

std::string errorText(int error) { return std::generic_category().message(error); }

// root, '/' and path, the separator left out when either side already has it
// or is empty.
std::string join(const std::string& root, const std::string& path) {
  if (path.empty()) return root;
  if (root.empty() || root.back() == '/' || path.front() == '/') return root + path;
  return root + "/" + path;
}

// Splits a normalised path into its folder (empty for the root) and its last
// element.
void splitLast(const std::string& normalised, std::string& folder, std::string& name) {
  const std::string::size_type slash = normalised.rfind('/');
  folder = slash == std::string::npos ? std::string() : normalised.substr(0, slash);
  name = slash == std::string::npos ? normalised : normalised.substr(slash + 1);
}

// A name for a new file beside the target: hidden, unlikely to be taken, and
// short enough for the file system whatever the target's name.
std::string temporaryNameFor(const std::string& name) {
  // One a thread, so that no lock is needed: it only picks names.
  thread_local std::mt19937_64 generator(std::random_device{}());
  static const char digits[] = "0123456789abcdef";
  std::string suffix;
  uint64_t value = generator();
  for (size_t i = 0; i < TEMPORARY_SUFFIX_DIGITS; ++i, value >>= 4) suffix += digits[value & 0xF];
  return "." + name.substr(0, 200) + TEMPORARY_MARK + suffix;
}

// Whether name has the form temporaryNameFor gives.
bool isTemporaryName(const std::string& name) {
  const size_t markLength = sizeof(TEMPORARY_MARK) - 1;
  if (name.size() < 2 + markLength + TEMPORARY_SUFFIX_DIGITS || name[0] != '.') return false;
  const size_t digitsStart = name.size() - TEMPORARY_SUFFIX_DIGITS;
  if (name.compare(digitsStart - markLength, markLength, TEMPORARY_MARK) != 0) return false;
  for (size_t i = digitsStart; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Whole-name matching of a Perl-syntax expression; an empty pattern takes
// every name. An invalid expression raises the expression library's error.
class NamePattern {
 public:
  explicit NamePattern(const std::string& pattern) : empty(pattern.empty()) {
    if (!empty) expression.assign(pattern, boost::regex::perl);
  }
  bool operator()(const std::string& name) const { return empty || boost::regex_match(name, expression); }

 private:
  bool empty;
  boost::regex expression;
};

std::string cannotOpenText(const std::string& path, int error) {
  return "Cannot open the given '" + path + "' file path: " + errorText(error) + ".";
}

std::string writeErrorText(uint32_t size, const std::string& path, int error) {
  return "Error writing the '" + std::to_string(size) + " bytes' block to the given '" + path +
         "' file path: " + errorText(error) + ".";
}

std::string creatingFolderText(const std::string& path, int error) {
  return "Error creating directory '" + path + "': " + errorText(error) + ".";
}

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// Refuses a path whose resolution beneath its root failed for a reason
// other than something missing.
[[noreturn]] void refuseResolution(const std::string& path, int error) {
  if (error == EXDEV) {
    VREK_THROW(IllegalArgumentException,
               "The given '" + path + "' path leads outside its storage root through a symbolic link.");
  }
  if (error == ELOOP || error == ENAMETOOLONG) {
    VREK_THROW(IllegalArgumentException, "The given '" + path + "' path cannot be resolved: " + errorText(error) + ".");
  }
  VREK_THROW(IllegalStateException, "The given '" + path + "' path cannot be resolved: " + errorText(error) + ".");
}

// Opens the root folder of a storage (following links: the root is the
// host's setting). With create, a missing root is made first. An invalid
// descriptor when the root is missing and create is false.
FileDescriptor openRoot(const std::string& root, bool create) {
  FileDescriptor folder(uninterrupted([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (folder.valid()) return folder;
  const int error = errno;
  if (!isMissing(error)) {
    VREK_THROW(IllegalStateException, "Cannot open the storage root '" + root + "': " + errorText(error) + ".");
  }
  if (!create) return folder;
  boost::system::error_code made;
  fs::create_directories(fs::path(root), made);
  if (made) VREK_THROW(IllegalStateException, creatingFolderText(root, made.value()));
  folder = FileDescriptor(uninterrupted([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!folder.valid()) VREK_THROW(IllegalStateException, creatingFolderText(root, errno));
  return folder;
}

// Opens the folder at relative beneath root, making each missing folder on
// the way. Failures name display, the folder the caller wanted.
FileDescriptor makeFolders(int root, const std::string& relative, const std::string& display) {
  FileDescriptor folder(openBeneath(root, "", O_PATH | O_DIRECTORY));
  if (!folder.valid()) VREK_THROW(IllegalStateException, creatingFolderText(display, EBADF));
  std::string prefix;
  std::string::size_type begin = 0;
  while (begin < relative.size()) {
    std::string::size_type end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    const std::string element = relative.substr(begin, end - begin);
    prefix = join(prefix, element);
    begin = end + 1;
    int fd = openBeneath(root, prefix, O_PATH | O_DIRECTORY);
    if (fd == -ENOENT) {
      if (uninterrupted([&] { return mkdirat(folder.get(), element.c_str(), 0777); }) != 0 && errno != EEXIST) {
        VREK_THROW(IllegalStateException, creatingFolderText(display, errno));
      }
      fd = openBeneath(root, prefix, O_PATH | O_DIRECTORY);
    }
    if (fd == -EXDEV || fd == -ELOOP) refuseResolution(display, -fd);
    if (fd < 0) VREK_THROW(IllegalStateException, creatingFolderText(display, -fd));
    folder = FileDescriptor(fd);
  }
  return folder;
}

// Reads the whole regular file open at file; path names it in errors.
SPData readWhole(const FileDescriptor& file, const std::string& path) {
  struct stat status;
  if (fstat(file.get(), &status) != 0) VREK_THROW(IllegalArgumentException, cannotOpenText(path, errno));
  if (!S_ISREG(status.st_mode)) {
    VREK_THROW(IllegalArgumentException, cannotOpenText(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  const std::string reserveText = "Cannot reserve enough memory (" + std::to_string(size) +
                                  " bytes) to read the given '" + path + "' file path.";
  if (size > UINT32_MAX) VREK_THROW(IllegalStateException, reserveText);
  SPData data;
  try {
    data = std::make_shared<Data>(static_cast<uint32_t>(size));
  } catch (const std::bad_alloc&) {
    VREK_THROW(IllegalStateException, reserveText);
  }
  uint64_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t count = ::read(file.get(), data->getData() + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error = errno;
    if (count <= 0) break;
    done += static_cast<uint64_t>(count);
  }
  if (done != size) {
    VREK_THROW(IllegalStateException, "Error reading the '" + std::to_string(size) + " bytes' block of the given '" +
                                          path + "' file path: " +
                                          (error != 0 ? errorText(error) : std::string("the file became shorter")) +
                                          ".");
  }
  return data;
}

// Replaces name in folder with data atomically: a new file beside it, made
// durable, renamed over it. path names the file in errors.
void saveInFolder(int folder, const std::string& name, const SPData& data, const std::string& path) {
  struct stat targetStatus;
  const bool replacing = fstatat(folder, name.c_str(), &targetStatus, 0) == 0;
  if (replacing && S_ISDIR(targetStatus.st_mode)) VREK_THROW(IllegalArgumentException, cannotOpenText(path, EISDIR));

  std::string temporaryName;
  FileDescriptor file;
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporaryName = temporaryNameFor(name);
    file = FileDescriptor(
        uninterrupted([&] {
          return ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }));
    if (!file.valid() && errno != EEXIST) break;
    if (!file.valid()) continue;
    // Held while the file is written: the start-up sweep of another process
    // leaves locked temporary files alone. The sweep may have removed the
    // file between its creation and the lock; a new name is taken then.
    struct stat status;
    if (uninterrupted([&] { return flock(file.get(), LOCK_EX); }) != 0 || fstat(file.get(), &status) != 0 ||
        status.st_nlink == 0) {
      file = FileDescriptor();
      errno = EEXIST;
    }
  }
  if (!file.valid()) VREK_THROW(IllegalArgumentException, cannotOpenText(path, errno));

  // A replaced file keeps its permissions; a new one gets those the umask
  // gives.
  if (replacing) (void)fchmod(file.get(), targetStatus.st_mode & 07777);
  const uint8_t* bytes = data->getData();
  const uint32_t size = data->getSize();
  uint32_t done = 0;
  int error = 0;
  while (done < size && error == 0) {
    const ssize_t count = ::write(file.get(), bytes + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = errno;
    } else if (count == 0) {
      error = EIO;
    } else {
      done += static_cast<uint32_t>(count);
    }
  }
  if (error == 0 && uninterrupted([&] { return fsync(file.get()); }) != 0) error = errno;
  // The lock stays held through a second descriptor until the rename is
  // done: a sweep must not take the file between its close and its rename.
  const FileDescriptor lockHolder(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (!lockHolder.valid() && error == 0) error = errno;
  if (!file.close() && error == 0) error = errno;
  const auto rename = [&] { return ::renameat(folder, temporaryName.c_str(), folder, name.c_str()); };
  if (error == 0 && uninterrupted(rename) != 0) error = errno;
  if (error != 0) {
    uninterrupted([&] { return ::unlinkat(folder, temporaryName.c_str(), 0); });
    VREK_THROW(IllegalStateException, writeErrorText(size, path, error));
  }
  // Makes the rename itself durable; the content is already on disk, so a
  // failure here is not the save's.
  FileDescriptor directory(uninterrupted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (directory.valid()) (void)uninterrupted([&] { return fsync(directory.get()); });
}

// Removes name in folder: a file or a link itself, or a folder with all it
// holds. Links are never followed; errors are ignored.
void removeInFolder(int folder, const std::string& name) {
  if (uninterrupted([&] { return ::unlinkat(folder, name.c_str(), 0); }) == 0) return;
  if (errno != EISDIR && errno != EPERM) return;
  const int fd =
      uninterrupted([&] { return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return;
  // The names are read first, so that one open folder is held per level.
  std::vector<std::string> names;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  for (const std::string& child : names) removeInFolder(dirfd(listing), child);
  closedir(listing);
  uninterrupted([&] { return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR); });
}

// Removes the temporary files left in folder and below by saves that never
// finished: those no save holds locked, whatever their age (a save locks its
// file before writing, and takes another name when it finds its file gone).
void removeStaleIn(int folder) {
  const int fd = uninterrupted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> folders;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    if (fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      folders.push_back(name);
    } else if (S_ISREG(status.st_mode) && isTemporaryName(name)) {
      stale.push_back(name);
    }
  }
  for (const std::string& name : stale) {
    FileDescriptor file(uninterrupted(
        [&] { return ::openat(dirfd(listing), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!file.valid() || flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only the file that was locked: the name may have been taken again.
    struct stat locked;
    struct stat named;
    if (fstat(file.get(), &locked) == 0 && fstatat(dirfd(listing), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      uninterrupted([&] { return ::unlinkat(dirfd(listing), name.c_str(), 0); });
    }
  }
  for (const std::string& name : folders) {
    FileDescriptor child(uninterrupted(
        [&] { return ::openat(dirfd(listing), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (child.valid()) removeStaleIn(child.get());
  }
  closedir(listing);
}

}  // namespace

AbstractFileSystem::~AbstractFileSystem() {}

std::string AbstractFileSystem::getProcessFolder() const {
  const std::string root = getStoragePath(TEMPORARY_STORAGE);
  if (root.empty()) VREK_THROW(IllegalStateException, "There is no temporary storage for a folder of this process.");
  std::lock_guard<std::mutex> lock(processFolderLock);
  // A new root (the host set another) gets a folder of its own.
  if (!processFolder || processFolder->getParent() != root) {
    processFolder.reset();
    processFolder.reset(new ProcessFolder(root));
  }
  return processFolder->getName();
}

void AbstractFileSystem::removeProcessFolder() {
  std::lock_guard<std::mutex> lock(processFolderLock);
  processFolder.reset();
}

AbstractFileSystem::Location AbstractFileSystem::locate(StorageType type, const std::string& path) const {
  if (path.find('\0') != std::string::npos) {
    VREK_THROW(IllegalArgumentException, "The given path contains a NUL character.");
  }
  if (!path.empty() && path.front() == '/') {
    VREK_THROW(IllegalArgumentException,
               "The given '" + path + "' path is absolute; it must be relative to its storage root.");
  }
  Location location;
  if (!normaliseRelative(path, location.relative)) {
    VREK_THROW(IllegalArgumentException, "The given '" + path + "' path climbs above its storage root.");
  }
  location.root = getStoragePath(type);
  if (location.root.empty()) {
    VREK_THROW(IllegalArgumentException, "The storage type " + std::to_string(type) + " has no root folder.");
  }
  // Over-long names and paths are refused here, before the system would
  // refuse them half-way through an operation.
  std::string::size_type begin = 0;
  while (begin < location.relative.size()) {
    std::string::size_type end = location.relative.find('/', begin);
    if (end == std::string::npos) end = location.relative.size();
    const std::string element = location.relative.substr(begin, end - begin);
    if (element.size() > NAME_MAX) {
      VREK_THROW(IllegalArgumentException,
                 "The given path has a name longer than " + std::to_string(NAME_MAX) + " bytes.");
    }
    if (isTemporaryName(element)) {
      VREK_THROW(IllegalArgumentException,
                 "The given '" + path + "' path names a temporary file of the file system.");
    }
    begin = end + 1;
  }
  location.absolute = join(location.root, location.relative);
  if (location.absolute.size() >= PATH_MAX) {
    VREK_THROW(IllegalArgumentException, "The given path (" + std::to_string(location.absolute.size()) +
                                             " bytes with its root) is longer than the system allows.");
  }
  return location;
}

int AbstractFileSystem::resolve(const Location& location, int rootFolder, const std::string& path) {
  if (rootFolder < 0) return -1;
  const int fd = openBeneath(rootFolder, location.relative, O_PATH);
  if (fd >= 0) return fd;
  if (isMissing(-fd)) return -1;
  refuseResolution(path, -fd);
}

bool AbstractFileSystem::statusOf(StorageType type, const std::string& path, struct stat& status) const {
  const Location location = locate(type, path);
  const FileDescriptor root = openRoot(location.root, false);
  const FileDescriptor file(resolve(location, root.get(), path));
  return file.valid() && fstat(file.get(), &status) == 0;
}

std::string AbstractFileSystem::getAbsolutePath(StorageType type, const std::string& path) const {
  const Location location = locate(type, path);
  const FileDescriptor root = openRoot(location.root, false);
  const FileDescriptor file(resolve(location, root.get(), path));
  return location.absolute;
}

bool AbstractFileSystem::exists(StorageType type, const std::string& path) const {
  struct stat status;
  return statusOf(type, path, status);
}

bool AbstractFileSystem::isFile(StorageType type, const std::string& path) const {
  struct stat status;
  return statusOf(type, path, status) && S_ISREG(status.st_mode);
}

bool AbstractFileSystem::isDirectory(StorageType type, const std::string& path) const {
  struct stat status;
  return statusOf(type, path, status) && S_ISDIR(status.st_mode);
}

uint64_t AbstractFileSystem::getFileSize(StorageType type, const std::string& path) const {
  struct stat status;
  if (!statusOf(type, path, status) || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

SPData AbstractFileSystem::loadFile(StorageType type, const std::string& path) const {
  const Location location = locate(type, path);
  const FileDescriptor root = openRoot(location.root, false);
  if (!root.valid()) VREK_THROW(IllegalArgumentException, cannotOpenText(location.absolute, ENOENT));
  // Non-blocking, so that a FIFO cannot stall the open; a regular file
  // ignores the flag.
  const FileDescriptor file(openBeneath(root.get(), location.relative, O_RDONLY | O_NONBLOCK));
  if (!file.valid()) {
    const int error = -file.get();
    if (error == EXDEV) refuseResolution(path, error);
    VREK_THROW(IllegalArgumentException, cannotOpenText(location.absolute, error));
  }
  return readWhole(file, location.absolute);
}

void AbstractFileSystem::saveFile(StorageType type, const std::string& path, const SPData& data) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot write to the app storage");
  const Location location = locate(type, path);
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  {
    const FileDescriptor root = openRoot(location.root, false);
    const FileDescriptor checked(resolve(location, root.get(), path));
  }
  // The root itself is a folder, never a file to replace.
  if (location.relative.empty()) VREK_THROW(IllegalArgumentException, cannotOpenText(location.absolute, EISDIR));
  const FileDescriptor root = openRoot(location.root, true);
  // A link is saved through: its target, found beneath the root, gets the
  // new content and the link stays. A dangling link is replaced.
  std::string relative = location.relative;
  std::string folderPath, name;
  FileDescriptor folder;
  for (int links = 0;; ++links) {
    splitLast(relative, folderPath, name);
    folder = makeFolders(root.get(), folderPath, join(location.root, folderPath));
    struct stat status;
    if (fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode)) break;
    const FileDescriptor target(openBeneath(root.get(), relative, O_PATH));
    if (!target.valid()) {
      if (isMissing(-target.get())) break;
      refuseResolution(path, -target.get());
    }
    char text[PATH_MAX];
    const ssize_t length = readlinkat(folder.get(), name.c_str(), text, sizeof(text));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(text)) break;
    std::string next;
    if (links >= MAXIMUM_LINKS_BENEATH || text[0] == '/' ||
        !normaliseRelative(join(folderPath, std::string(text, static_cast<size_t>(length))), next) || next.empty()) {
      refuseResolution(path, links >= MAXIMUM_LINKS_BENEATH ? ELOOP : EXDEV);
    }
    relative = next;
  }
  saveInFolder(folder.get(), name, data, location.absolute);
}

void AbstractFileSystem::deleteFile(StorageType type, const std::string& path) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot delete from the app storage");
  const Location location = locate(type, path);
  const FileDescriptor root = openRoot(location.root, false);
  const FileDescriptor checked(resolve(location, root.get(), path));
  if (location.relative.empty()) {
    VREK_THROW(IllegalArgumentException, "The given '" + path + "' path names the storage root, which cannot be deleted.");
  }
  if (!root.valid()) return;
  std::string folderPath, name;
  splitLast(location.relative, folderPath, name);
  const FileDescriptor folder(openBeneath(root.get(), folderPath, O_PATH | O_DIRECTORY));
  if (folder.valid()) removeInFolder(folder.get(), name);
}

std::string AbstractFileSystem::loadStringFromFile(StorageType type, const std::string& path,
                                                   StringEncoding* encoding) const {
  return util::StringUtils::dataToString(loadFile(type, path), encoding);
}

void AbstractFileSystem::createDirectory(StorageType type, const std::string& path) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot write to the app storage");
  const Location location = locate(type, path);
  {
    const FileDescriptor root = openRoot(location.root, false);
    const FileDescriptor existing(resolve(location, root.get(), path));
    if (existing.valid()) return;
  }
  const FileDescriptor root = openRoot(location.root, true);
  makeFolders(root.get(), location.relative, location.absolute);
}

std::vector<std::string> AbstractFileSystem::listContentsOfDirectory(StorageType type, const std::string& path,
                                                                     const std::string& pattern, bool filesOnly,
                                                                     bool directoriesOnly, bool includePath) const {
  std::vector<std::string> entries;
  if (!exists(type, path)) return entries;
  const NamePattern namePattern(pattern);
  listInto(entries, type, path, namePattern, filesOnly, directoriesOnly, includePath, false);
  return entries;
}

void AbstractFileSystem::listContentsOfDirectoryRecursive(std::vector<std::string>& out, StorageType type,
                                                          const std::string& path, const std::string& pattern,
                                                          bool filesOnly, bool directoriesOnly,
                                                          bool includePath) const {
  if (!exists(type, path)) return;
  const NamePattern namePattern(pattern);
  listInto(out, type, path, namePattern, filesOnly, directoriesOnly, includePath, true);
}

void AbstractFileSystem::listInto(std::vector<std::string>& out, StorageType type, const std::string& path,
                                  const std::function<bool(const std::string&)>& nameAccepted, bool filesOnly,
                                  bool directoriesOnly, bool includePath, bool recursive) const {
  const char* operation = recursive ? "listContentsOfDirectoryRecursive" : "listContentsOfDirectory";
  const Location location = locate(type, path);
  const FileDescriptor root = openRoot(location.root, false);
  if (!root.valid()) return;
  const int fd = openBeneath(root.get(), location.relative, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    if (-fd == EXDEV || -fd == ELOOP) refuseResolution(path, -fd);
    VREK_THROW(IllegalArgumentException, "Cannot list the given '" + location.absolute + "' folder: " +
                                             errorText(-fd) + ".");
  }
  // Walks one open folder; relative is its path beneath the root, shown its
  // path as the caller named it.
  std::function<void(int, const std::string&, const std::string&)> walk = [&](int folder, const std::string& relative,
                                                                              const std::string& shown) {
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
      printf("\n error %s: %s", operation, errorText(errno).c_str());
      ::close(folder);
      return;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(listing);
      if (entry == nullptr) {
        if (errno != 0) printf("\n error %s: %s", operation, errorText(errno).c_str());
        break;
      }
      const std::string name = entry->d_name;
      // Temporary files of unfinished saves are the file system's own.
      if (name == "." || name == ".." || isTemporaryName(name)) continue;
      struct stat linkStatus;
      if (fstatat(dirfd(listing), name.c_str(), &linkStatus, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool isLink = S_ISLNK(linkStatus.st_mode);
      struct stat status = linkStatus;
      bool hasStatus = true;
      if (isLink) {
        // A link is listed only while it leads nowhere or stays inside the
        // root; its kind is that of what it leads to.
        const FileDescriptor target(openBeneath(root.get(), join(relative, name), O_PATH));
        if (!target.valid() && !isMissing(-target.get())) continue;
        hasStatus = target.valid() && fstat(target.get(), &status) == 0;
      }
      const bool isFolder = hasStatus && S_ISDIR(status.st_mode);
      const bool listed = (!filesOnly || (hasStatus && S_ISREG(status.st_mode))) && (!directoriesOnly || isFolder) &&
                          nameAccepted(name);
      if (listed) out.push_back(includePath ? join(shown, name) : name);
      // Links to folders are listed but not walked: a link to an enclosing
      // folder would make the walk endless.
      if (recursive && !isLink && isFolder) {
        const int child = uninterrupted(
            [&] { return ::openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
        if (child < 0) {
          // A sub-folder that cannot be opened ends only its own walk.
          printf("\n error %s: %s", operation, errorText(errno).c_str());
        } else {
          walk(child, join(relative, name), join(shown, name));
        }
      }
    }
    closedir(listing);
  };
  walk(fd, location.relative, path);
}

void AbstractFileSystem::removeStaleTemporaryFiles(StorageType type) const {
  const std::string rootPath = getStoragePath(type);
  if (rootPath.empty()) return;
  const FileDescriptor root(uninterrupted([&] { return ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (root.valid()) removeStaleIn(root.get());
  if (type == TEMPORARY_STORAGE) ProcessFolder::removeAbandoned(rootPath);
}

SPData AbstractFileSystem::loadFile(const std::string& absolutePath) {
  // Non-blocking, so that a FIFO cannot stall the open; a regular file
  // ignores the flag.
  const FileDescriptor file(
      uninterrupted([&] { return ::open(absolutePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!file.valid()) VREK_THROW(IllegalArgumentException, cannotOpenText(absolutePath, errno));
  return readWhole(file, absolutePath);
}

void AbstractFileSystem::saveFile(const std::string& absolutePath, const SPData& data) {
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  fs::path target(absolutePath);
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    boost::system::error_code error;
    fs::create_directories(parent, error);
    if (error) VREK_THROW(IllegalStateException, creatingFolderText(parent.string(), error.value()));
  }
  // A link is saved through: its target gets the new content and the link
  // stays. A dangling link is replaced.
  struct stat linkStatus;
  if (lstat(absolutePath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
    boost::system::error_code error;
    const fs::path linked = fs::canonical(target, error);
    if (!error) target = linked;
  }
  const std::string folderPath = target.parent_path().empty() ? "." : target.parent_path().string();
  const FileDescriptor folder(
      uninterrupted([&] { return ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!folder.valid()) VREK_THROW(IllegalArgumentException, cannotOpenText(absolutePath, errno));
  saveInFolder(folder.get(), target.filename().string(), data, absolutePath);
}

void AbstractFileSystem::deletePath(const std::string& absolutePath) {
  boost::system::error_code error;
  fs::remove_all(fs::path(absolutePath), error);
}

FileSystem::FileFormat AbstractFileSystem::getFileFormat(const SPData& data) {
  struct Signature {
    std::vector<uint8_t> bytes;
    FileFormat format;
  };
  static const std::vector<Signature> signatures = {
      {{0xFF, 0xD8, 0xFF}, FILE_FORMAT_JPEG},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, FILE_FORMAT_PNG},
      {{0x47, 0x49, 0x46, 0x38, 0x37, 0x61}, FILE_FORMAT_GIF},
      {{0x47, 0x49, 0x46, 0x38, 0x39, 0x61}, FILE_FORMAT_GIF},
      {{0x42, 0x4D}, FILE_FORMAT_BMP},
      {{0x00, 0x00, 0x00, 0x20, 0x66, 0x74, 0x79, 0x70, 0x71, 0x74, 0x20, 0x20}, FILE_FORMAT_MOV},
      {{0x00, 0x00, 0x00, 0x14, 0x66, 0x74, 0x79, 0x70, 0x71, 0x74, 0x20, 0x20}, FILE_FORMAT_MOV},
      {{0x00, 0x00, 0x00, 0x14, 0x66, 0x74, 0x79, 0x70, 0x33, 0x67, 0x70, 0x35}, FILE_FORMAT_MP4},
      {{0x00, 0x00, 0x00, 0x18, 0x66, 0x74, 0x79, 0x70, 0x6D, 0x70, 0x34, 0x32}, FILE_FORMAT_MP4},
      {{0x00, 0x00, 0x01, 0xB3}, FILE_FORMAT_MPEG},
      {{0x00, 0x00, 0x01, 0xB7}, FILE_FORMAT_MPEG},
      {{0x00, 0x00, 0x01, 0xB9}, FILE_FORMAT_MPEG},
      {{0x00, 0x00, 0x01, 0xBA}, FILE_FORMAT_MPEG},
      {{0x46, 0x4C, 0x56, 0x01}, FILE_FORMAT_FLV},
      {{0x49, 0x44, 0x33}, FILE_FORMAT_MP3},
      {{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C},
       FILE_FORMAT_WMA},
      {{0x66, 0x4C, 0x61, 0x43, 0x00, 0x00, 0x00, 0x22}, FILE_FORMAT_FLAC},
      {{0x50, 0x4B, 0x03, 0x04}, FILE_FORMAT_ZIP},
      {{0x1F, 0x8B, 0x08}, FILE_FORMAT_GZIP},
      {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, FILE_FORMAT_RAR},
      {{0x3C, 0x3F, 0x78, 0x6D, 0x6C, 0x20, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x3D}, FILE_FORMAT_XML},
      {{0x43, 0x57, 0x53}, FILE_FORMAT_SWF},
  };
  if (!data || data->getSize() == 0) return FILE_FORMAT_UNKNOWN;
  for (const Signature& signature : signatures) {
    if (data->getSize() >= signature.bytes.size() &&
        std::equal(signature.bytes.begin(), signature.bytes.end(), data->getData())) {
      return signature.format;
    }
  }
  return FILE_FORMAT_UNKNOWN;
}

std::string AbstractFileSystem::getFileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string AbstractFileSystem::getParentPath(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? path : parent.string();
}

std::string AbstractFileSystem::getFileExtension(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::string();
  return name.substr(dot + 1);
}

bool AbstractFileSystem::normaliseRelative(const std::string& path, std::string& normalised) {
  if (path.find('\0') != std::string::npos) return false;
  std::vector<std::string> elements;
  std::string::size_type begin = 0;
  while (begin <= path.size()) {
    std::string::size_type end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string element = path.substr(begin, end - begin);
    if (element == "..") {
      if (elements.empty()) return false;
      elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    begin = end + 1;
  }
  normalised.clear();
  for (const std::string& element : elements) {
    if (!normalised.empty()) normalised += '/';
    normalised += element;
  }
  return true;
}

}  // namespace io
}  // namespace tarvo

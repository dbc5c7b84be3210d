#include "tarvo/io/AbstractFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <random>
#include <system_error>

#include "tarvo/Exception.h"
#include "tarvo/util/StringUtils.h"

namespace fs = boost::filesystem;

namespace tarvo {
namespace io {

namespace {

// Closes a file descriptor when it goes out of scope, unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd; }
  // Closes now; false when close reports an error (a write-back failure).
  bool close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0;
  }

 private:
  int fd;
};

std::string errorText(int error) { return std::generic_category().message(error); }

// root, '/' and path, the separator left out when either side already has it
// or is empty.
std::string join(const std::string& root, const std::string& path) {
  if (path.empty()) return root;
  if (root.empty() || root.back() == '/' || path.front() == '/') return root + path;
  return root + "/" + path;
}

// The path with empty and "." elements dropped and ".." elements resolved
// against the elements before them. False when a ".." has nothing left to
// remove, which means the path climbs above its start.
bool normaliseRelative(const std::string& path, std::string& normalised) {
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

// The path with every symbolic link of its existing part resolved. When the
// resolution itself fails (a link loop, a folder that cannot be searched),
// the operating system cannot follow the path either, so its lexical form
// stands.
fs::path resolvedPathOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  boost::system::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::path(trimmed), error);
  if (error) return fs::path(trimmed).lexically_normal();
  return resolved;
}

// True when candidate is root or lies under it; both must be resolved.
bool isWithin(const fs::path& root, const fs::path& candidate) {
  std::vector<fs::path> rootElements, candidateElements;
  for (const fs::path& element : root) {
    if (element != ".") rootElements.push_back(element);
  }
  for (const fs::path& element : candidate) {
    if (element != ".") candidateElements.push_back(element);
  }
  if (candidateElements.size() < rootElements.size()) return false;
  for (size_t i = 0; i < rootElements.size(); ++i) {
    if (rootElements[i] != candidateElements[i]) return false;
  }
  return true;
}

fs::file_status statusOf(const std::string& path) {
  boost::system::error_code error;
  fs::file_status status = fs::status(fs::path(path), error);
  if (error) return fs::file_status(fs::status_error);
  return status;
}

// A name for a new file beside the target: hidden, unlikely to be taken, and
// short enough for the file system whatever the target's name.
std::string temporaryNameFor(const std::string& name) {
  thread_local std::mt19937_64 generator(std::random_device{}());
  static const char digits[] = "0123456789abcdef";
  std::string suffix;
  uint64_t value = generator();
  for (int i = 0; i < 12; ++i, value >>= 4) suffix += digits[value & 0xF];
  return "." + name.substr(0, 200) + ".tmp-" + suffix;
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

std::string cannotOpenText(const std::string& path) { return "Cannot open the given '" + path + "' file path."; }

std::string writeErrorText(uint32_t size, const std::string& path) {
  return "Error writing the '" + std::to_string(size) + " bytes' block to the given '" + path + "' file path.";
}

// Reports a file that cannot be created the way the save always has: the
// system's reason on the standard error stream, then the exception.
[[noreturn]] void throwCannotCreate(const std::string& path, int error) {
  fprintf(stderr, "Error: %s\n", errorText(error).c_str());
  VREK_THROW(IllegalArgumentException, cannotOpenText(path));
}

}  // namespace

AbstractFileSystem::~AbstractFileSystem() {}

std::string AbstractFileSystem::resolve(StorageType type, const std::string& path, std::string* resolvedRoot) const {
  if (path.find('\0') != std::string::npos) {
    VREK_THROW(IllegalArgumentException, "The given path contains a NUL character.");
  }
  if (!path.empty() && path.front() == '/') {
    VREK_THROW(IllegalArgumentException,
               "The given '" + path + "' path is absolute; it must be relative to its storage root.");
  }
  std::string normalised;
  if (!normaliseRelative(path, normalised)) {
    VREK_THROW(IllegalArgumentException, "The given '" + path + "' path climbs above its storage root.");
  }
  const std::string root = getStoragePath(type);
  if (root.empty()) {
    VREK_THROW(IllegalArgumentException, "The storage type " + std::to_string(type) + " has no root folder.");
  }
  const std::string absolute = join(root, normalised);
  const fs::path canonicalRoot = resolvedPathOf(root);
  if (!isWithin(canonicalRoot, resolvedPathOf(absolute))) {
    VREK_THROW(IllegalArgumentException,
               "The given '" + path + "' path leads outside its storage root through a symbolic link.");
  }
  if (resolvedRoot != nullptr) *resolvedRoot = canonicalRoot.string();
  return absolute;
}

std::string AbstractFileSystem::getAbsolutePath(StorageType type, const std::string& path) const {
  return resolve(type, path);
}

bool AbstractFileSystem::exists(StorageType type, const std::string& path) const {
  return fs::exists(statusOf(resolve(type, path)));
}

bool AbstractFileSystem::isFile(StorageType type, const std::string& path) const {
  return fs::is_regular_file(statusOf(resolve(type, path)));
}

bool AbstractFileSystem::isDirectory(StorageType type, const std::string& path) const {
  return fs::is_directory(statusOf(resolve(type, path)));
}

uint64_t AbstractFileSystem::getFileSize(StorageType type, const std::string& path) const {
  const std::string absolute = resolve(type, path);
  if (!fs::is_regular_file(statusOf(absolute))) return 0;
  boost::system::error_code error;
  const uintmax_t size = fs::file_size(fs::path(absolute), error);
  return error ? 0 : static_cast<uint64_t>(size);
}

SPData AbstractFileSystem::loadFile(StorageType type, const std::string& path) const {
  return loadFile(resolve(type, path));
}

void AbstractFileSystem::saveFile(StorageType type, const std::string& path, const SPData& data) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot write to the app storage");
  const std::string absolute = resolve(type, path);
  // The root itself is a folder, never a file to replace.
  if (absolute == getStoragePath(type)) VREK_THROW(IllegalArgumentException, cannotOpenText(absolute));
  saveFile(absolute, data);
}

void AbstractFileSystem::deleteFile(StorageType type, const std::string& path) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot delete from the app storage");
  deletePath(resolve(type, path));
}

std::string AbstractFileSystem::loadStringFromFile(StorageType type, const std::string& path,
                                                   StringEncoding* encoding) const {
  return util::StringUtils::dataToString(loadFile(type, path), encoding);
}

void AbstractFileSystem::createDirectory(StorageType type, const std::string& path) const {
  if (type == APP_STORAGE) VREK_THROW(IllegalStateException, "Cannot write to the app storage");
  const std::string absolute = resolve(type, path);
  if (fs::exists(statusOf(absolute))) return;
  boost::system::error_code error;
  fs::create_directories(fs::path(absolute), error);
  if (error) VREK_THROW(IllegalStateException, "Error creating directory '" + absolute + "'.");
}

std::vector<std::string> AbstractFileSystem::listContentsOfDirectory(StorageType type, const std::string& path,
                                                                     const std::string& pattern, bool filesOnly,
                                                                     bool directoriesOnly, bool includePath) const {
  std::vector<std::string> entries;
  if (!exists(type, path)) return entries;
  const NamePattern namePattern(pattern);
  listInto(entries, type, path, namePattern, filesOnly, directoriesOnly, includePath, false, false);
  return entries;
}

void AbstractFileSystem::listContentsOfDirectoryRecursive(std::vector<std::string>& out, StorageType type,
                                                          const std::string& path, const std::string& pattern,
                                                          bool filesOnly, bool directoriesOnly,
                                                          bool includePath) const {
  if (!exists(type, path)) return;
  const NamePattern namePattern(pattern);
  listInto(out, type, path, namePattern, filesOnly, directoriesOnly, includePath, true, false);
}

void AbstractFileSystem::listInto(std::vector<std::string>& out, StorageType type, const std::string& path,
                                  const std::function<bool(const std::string&)>& nameAccepted, bool filesOnly,
                                  bool directoriesOnly, bool includePath, bool recursive, bool nested) const {
  const char* operation = recursive ? "listContentsOfDirectoryRecursive" : "listContentsOfDirectory";
  std::string resolvedRoot;
  const std::string absolute = resolve(type, path, &resolvedRoot);
  boost::system::error_code error;
  fs::directory_iterator iterator;
  if (nested) {
    // A sub-folder that cannot be opened ends only its own walk.
    iterator = fs::directory_iterator(absolute, error);
    if (error) {
      printf("\n error %s: %s", operation, error.message().c_str());
      return;
    }
  } else {
    // Opening a path that is not a folder raises the library's own error.
    iterator = fs::directory_iterator(absolute);
  }
  const fs::directory_iterator end;
  while (iterator != end) {
    const fs::path& entry = iterator->path();
    const std::string name = entry.filename().string();
    const fs::file_status linkStatus = fs::symlink_status(entry, error);
    const bool isLink = !error && fs::is_symlink(linkStatus);
    if (!isLink || isWithin(fs::path(resolvedRoot), resolvedPathOf(entry.string()))) {
      const fs::file_status status = statusOf(entry.string());
      const bool listed = (!filesOnly || fs::is_regular_file(status)) &&
                          (!directoriesOnly || fs::is_directory(status)) && nameAccepted(name);
      if (listed) out.push_back(includePath ? join(path, name) : name);
      // Links to folders are listed but not walked: a link to an enclosing
      // folder would make the walk endless.
      if (recursive && !isLink && fs::is_directory(status)) {
        listInto(out, type, join(path, name), nameAccepted, filesOnly, directoriesOnly, includePath, true, true);
      }
    }
    iterator.increment(error);
    if (error) {
      printf("\n error %s: %s", operation, error.message().c_str());
      break;
    }
  }
}

SPData AbstractFileSystem::loadFile(const std::string& absolutePath) {
  // Non-blocking, so that a FIFO cannot stall the open; a regular file
  // ignores the flag.
  FileDescriptor file(::open(absolutePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status;
  if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    VREK_THROW(IllegalArgumentException, cannotOpenText(absolutePath));
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  const std::string reserveText = "Cannot reserve enough memory (" + std::to_string(size) +
                                  " bytes) to read the given '" + absolutePath + "' file path.";
  if (size > UINT32_MAX) VREK_THROW(IllegalStateException, reserveText);
  SPData data;
  try {
    data = std::make_shared<Data>(static_cast<uint32_t>(size));
  } catch (const std::bad_alloc&) {
    VREK_THROW(IllegalStateException, reserveText);
  }
  uint64_t done = 0;
  while (done < size) {
    const ssize_t count = ::read(file.get(), data->getData() + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<uint64_t>(count);
  }
  if (done != size) {
    VREK_THROW(IllegalStateException, "Error reading the '" + std::to_string(size) + " bytes' block of the given '" +
                                          absolutePath + "' file path.");
  }
  return data;
}

void AbstractFileSystem::saveFile(const std::string& absolutePath, const SPData& data) {
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  fs::path target(absolutePath);
  const fs::path parent = target.parent_path();
  if (!parent.empty() && !fs::exists(statusOf(parent.string()))) {
    // A failure here raises the path library's own error.
    fs::create_directories(parent);
  }
  // A link is saved through: its target gets the new content and the link
  // stays. A dangling link is replaced.
  struct stat linkStatus;
  if (lstat(absolutePath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
    boost::system::error_code error;
    const fs::path linked = fs::canonical(target, error);
    if (!error) target = linked;
  }
  struct stat targetStatus;
  const bool replacing = ::stat(target.c_str(), &targetStatus) == 0;
  if (replacing && S_ISDIR(targetStatus.st_mode)) throwCannotCreate(absolutePath, EISDIR);

  const std::string folder = target.parent_path().string();
  const std::string name = target.filename().string();
  std::string temporaryPath;
  int descriptor = -1;
  for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
    temporaryPath = join(folder, temporaryNameFor(name));
    // O_EXCL never follows a link at the final element.
    descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) throwCannotCreate(absolutePath, errno);
  FileDescriptor file(descriptor);

  // A replaced file keeps its permissions; a new one gets those the umask
  // gives.
  if (replacing) (void)fchmod(file.get(), targetStatus.st_mode & 07777);
  const uint8_t* bytes = data->getData();
  const uint32_t size = data->getSize();
  uint32_t done = 0;
  bool written = true;
  while (done < size) {
    const ssize_t count = ::write(file.get(), bytes + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    done += static_cast<uint32_t>(count);
  }
  written = written && fsync(file.get()) == 0;
  written = file.close() && written;
  written = written && ::rename(temporaryPath.c_str(), target.c_str()) == 0;
  if (!written) {
    ::unlink(temporaryPath.c_str());
    VREK_THROW(IllegalStateException, writeErrorText(size, absolutePath));
  }
  // Makes the rename itself durable; the content is already on disk, so a
  // failure here is not the save's.
  FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)fsync(directory.get());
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

}  // namespace io
}  // namespace tarvo

// The portable file system: every FileSystem operation over the storage
// roots that a platform subclass gives through isStorageAvailable and
// getStoragePath, plus static helpers on absolute paths and file contents.
//
// Confinement (see FileSystem.h) is checked on every call, against the root
// as the subclass answers it at that moment. Symbolic links are followed by
// the status tests and by loads, but only while they stay inside the root:
// a path whose resolved location lies outside the resolved root is refused,
// and listings leave such entries out. The check and the use are two steps,
// so a link swapped in between by another process is not caught; pages have
// no way to make links through this interface.
//
// Saves are atomic: the bytes go to a new file beside the target, are flushed
// to disk, and the new file is renamed over the target; a failed save leaves
// the old file whole and removes its temporary file.
//
// Stateless; safe on any thread as long as the subclass's roots are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace io {

class AbstractFileSystem;
typedef std::shared_ptr<AbstractFileSystem> SPAbstractFileSystem;

class AbstractFileSystem : public Object, public FileSystem {
 public:
  ~AbstractFileSystem() override;

  std::string getAbsolutePath(StorageType type, const std::string& path) const override;
  bool exists(StorageType type, const std::string& path) const override;
  SPData loadFile(StorageType type, const std::string& path) const override;
  void saveFile(StorageType type, const std::string& path, const SPData& data) const override;
  void deleteFile(StorageType type, const std::string& path) const override;
  bool isFile(StorageType type, const std::string& path) const override;
  uint64_t getFileSize(StorageType type, const std::string& path) const override;
  std::string loadStringFromFile(StorageType type, const std::string& path, StringEncoding* encoding) const override;
  void createDirectory(StorageType type, const std::string& path) const override;
  std::vector<std::string> listContentsOfDirectory(StorageType type, const std::string& path,
                                                   const std::string& pattern, bool filesOnly, bool directoriesOnly,
                                                   bool includePath) const override;
  void listContentsOfDirectoryRecursive(std::vector<std::string>& out, StorageType type, const std::string& path,
                                        const std::string& pattern, bool filesOnly, bool directoriesOnly,
                                        bool includePath) const override;
  bool isDirectory(StorageType type, const std::string& path) const override;

  // Reads a whole regular file. IllegalArgumentException when it cannot be
  // opened or is not a regular file; IllegalStateException when it does not
  // fit a buffer or cannot be read whole.
  static SPData loadFile(const std::string& absolutePath);
  // Atomically replaces the file with data, creating missing parent folders.
  // NullPointerException for null data; IllegalArgumentException when the
  // file cannot be created; IllegalStateException when writing, flushing or
  // renaming fails.
  static void saveFile(const std::string& absolutePath, const SPData& data);
  // Removes a file or a folder tree, ignoring every error. A symbolic link
  // is removed itself, never what it points to.
  static void deletePath(const std::string& absolutePath);
  // The content type told from the leading bytes; FILE_FORMAT_UNKNOWN for
  // null, empty or unrecognised data.
  static FileFormat getFileFormat(const SPData& data);
  // The last element of the path ("." for a path ending in '/').
  static std::string getFileName(const std::string& path);
  // The path without its last element; the path unchanged when it has no
  // parent.
  static std::string getParentPath(const std::string& path);
  // The text after the last '.' of the last path element; empty when that
  // element has no '.' or ends with it.
  static std::string getFileExtension(const std::string& path);

 private:
  // The absolute path of path in the storage, after the confinement checks;
  // the resolved root is stored through resolvedRoot when it is not null.
  std::string resolve(StorageType type, const std::string& path, std::string* resolvedRoot = nullptr) const;
  // Appends the entries of one folder whose names nameAccepted takes to out,
  // and with recursive those of its sub-folders (nested for those).
  void listInto(std::vector<std::string>& out, StorageType type, const std::string& path,
                const std::function<bool(const std::string&)>& nameAccepted, bool filesOnly, bool directoriesOnly,
                bool includePath, bool recursive, bool nested) const;
};

}  // namespace io
}  // namespace tarvo

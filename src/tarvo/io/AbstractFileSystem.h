// The portable file system: every FileSystem operation over the storage
// roots that a platform subclass gives through isStorageAvailable and
// getStoragePath, plus static helpers on absolute paths and file contents.
//
// Confinement (see FileSystem.h) is checked on every call, against the root
// as the subclass answers it at that moment. Every path is opened beneath a
// handle on its root (OpenBeneath.h), so the check and the use cannot be
// told apart by a link swapped in between: symbolic links are followed by
// the status tests, loads and saves only while they stay beneath the root
// (a link with an absolute target never does), listings leave out the links
// that lead elsewhere, and deletions and folder walks never follow a link.
// Beyond the checks of FileSystem.h, a path is refused with
// IllegalArgumentException when it holds a name longer than NAME_MAX bytes,
// when it is PATH_MAX bytes or longer with its root, when it names a
// temporary file of a save, and when its resolution fails for any reason
// other than something missing on the way (a link loop, say; a failure of the
// system itself, such as running out of descriptors, gives
// IllegalStateException). The root itself cannot be deleted.
//
// Saves are atomic: the bytes go to a new file beside the target (a hidden
// name ending in ".tmp-" and 12 hexadecimal digits), are flushed to disk, and
// the new file is renamed over the target; a failed save leaves the old file
// whole and removes its temporary file. Temporary files are never listed;
// those of saves that never finished (the process was killed) are removed by
// removeStaleTemporaryFiles, which platforms call when a storage starts.
// Failures carry the system's reason in their text.
//
// The only state is the process folder (getProcessFolder), made under a
// lock; safe on any thread as long as the subclass's roots are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/io/ProcessFolder.h"

struct stat;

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
  std::string getProcessFolder() const override;

  // Removes the process folder now (also done by the destructor).
  void removeProcessFolder();

  // Removes, in the storage's whole tree, the temporary files of saves that
  // never finished: those no save holds locked, whatever their age (a save
  // holds its file locked from its creation to its rename, in any process).
  // In the temporary storage, the process folders of processes that died
  // go too. Links are not followed; errors are ignored. Does nothing for a
  // storage without a root.
  void removeStaleTemporaryFiles(StorageType type) const;

  // Reads a whole regular file. IllegalArgumentException when it cannot be
  // opened or is not a regular file; IllegalStateException when it does not
  // fit a buffer or cannot be read whole.
  static SPData loadFile(const std::string& absolutePath);
  // Atomically replaces the file with data, creating missing parent folders.
  // NullPointerException for null data; IllegalArgumentException when the
  // file cannot be created; IllegalStateException when a folder cannot be
  // made or writing, flushing or renaming fails.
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
  // The relative path with empty and "." elements dropped and ".." elements
  // resolved against the elements before them, into normalised. False when
  // a ".." has nothing left to remove: the path climbs above its start.
  // False too when the path holds a NUL byte: no file name has one, and the
  // system would read the path only up to it, so what was checked here
  // would not be what is opened.
  static bool normaliseRelative(const std::string& path, std::string& normalised);

 private:
  mutable std::mutex processFolderLock;
  mutable std::unique_ptr<ProcessFolder> processFolder;

  // A path checked as text: its normalised form beneath the root (empty for
  // the root itself), the root and the two joined.
  struct Location {
    std::string relative;
    std::string root;
    std::string absolute;
  };
  // The checks that need no file: NUL characters, absolute and climbing
  // paths, storages without a root, over-long names and paths, temporary
  // names. Throws IllegalArgumentException.
  Location locate(StorageType type, const std::string& path) const;
  // Opens location's path (following links beneath the root) with O_PATH;
  // -1 when something on the way is missing (rootFolder -1 included).
  // Refuses every other failure, naming path.
  static int resolve(const Location& location, int rootFolder, const std::string& path);
  // The status of what path leads to; false when it is missing.
  bool statusOf(StorageType type, const std::string& path, struct stat& status) const;
  // Appends the entries of one folder whose names nameAccepted takes to out,
  // and with recursive those of its sub-folders.
  void listInto(std::vector<std::string>& out, StorageType type, const std::string& path,
                const std::function<bool(const std::string&)>& nameAccepted, bool filesOnly, bool directoriesOnly,
                bool includePath, bool recursive) const;
};

}  // namespace io
}  // namespace tarvo

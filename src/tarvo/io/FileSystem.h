// The file system service: every file the system reads or writes is named by
// a storage type and a path relative to that storage's root folder.
//
// What a port owes: the root folder of each storage type (getStoragePath) and
// whether the storage can be used (isStorageAvailable). AbstractFileSystem
// implements every other operation over those roots.
//
// Paths are confined to their storage: a path is read as relative to the
// root, "." and ".." are resolved lexically, and a path that is absolute or
// climbs above the root, or that leads out of the root through a symbolic
// link, is refused with IllegalArgumentException by every operation that
// takes one (AbstractFileSystem.h tells the rest of the rules). APP_STORAGE is read-only: saving, deleting and creating folders
// there throw IllegalStateException before touching anything.
//
// Operations may be called from any thread; two writers of one path are not
// coordinated (each save is atomic, the last one wins).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/StringEncoding.h"

namespace tarvo {
namespace io {

class FileSystem;
typedef std::shared_ptr<FileSystem> SPFileSystem;

class FileSystem {
 public:
  // The names are also the text form read by stringToStorageType.
  enum StorageType : int32_t {
    APP_STORAGE = 0,        // the application's own resources; read-only
    INTERNAL_STORAGE = 1,   // private data of the application
    EXTERNAL_STORAGE = 2,   // shared or external data
    TEMPORARY_STORAGE = 3,  // scratch files that the system may discard
    DOCUMENTS_STORAGE = 4,  // user documents
  };

  // Content types told from leading bytes; the hundreds group the kinds
  // (1 images, 2 video, 3 audio, 4 archives, 10 XML, 11 Flash).
  enum FileFormat : int32_t {
    FILE_FORMAT_JPEG = 100,
    FILE_FORMAT_PNG = 101,
    FILE_FORMAT_GIF = 102,
    FILE_FORMAT_BMP = 103,
    FILE_FORMAT_MOV = 201,
    FILE_FORMAT_MP4 = 202,
    FILE_FORMAT_MPEG = 203,
    FILE_FORMAT_FLV = 204,
    FILE_FORMAT_MP3 = 301,
    FILE_FORMAT_WMA = 302,
    FILE_FORMAT_FLAC = 303,
    FILE_FORMAT_ZIP = 401,
    FILE_FORMAT_GZIP = 402,
    FILE_FORMAT_RAR = 403,
    FILE_FORMAT_XML = 1001,
    FILE_FORMAT_SWF = 1101,
    FILE_FORMAT_UNKNOWN = 99999,
  };

  virtual ~FileSystem();

  virtual bool isStorageAvailable(StorageType type) const = 0;
  // The absolute root folder of the storage; empty for a type that has none.
  virtual std::string getStoragePath(StorageType type) const = 0;
  // The root, "/" and the normalised path; the root alone for an empty path.
  virtual std::string getAbsolutePath(StorageType type, const std::string& path) const = 0;
  // Status tests follow symbolic links; a path with something missing on the
  // way counts as absent.
  virtual bool exists(StorageType type, const std::string& path) const = 0;
  // The whole file in a new buffer; an empty file gives empty data.
  virtual SPData loadFile(StorageType type, const std::string& path) const = 0;
  // Replaces the whole file atomically, creating missing parent folders (a
  // folder that cannot be made raises IllegalStateException).
  virtual void saveFile(StorageType type, const std::string& path, const SPData& data) const = 0;
  // Removes a file or a whole folder tree; errors are ignored. A path that
  // names the storage's root ("", ".", "a/..") is refused with
  // IllegalArgumentException.
  virtual void deleteFile(StorageType type, const std::string& path) const = 0;
  virtual bool isFile(StorageType type, const std::string& path) const = 0;
  // The size of a regular file; 0 for anything else or on error.
  virtual uint64_t getFileSize(StorageType type, const std::string& path) const = 0;
  // The file decoded into UTF-8 (StringUtils::dataToString); the detected
  // encoding is stored through encoding when it is not null.
  virtual std::string loadStringFromFile(StorageType type, const std::string& path,
                                         StringEncoding* encoding) const = 0;
  // Creates the folder with its missing parents; an existing path is left
  // alone.
  virtual void createDirectory(StorageType type, const std::string& path) const = 0;
  // The entries of one folder, in the order the operating system gives them;
  // empty when nothing exists at path. pattern, when not empty, is a
  // Perl-syntax regular expression that must match the whole name. With
  // includePath each entry is path + "/" + name. A path that is not a folder
  // raises IllegalArgumentException, and a pattern that is not a valid
  // expression the expression library's own error (a std::exception).
  virtual std::vector<std::string> listContentsOfDirectory(StorageType type, const std::string& path,
                                                           const std::string& pattern, bool filesOnly,
                                                           bool directoriesOnly, bool includePath) const = 0;
  // As listContentsOfDirectory over the whole tree, depth first, appending
  // to out; a folder's own entry comes before its contents. Names that the
  // pattern or the kind filters leave out are still walked; links to folders
  // are listed but not walked.
  virtual void listContentsOfDirectoryRecursive(std::vector<std::string>& out, StorageType type,
                                                const std::string& path, const std::string& pattern,
                                                bool filesOnly, bool directoriesOnly, bool includePath) const = 0;
  virtual bool isDirectory(StorageType type, const std::string& path) const = 0;
  // A folder of TEMPORARY_STORAGE that only this process uses (its path
  // relative to that storage), made on first use and removed with all it
  // holds when the file system ends; the next start of the storage removes
  // one whose process died. Other processes of the same application never
  // meet in it. IllegalStateException when it cannot be made.
  virtual std::string getProcessFolder() const = 0;

  // The storage type whose name (exact, case-sensitive) is given;
  // IllegalArgumentException for any other text.
  static StorageType stringToStorageType(const std::string& name);

  // Renames a damaged stored file aside, to its name, ".corrupt-" and a UTC
  // timestamp (and "-2", "-3", ... when that is taken), so that nothing
  // overwrites it and it can still be looked at. The new name (beside the
  // file), or empty when the rename failed.
  static std::string setAside(const FileSystem& fileSystem, StorageType type, const std::string& path);
};

}  // namespace io
}  // namespace tarvo

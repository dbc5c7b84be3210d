// The Linux file system service: the storage roots of one application.
//
//   APP_STORAGE        the page's own folder, read-only; none until the host
//                      sets it (the storage is unavailable until then)
//   INTERNAL_STORAGE   $XDG_DATA_HOME/mirethjs/<app id>/internal
//   DOCUMENTS_STORAGE  $XDG_DATA_HOME/mirethjs/<app id>/documents
//   EXTERNAL_STORAGE   $XDG_DATA_HOME/mirethjs/<app id>/external
//   TEMPORARY_STORAGE  $TMPDIR/mirethjs-<user id>/<app id>
//
// $XDG_DATA_HOME defaults to ~/.local/share and $TMPDIR to /tmp when unset,
// empty or relative. The folders are made when something is written to
// them; construction only makes sure that the application's data folder
// exists (a failure is logged and construction goes on), and claims the
// user's folder in the shared temporary folder: created private to the user,
// and refused (the temporary storage is then unavailable) when it already
// exists as anything but a folder of this user that others cannot write to,
// since another user could have planted it. Each writable storage starts
// (at construction, and when the host sets its root) by removing the
// temporary files that saves killed part-way left in it.
//
// The host may replace any root with setStoragePath (tests use temporary
// folders). Roots are read and replaced under a lock, so any thread may use
// the file system while the host sets them.
#pragma once

#include <mutex>
#include <string>

#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace io {

class LinuxFileSystem;
typedef std::shared_ptr<LinuxFileSystem> SPLinuxFileSystem;

class LinuxFileSystem : public AbstractFileSystem {
 public:
  static constexpr const char* DEFAULT_APP_ID = "default";

  // appId names the application's folders: IllegalArgumentException when it
  // is empty, ".", "..", or holds a '/' or a NUL character.
  explicit LinuxFileSystem(const std::string& appId = DEFAULT_APP_ID);
  ~LinuxFileSystem() override;

  // True for a storage type that has a root folder.
  bool isStorageAvailable(StorageType type) const override;
  // The root folder; empty for an unavailable storage and for a value
  // above DOCUMENTS_STORAGE.
  std::string getStoragePath(StorageType type) const override;

  // Replaces the root of a storage; a relative path is taken from the
  // current folder now, an empty one makes the storage unavailable.
  // IllegalArgumentException for a value above DOCUMENTS_STORAGE.
  void setStoragePath(StorageType type, const std::string& path);

  const std::string& getAppId() const { return appId; }
  // The folder that holds the internal, documents and external roots.
  const std::string& getDataFolder() const { return dataFolder; }

 private:
  static constexpr int STORAGE_COUNT = DOCUMENTS_STORAGE + 1;

  const std::string appId;
  std::string dataFolder;
  mutable std::mutex mutex;
  std::string roots[STORAGE_COUNT];
};

}  // namespace io
}  // namespace tarvo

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
// temporary files that saves killed part-way left in it, and the temporary
// storage the process folders of processes that died (ProcessFolder); what
// a live process of the same application uses is never removed.
//
// Every game has its own application id, so its storages are its own; the
// host derives one from the game's folder or address (appIdForFolder,
// appIdForAddress) or takes the user's.
//
// The host may replace any root with setStoragePath (tests use temporary
// folders). Roots are read and replaced under a lock, so any thread may use
// the file system while the host sets them.
#pragma once

#include <cstddef>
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

  // The longest application id.
  static constexpr size_t MAX_APP_ID_LENGTH = 64;

  // appId names the application's folders: IllegalArgumentException unless
  // isValidAppId takes it.
  explicit LinuxFileSystem(const std::string& appId = DEFAULT_APP_ID);

  // Whether id can name an application's folders: 1 to MAX_APP_ID_LENGTH
  // ASCII letters, digits, '.', '_' and '-', the first a letter or a digit
  // (so no "..", no '/', nothing hidden).
  static bool isValidAppId(const std::string& id);
  // The application id of the game in a local folder (absolute): the
  // folder's name made safe and cut to 40 characters, '-', and 16
  // hexadecimal digits of a hash of the folder's real path, so that two
  // games with one name in different places differ and a game keeps its id
  // from run to run.
  static std::string appIdForFolder(const std::string& folder);
  // The application id of a game at an http or https address: the host made
  // safe, '-', and the hash of the address's scheme, host, port and folder
  // (letter case of scheme and host, query and fragment do not count).
  static std::string appIdForAddress(const std::string& address);
  // The folder that holds an application's storages:
  // $XDG_DATA_HOME/mirethjs/<appId>; empty without a home folder.
  static std::string dataFolderFor(const std::string& appId);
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

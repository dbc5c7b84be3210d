// Where a page may write files, and what it is told of them: the one gate
// of every page API that writes a file (canvas mirethSave, XMLHttpRequest
// mirethSetOutputFile, the application extension's captureScreen) and of
// existsPath.
//
// A page writes to the temporary, documents and external storages only. The
// application storage is read-only, and the internal storage keeps the
// runtime's own files (local storage, the ciphered preferences, the
// resource configuration, the device id, ...), which a page may neither
// overwrite nor replace. In the storages a page writes to, the names the
// runtime reads back are refused too: the preferences file (a copy in the
// documents storage is moved over the internal one at start-up), local
// storage's files (a documents copy is moved in as well), the process
// folders of the temporary storage (the downloads) and the audio system's
// download cache. A name must be relative, without "..", and name a file:
// never the storage's root itself nor a folder, so a write cannot replace a
// storage or a folder with a picture.
//
// Each remote origin ("scheme://host:port") has a folder of its own in each
// of the three storages, beneath ORIGINS_FOLDER, as its local storage is its
// own: a remote page's names are beneath that folder, so it reads and
// overwrites neither a local game's files nor another site's. Local pages'
// names are beneath the storages' roots, where they always were. A remote
// page is told the name beneath its storage, never a path of the machine; a
// local page the file's file URL.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace js {

class PageFiles {
 public:
  // The folder, in each storage a page writes to, that holds the remote
  // origins' folders.
  static const char* const ORIGINS_FOLDER;
  // The origin of a page that is remote but names none, or of a caller
  // without a page: never the local pages'.
  static const char* const UNKNOWN_REMOTE_ORIGIN;

  // A file of a page: where it is and the page's own name for it.
  struct File {
    io::FileSystem::StorageType type = io::FileSystem::TEMPORARY_STORAGE;
    // Beneath the storage's root, the origin's folder included.
    std::string path;
    // The page's name, normalised: "." and empty elements dropped.
    std::string name;
  };

  // The file a page of origin (empty for a local page) writes when it names
  // name in the storage type. IllegalArgumentException with the reason,
  // prefixed with "<caller>: " when caller is not empty, when the page may
  // not write it.
  static File writable(io::FileSystem::StorageType type, const std::string& name, const std::string& origin,
                       const std::string& caller);
  // The file a page of origin looks at when it names name in type; false
  // for a name that climbs out of its storage, and for a remote page's
  // name in a storage other than the three it writes to.
  static bool readable(io::FileSystem::StorageType type, const std::string& name, const std::string& origin,
                       File& file);
  // What the page is told of file: the name beneath its storage for a
  // remote page, "file://" and the absolute path for a local one.
  static std::string answer(const File& file, const std::string& origin);
  // The origin's folder beneath a storage's root ("" for a local page):
  // ORIGINS_FOLDER, "/" and the origin made a file name.
  static std::string originFolder(const std::string& origin);
  // The origin of the page at url ("scheme://host:port" for an http or
  // https page, else empty: a local page).
  static std::string originOfPage(const std::string& url);
  // The origin of the document context's page: a remote page whose address
  // names no origin still gets one of its own, never the local pages'.
  static std::string originOfPage(const class PageRuntime& context);
  // The origin of the page of the call's context (PageRuntime::of),
  // whichever page is current: a page's file rights are its own.
  // IllegalStateException for a context of no page, which has no rights.
  static std::string originOfCaller(JSContextRef ctx);
  // Whether path of type (beneath the storage's root) lies in the remote
  // sites' folder: such a file never runs as a local page.
  static bool isRemoteSitesFile(io::FileSystem::StorageType type, const std::string& path);
  // Whether path of type is one of the runtime's own files or folders.
  static bool isRuntimeFile(io::FileSystem::StorageType type, const std::string& path);
};

}  // namespace js
}  // namespace tarvo

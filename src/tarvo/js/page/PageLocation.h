// Where the running page came from, and the rules that turn what the page
// names into something to read.
//
// A page is local (a folder or file of a storage) or remote (a web
// address). A local path is resolved against the page folder and
// normalised lexically to a path beneath its storage's root; one that
// would climb above the root is refused before anything is opened (the
// file system then confines what is opened, links leading out of the root
// included). A local page's file URLs are read from the storage they lie
// beneath (its own, or one where pages save files); any other file URL is
// refused. A remote page reads no file URL at all: its relative paths
// resolve against its address. Reads the application's file system for
// the storages' roots. Main thread only.
#pragma once

#include <string>

#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace js {

class PageLocation {
 public:
  // The host name that marks pages of the application's own folder when
  // they are addressed as http URLs.
  static constexpr const char* PSEUDO_HOST = "mirethjslocalhost";

  // Removes everything from the start of text through the first
  // PSEUDO_HOST, so http://<pseudo host>/img/a.png becomes /img/a.png.
  static void stripPseudoHost(std::string& text);
  // True for a URL that the HTTP request sends over the network or reads as
  // a file URL (the schemes http, https, ftp or file in any letter case).
  static bool isValidURL(const std::string& text);
  // True for a URL with the file scheme ("file:", any letter case).
  static bool isFileURL(const std::string& text);

  // The page's location; survives everything but the next page.
  void setURL(const std::string& value) { url = value; }
  const std::string& getURL() const { return url; }
  // From the first "?" of the page's URL to its end; "" when none.
  void setURLQuery(const std::string& value) { urlQuery = value; }
  const std::string& getURLQuery() const { return urlQuery; }
  // The folder (local path or URL) relative paths are resolved against:
  // baseURL always ends with "/"; rootURL is a remote page's scheme and host
  // or a local page's folder without the trailing "/". A URL's folder ends
  // at the last "/" before its query or fragment.
  void setBasePath(io::FileSystem::StorageType type, const std::string& path);
  const std::string& getBaseURL() const { return baseURL; }
  const std::string& getRootURL() const { return rootURL; }
  // A remote page's path and query; "" for a local page.
  std::string getURLPath() const;
  io::FileSystem::StorageType getStorageType() const { return storageType; }
  bool isRemote() const { return remote; }

  // True when url is a file URL that the page may not read: every file URL
  // of a remote page, and for a local page one that resolveFileURL does not
  // take.
  bool refusesFileURL(const std::string& url) const;
  // A local page's file URL ("file://", an empty host or "localhost", an
  // absolute path; escapes decoded) as a file of a storage: beneath the
  // page's own storage, or beneath the temporary, documents or external
  // storage. False, with path emptied, for a remote page and for any other
  // file URL: one beneath the internal storage (the runtime's own files) or
  // outside every storage.
  bool resolveFileURL(const std::string& url, io::FileSystem::StorageType& type, std::string& path) const;
  // Where the page may navigate with text: resolvePath's storage and path.
  // A remote page takes only an http or https address, so what it names
  // never loads as a local page. False, with path emptied, when refused.
  bool resolveNavigation(const std::string& text, io::FileSystem::StorageType& type, std::string& path) const;
  // The URL a navigation goes to, for the runtime's navigation policy: text
  // is the target as the page gave it, type and path where resolveNavigation
  // placed it. The page's own text when, after the pseudo host, it names a
  // scheme but is no address the runtime loads ("javascript:alert(1)",
  // "http://"); else the address the path holds; else the file URL of the
  // path beneath its storage's root. Empty when no file system can place it.
  static std::string navigationURL(const std::string& text, io::FileSystem::StorageType type,
                                   const std::string& path);
  // Resolves path in place against the page's location and sets type to
  // the storage it is read from (EXTERNAL_STORAGE for URLs). A local path
  // is joined to the page folder (to the storage root's page folder when it
  // starts with "/"), cut at its first "?", and normalised lexically; false,
  // with path emptied, when it would climb above the storage root. A file
  // URL is resolveFileURL's storage and path.
  bool resolvePath(io::FileSystem::StorageType& type, std::string& path) const;
  // The absolute form of text: a URL as it is, a remote page's relative
  // URL joined to its base, a local path as an absolute file path (empty
  // when it would leave the storage root).
  std::string resolveURL(const std::string& text) const;
  // The local part of resolvePath: false, with path emptied, when path
  // climbs above the root.
  bool resolveLocalPath(std::string& path) const;
  // Whether the (pseudo-host-stripped) text is fetched over HTTP: every
  // resource of a remote page, and a network URL of a local page.
  bool isRemoteResource(const std::string& stripped) const {
    return remote || (isValidURL(stripped) && !isFileURL(stripped));
  }

 private:
  std::string url;
  std::string urlQuery;
  std::string baseURL;
  std::string rootURL;
  io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
  bool remote = false;
};

}  // namespace js
}  // namespace tarvo

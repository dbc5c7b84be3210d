// Where the page at a URL lives: a storage and a path in it.
//
// - A URL that is not a file URL ("file:" scheme) is EXTERNAL_STORAGE with
//   the whole URL.
// - A file URL gives its path: a host other than none or "localhost" is
//   refused, the query and fragment are dropped, %XX escapes are decoded (a
//   malformed escape or a NUL byte is refused), and the path is normalised
//   (repeated slashes, "." and ".." resolved; ".." never climbs above "/").
//   A path whose last element has no extension and that does not end with
//   "/" names a folder: "/" is appended.
// - The path is then looked for under the roots in this order: the bundle
//   (APP_STORAGE), the documents (DOCUMENTS_STORAGE), the temporary folder
//   (TEMPORARY_STORAGE). A path is under a root when the root's whole path
//   components start it: "/games/app-old/x.html" is not under "/games/app".
//   Its path in that storage is the rest, relative to the root ("" for the
//   root itself, "www/" for the folder www, "game/index.html").
// - A path under none of them is EXTERNAL_STORAGE with the whole
//   (normalised) path.
// Roots are absolute paths, normalised the same way; an empty root is not
// looked at.
#pragma once

#include <string>

#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace mirethjs {

struct StorageRoots {
  std::string bundle;
  std::string documents;
  std::string temporary;
};

struct StorageLocation {
  io::FileSystem::StorageType storageType = io::FileSystem::EXTERNAL_STORAGE;
  std::string path;
};

// False, with the reason in error, for a file URL that is refused (see
// above); location is then unchanged.
bool mapURLToStorage(const std::string& url, const StorageRoots& roots, StorageLocation& location,
                     std::string& error);

// The file URL of an absolute path: every byte but the unreserved ones
// (letters, digits, "-", ".", "_", "~") and "/" is escaped, so that "%",
// "?", "#" and blanks in names survive the way back.
std::string fileURLForPath(const std::string& path);

// path (absolute) with repeated slashes, "." and ".." resolved lexically;
// a trailing "/" is kept. "" for a path that is not absolute.
std::string normaliseAbsolutePath(const std::string& path);

}  // namespace mirethjs
}  // namespace tarvo

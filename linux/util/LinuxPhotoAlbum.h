// The photo album of the Linux platform: a folder of the user's pictures.
//
// The album folder is, in this order: the XDG pictures folder
// (XDG_PICTURES_DIR of the user's user-dirs.dirs, as GLib reads it once per
// process; a setting equal to the home folder means none), created when
// missing; the folder "Pictures" of $HOME when it exists; the documents
// storage of the application's file system, created when missing.
//
// A file is added under the given name, or with "-1", "-2" ... inserted
// before its extension when that name is taken: an existing picture is
// never replaced. The file is created exclusively, written whole and
// flushed to disk; a failed write removes it.
//
// Stateless; any thread.
#pragma once

#include <string>

#include "tarvo/Data.h"

namespace tarvo {
namespace util {

class LinuxPhotoAlbum {
 public:
  // The album folder as above; empty when there is none.
  static std::string getAlbumFolder();
  // Adds the bytes to the album as a new file named after fileName (its
  // last path element; "image" when that is empty, "." or ".."). False,
  // with the reason in error, when there is no album folder or the file
  // cannot be written.
  static bool addFile(const SPData& encoded, const std::string& fileName, std::string& error);
};

}  // namespace util
}  // namespace tarvo

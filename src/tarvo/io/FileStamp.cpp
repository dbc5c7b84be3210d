/*
 * Takes a file's identity from a single stat call and compares two such stamps field by field,
 * telling whether a path still holds the same version.
 */
#include "tarvo/io/FileStamp.h"

#include <sys/stat.h>

namespace tarvo {
namespace io {

FileStamp FileStamp::of(const std::string& absolutePath) {
  FileStamp stamp;
  struct stat status;
  // Any failure of stat, not only a missing file, gives the absent stamp.
  if (::stat(absolutePath.c_str(), &status) != 0) return stamp;
  stamp.present = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modified = status.st_mtim;
  return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
  if (present != other.present) return false;
  return !present || (device == other.device && inode == other.inode && size == other.size &&
                      modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}

}  // namespace io
}  // namespace tarvo

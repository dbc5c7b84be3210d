// Where a page may write files (canvas mirethSave, XMLHttpRequest
// mirethSetOutputFile).
//
// A page writes to the temporary, documents and external storages only. The
// application storage is read-only, and the internal storage keeps the
// runtime's own files (local storage, the ciphered preferences, the
// resource configuration, the device id, ...), which a page may neither
// overwrite nor replace. In the storages a page writes to, the names the
// runtime reads back are refused too: the preferences file (a copy in the
// documents storage is moved over the internal one at start-up) and the
// audio system's download cache in the temporary storage.
#pragma once

#include <string>

#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace js {

class PageFiles {
 public:
  // IllegalArgumentException with the reason, prefixed with "<caller>: "
  // when caller is not empty, when a page may not write path (relative to
  // the root of type; callers refuse absolute paths and "..").
  static void checkWritable(io::FileSystem::StorageType type, const std::string& path, const std::string& caller);
  // Whether path of type is one of the runtime's own files or folders.
  static bool isRuntimeFile(io::FileSystem::StorageType type, const std::string& path);
};

}  // namespace js
}  // namespace tarvo

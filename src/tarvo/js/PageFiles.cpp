/*
 * Decides whether a page may write a path: storages closed to pages are refused by type, then
 * isRuntimeFile compares the path's first component with the reserved names; a refusal is thrown
 * and acceptance simply returns.
 */
#include "tarvo/js/PageFiles.h"

#include "tarvo/Exception.h"
#include "tarvo/audio/AudioSystemOpenAL.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/util/PreferencesToCipheredFile.h"

namespace tarvo {
namespace js {

using io::FileSystem;

bool PageFiles::isRuntimeFile(FileSystem::StorageType type, const std::string& path) {
  if (type == FileSystem::INTERNAL_STORAGE) return true;
  std::string normalised;
  // A path that cannot be normalised counts as no runtime file, so refusing such paths is left to
  // the callers.
  if (!io::AbstractFileSystem::normaliseRelative(path, normalised)) return false;
  // "a/b.txt" gives "a", so a reserved folder covers everything below it; without a '/' the whole
  // name is compared.
  const std::string first = normalised.substr(0, normalised.find('/'));
  if (first == util::PreferencesToCipheredFile::FILE_NAME) return true;
  return type == FileSystem::TEMPORARY_STORAGE && first == audio::AudioSystemOpenAL::URL_RESOURCES_FOLDER;
}

void PageFiles::checkWritable(FileSystem::StorageType type, const std::string& path, const std::string& caller) {
  const std::string prefix = caller.empty() ? std::string() : caller + ": ";
  if (type == FileSystem::APP_STORAGE) throw IllegalArgumentException(prefix + "the application storage is read-only");
  if (type == FileSystem::INTERNAL_STORAGE) {
    throw IllegalArgumentException(prefix +
                                   "INTERNAL_STORAGE keeps the runtime's own files; a page writes to "
                                   "TEMPORARY_STORAGE, DOCUMENTS_STORAGE or EXTERNAL_STORAGE");
  }
  if (isRuntimeFile(type, path)) {
    throw IllegalArgumentException(prefix + "'" + path + "' is a file of the runtime; a page cannot write it");
  }
}

}  // namespace js
}  // namespace tarvo

#include "tarvo/audio/FailedLoads.h"

#include <sys/stat.h>

#include <algorithm>

namespace tarvo {
namespace audio {

bool FailedLoads::Identity::operator==(const Identity& other) const {
  return present == other.present && device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FailedLoads::Identity FailedLoads::identityOf(const std::string& absolutePath) {
  Identity identity;
  struct stat status;
  if (stat(absolutePath.c_str(), &status) != 0) return identity;
  identity.present = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  return identity;
}

bool FailedLoads::find(const std::string& path, const Identity& identity, std::string& message) const {
  std::lock_guard<std::mutex> guard(lock);
  for (const Failure& failure : failures) {
    if (failure.path != path) continue;
    if (!(failure.identity == identity)) return false;
    message = failure.message;
    return true;
  }
  return false;
}

bool FailedLoads::remember(const std::string& path, const Identity& identity, const std::string& message) {
  std::lock_guard<std::mutex> guard(lock);
  for (const Failure& failure : failures) {
    if (failure.path == path && failure.identity == identity && failure.message == message) return false;
  }
  failures.erase(std::remove_if(failures.begin(), failures.end(),
                                [&path](const Failure& failure) { return failure.path == path; }),
                 failures.end());
  if (failures.size() >= CAPACITY) failures.pop_front();
  failures.push_back(Failure{path, identity, message});
  return true;
}

}  // namespace audio
}  // namespace tarvo

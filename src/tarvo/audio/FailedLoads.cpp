/*
 * Both methods scan the deque under one mutex, and remember leaves at most one entry per path, so
 * a lookup can stop at the first entry with a matching path.
 */
#include "tarvo/audio/FailedLoads.h"

#include <algorithm>

namespace tarvo {
namespace audio {

bool FailedLoads::find(const std::string& path, const Identity& identity, std::string& message) const {
  std::lock_guard<std::mutex> guard(lock);
  for (const Failure& failure : failures) {
    if (failure.path != path) continue;
    // No other entry can hold this path, so a changed file ends the search; message stays
    // untouched.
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
  // Comes after the erase: replacing one of 64 entries leaves 63, and no other path is pushed out.
  if (failures.size() >= CAPACITY) failures.pop_front();
  failures.push_back(Failure{path, identity, message});
  return true;
}

}  // namespace audio
}  // namespace tarvo

// What the caller of a remote resource's load hears back from the downloader.
//
// Implemented by whoever loads remote resources with a delegate. Callbacks
// come on the thread the downloader chooses: the local downloader calls back
// at once, on the calling thread, before the manager's call returns. The
// delegate must outlive the calls it was given to.
#pragma once

#include <string>
#include <vector>

namespace tarvo {
namespace util {

class ResourceManagerDelegate {
 public:
  virtual ~ResourceManagerDelegate() = default;

  // The downloader has handled start; started tells whether it runs.
  virtual void downloaderStarted(bool started) = 0;
  // An update check found updates for the resources with these ids.
  virtual void updatesFound(const std::vector<std::string>& ids) = 0;
  // An update check has ended (after updatesFound).
  virtual void updateCheckFinished() = 0;
  // The remote resource with this key is downloaded and not due for an
  // update.
  virtual void resourceUpToDate(const std::string& key) = 0;
  // A download or update of the resource has ended; downloaded tells
  // whether new bytes are in place.
  virtual void resourceDownloaded(const std::string& id, bool downloaded) = 0;
};

}  // namespace util
}  // namespace tarvo

// What the application extension `ext.VREK_APP` of a runtime paired with
// another (the runtime's "bridgeJavaScriptService") serves the same way in
// every such runtime: the forward commands, the paired runtime's page loads
// as page events, and the checks of the pages it loads.
//
// - "forward" (a script; synchronously, or with a callback through
//   makeCallAsync, which hands the callback the result text and the error,
//   null or not), "forwardAvailable" and "setLogForwardCalls" (a Boolean;
//   each synchronous forward is then logged by the flavour). Without a
//   paired runtime "forward" is not served here and ends as an unknown
//   function, and "forwardAvailable" answers false.
// - A synchronous forward waits while the other runtime evaluates; one made
//   while a synchronous forward of either runtime is waiting fails at once
//   (SynchronousForward) instead of waiting on a runtime that waits on it.
// - initialize and finalize clear the forward log flag and join (or leave)
//   the paired runtime's load listeners, then do the base's; its page loads
//   reach the page as the events "forwardpageload" (its URL) and
//   "forwardpagefail" (the error's message).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "tarvo/io/FileSystem.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/ext/ApplicationJSExtension.h"

namespace tarvo {
namespace js {

class PairedApplicationJSExtension : public ApplicationJSExtension, public JavaScriptServiceListener {
 public:
  // Where a load goes.
  struct LoadTarget {
    io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
    std::string path;
  };

  explicit PairedApplicationJSExtension(const Settings& settings);
  ~PairedApplicationJSExtension() override;

  void initialize(const SPJavaScriptService& service) override;
  void finalize(const SPJavaScriptService& service) override;

  // "forward" with a paired runtime evaluates there; everything else as
  // the base.
  void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                     SPError& error) override;

  // JavaScriptServiceListener, for the paired runtime's page loads.
  void onLoadFinished(const SPJavaScriptService& service) override;
  void onLoadFailed(const SPJavaScriptService& service, const SPError& error) override;

  bool isLoggingForwardCalls() const { return logForwardCalls; }

  // The checks of the pages a flavour loads by storage and path:
  // path, relative to the storage's root, in its normalised form;
  // IllegalArgumentException "The path '<shown>' climbs out of <storage>"
  // when it would climb above the root, or starts with "/" unless
  // rootedAllowed.
  static std::string beneathRoot(const std::string& path, const std::string& shown,
                                 io::FileSystem::StorageType storageType, bool rootedAllowed);
  // IllegalArgumentException for INTERNAL_STORAGE, which keeps the
  // runtime's own files, not pages.
  static void refuseInternalStorage(io::FileSystem::StorageType storageType, const std::string& shown);

 protected:
  // The paired runtime; null without one.
  virtual SPJavaScriptService bridge() const = 0;
  // Logs the script of a synchronous forward (called while forward calls
  // are logged).
  virtual void logForwardCall(const std::string& script) = 0;

  // Serves "forward", "forwardAvailable" and "setLogForwardCalls" as the
  // header says: true, with the call's result, when it served the call;
  // false for any other name and for a "forward" it does not serve.
  bool makeForwardCall(const std::string& functionName, const std::vector<SPObject>& arguments, SPObject& result);


 private:
  bool logForwardCalls = false;
};

}  // namespace js
}  // namespace tarvo

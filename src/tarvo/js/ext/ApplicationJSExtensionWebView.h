// The web-view runtime's application extension `ext.VREK_APP`: the common
// application API (ApplicationJSExtension) and the commands that drive the
// web view holding the page and reach the other runtime.
//
// - The web view: "show" (no argument: full screen; exactly four Numbers
//   x, y, width, height: that rectangle; four arguments of which one is not
//   a Number: full screen), "hide", "reload", and "loadPath" / "loadURL"
//   (one argument: a path or URL resolved against the page's base as the
//   runtime resolves it; two or more: a path and the name of one of the
//   five storages, the path relative to that storage's root, or a URL,
//   which names no storage). Any other storage name, a local path that
//   climbs out of its storage and INTERNAL_STORAGE (the runtime's own
//   files, not pages) are refused with IllegalArgumentException. Without an
//   argument "loadPath" and "loadURL" are not served here and end as
//   unknown functions.
// - The paired runtime (the runtime's "bridgeJavaScriptService"): "forward"
//   (synchronously, or with a callback through makeCallAsync, which hands
//   the callback the result text and the error, null or not),
//   "forwardAvailable", "setLogForwardCalls" (a Boolean; each synchronous
//   forward then logs its script at info level). Its page loads reach the
//   page as the events "forwardpageload" (its URL) and "forwardpagefail"
//   (the error's message). Without a paired runtime "forward" ends as an
//   unknown function and "forwardAvailable" answers false.
//
// A synchronous forward waits while the other runtime evaluates; one made
// while a synchronous forward of either runtime is waiting fails at once
// (SynchronousForward) instead of waiting on a runtime that waits on it.
//
// The runtime calls initialize at the start of every page load of the web
// view; from then on the extension listens to the paired runtime's loads
// (once, however often it is initialized). Holds its runtime weakly: the
// runtime holds its extensions. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/io/FileSystem.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/ext/ApplicationJSExtension.h"

namespace com {
namespace merovand {
namespace service {
namespace js {
class JavaScriptServiceWebView;
}
}  // namespace service
}  // namespace merovand
}  // namespace com

namespace tarvo {
namespace js {

class ApplicationJSExtensionWebView : public ApplicationJSExtension, public JavaScriptServiceListener {
 public:
  typedef std::weak_ptr<com::merovand::service::js::JavaScriptServiceWebView> Runtime;

  // Where a load goes.
  struct LoadTarget {
    io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
    std::string path;
  };

  ApplicationJSExtensionWebView(const Runtime& runtime, const Settings& settings);
  ~ApplicationJSExtensionWebView() override;

  // Clear the forward log flag and join (or leave) the paired runtime's load
  // listeners, then the base's.
  void initialize(const SPJavaScriptService& service) override;
  void finalize(const SPJavaScriptService& service) override;

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;
  void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                     SPError& error) override;

  // url resolved against the runtime's base: an address stays as it is
  // (EXTERNAL_STORAGE); a relative path joins the base's path in the base's
  // storage, or resolves against the base address.
  void resolvePath(const std::string& url, io::FileSystem::StorageType& storageType, std::string& path) override;
  // The arguments of "loadPath" and "loadURL" (at least one), read and
  // checked as the header says; IllegalArgumentException when refused.
  LoadTarget parseLoadArguments(const std::vector<SPObject>& arguments);

  // JavaScriptServiceListener, for the paired runtime's page loads.
  void onLoadFinished(const SPJavaScriptService& service) override;
  void onLoadFailed(const SPJavaScriptService& service, const SPError& error) override;

  bool isLoggingForwardCalls() const { return logForwardCalls; }

 private:
  std::shared_ptr<com::merovand::service::js::JavaScriptServiceWebView> lockRuntime() const;
  // The paired runtime; null without one.
  SPJavaScriptService bridge() const;

  Runtime runtime;
  bool logForwardCalls = false;
};

typedef std::shared_ptr<ApplicationJSExtensionWebView> SPApplicationJSExtensionWebView;

}  // namespace js
}  // namespace tarvo

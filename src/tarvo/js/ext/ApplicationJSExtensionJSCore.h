// The accelerated runtime's application extension `ext.VREK_APP`: the
// common application API (ApplicationJSExtension) and the commands only this
// runtime serves.
//
// - Runtime control: "pause" and "resume" (render loop's timers and
//   animation frames, audio, every extension), "reload" and "loadPath",
//   which load on a later turn of the main loop, after the calling script
//   has returned, since they replace the page that calls them.
// - Process-wide rendering defaults, read when a canvas, image or graphics
//   context is made, so they change what is made afterwards:
//   "setDefaultAntialias", "setDefaultSuperSampling",
//   "setDefaultMultiSampling", "setDefaultRenderQuality" (each with a
//   Number or Boolean; anything else changes nothing),
//   "setDefaultTextureReducerThreshold" (threshold, allow rules, deny
//   rules), "setTextCacheSize", "setMaxMemory" (megabytes; finite and not
//   negative, 0 removes the cap), "setNPOTEnabled", "logMemoryInfo".
// - The paired web-view runtime (the service's "bridgeJavaScriptService"):
//   "forward" (synchronously, or with a callback through makeCallAsync),
//   "forwardAvailable", "setLogForwardCalls", "loadInTheWebView",
//   "reloadWebView", "showTheWebView"; its page loads reach the page as the
//   events "forwardpageload" (its URL) and "forwardpagefail" (the error's
//   message). Without a paired runtime "forward" and "showTheWebView" are
//   not served here and end as unknown functions, "forwardAvailable"
//   answers false and the others do nothing.
//
// Loading another page ("loadPath", and "loadInTheWebView" for the web
// view): no argument loads the application storage's start page; one is a
// path or URL resolved against the page as navigation is (a local path
// stays beneath its storage, a remote page goes to http and https addresses
// only); two or more are a path and the name of one of the five storages,
// the path relative to that storage's root (it may not climb above it) or
// a URL. The runtime's own internal storage holds no pages, and a remote
// page names no storage: both are refused, like a path that climbs out.
// A target the runtime's navigation policy refuses loads nothing (a warning
// is logged; the call answers as usual).
//
// Holds its runtime weakly: the runtime holds its extensions. Main thread
// only.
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
class JavaScriptServiceJSCore;
}
}  // namespace service
}  // namespace merovand
}  // namespace com

namespace tarvo {
namespace js {
class WebKitContext;

namespace ext {

class ApplicationJSExtensionJSCore : public ApplicationJSExtension, public JavaScriptServiceListener {
 public:
  typedef std::weak_ptr<com::merovand::service::js::JavaScriptServiceJSCore> Runtime;

  // Where a load goes.
  struct LoadTarget {
    io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
    std::string path;
  };

  ApplicationJSExtensionJSCore(const Runtime& runtime, const Settings& settings);
  ~ApplicationJSExtensionJSCore() override;

  // Clear the forward log flag and join (or leave) the paired runtime's load
  // listeners, then the base's.
  void initialize(const SPJavaScriptService& service) override;
  void finalize(const SPJavaScriptService& service) override;

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;
  // "forward" with a paired runtime evaluates there and hands the callback
  // (the last argument when a function) the result text and the error, null
  // or not; everything else as the base.
  void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                     SPError& error) override;

  // url resolved against the running page as navigation is: the storage it
  // is read from (EXTERNAL_STORAGE for a URL) and the path beneath its root.
  // IllegalArgumentException when the page may not go there.
  void resolvePath(const std::string& url, io::FileSystem::StorageType& storageType, std::string& path) override;
  // The arguments of "loadPath" and "loadInTheWebView" read and checked as
  // the header says; IllegalArgumentException when refused.
  LoadTarget parseLoadPathArguments(const std::vector<SPObject>& arguments);

  // JavaScriptServiceListener, for the paired runtime's page loads.
  void onLoadFinished(const SPJavaScriptService& service) override;
  void onLoadFailed(const SPJavaScriptService& service, const SPError& error) override;

  bool isLoggingForwardCalls() const { return logForwardCalls; }

 private:
  std::shared_ptr<com::merovand::service::js::JavaScriptServiceJSCore> lockRuntime() const;
  // The paired web-view runtime; null without one.
  SPJavaScriptService bridge() const;
  // The running page's document context; IllegalStateException without one.
  WebKitContext& documentContext() const;
  // Whether the runtime's navigation policy lets the page load the target
  // (the arguments' path as the page gave it).
  bool allowsNavigation(const std::string& name, const std::vector<SPObject>& arguments,
                        const LoadTarget& target) const;
  // Runs the runtime's load on a later turn of the main loop.
  void loadLater(const LoadTarget& target, bool reload);

  Runtime runtime;
  bool logForwardCalls = false;
};

typedef std::shared_ptr<ApplicationJSExtensionJSCore> SPApplicationJSExtensionJSCore;

}  // namespace ext
}  // namespace js
}  // namespace tarvo

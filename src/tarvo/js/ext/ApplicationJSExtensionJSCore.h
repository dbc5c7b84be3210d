// The accelerated runtime's application extension `ext.VREK_APP`: the
// common application API (ApplicationJSExtension) and the commands only this
// runtime serves, each a row of one table (makeCall); a command whose
// arguments do not serve it goes on to the common API's table, as an unknown
// name does.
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
//   the forward commands and page-load events of PairedApplicationJSExtension
//   (a logged forward is logged at debug level), "loadInTheWebView",
//   "reloadWebView", "showTheWebView". Without a paired runtime
//   "showTheWebView" is not served here and ends as an unknown function,
//   and the others do nothing.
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
#include "tarvo/js/ext/PairedApplicationJSExtension.h"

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
class PageRuntime;

namespace ext {

class ApplicationJSExtensionJSCore : public PairedApplicationJSExtension {
 public:
  typedef std::weak_ptr<com::merovand::service::js::JavaScriptServiceJSCore> Runtime;

  ApplicationJSExtensionJSCore(const Runtime& runtime, const Settings& settings);
  ~ApplicationJSExtensionJSCore() override;

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;

  // url resolved against the running page as navigation is: the storage it
  // is read from (EXTERNAL_STORAGE for a URL) and the path beneath its root.
  // IllegalArgumentException when the page may not go there.
  void resolvePath(const std::string& url, io::FileSystem::StorageType& storageType, std::string& path) override;
  // The origin of the document context's page.
  std::string pageOrigin() const override;
  // The arguments of "loadPath" and "loadInTheWebView" read and checked as
  // the header says; IllegalArgumentException when refused.
  LoadTarget parseLoadPathArguments(const std::vector<SPObject>& arguments);

 protected:
  // The paired web-view runtime; null without one.
  SPJavaScriptService bridge() const override;
  void logForwardCall(const std::string& script) override;

 private:
  std::shared_ptr<com::merovand::service::js::JavaScriptServiceJSCore> lockRuntime() const;
  // The running page's document context; IllegalStateException without one.
  PageRuntime& documentContext() const;
  // Whether the runtime's navigation policy lets the page load the target
  // (the arguments' path as the page gave it).
  bool allowsNavigation(const std::string& name, const std::vector<SPObject>& arguments,
                        const LoadTarget& target) const;
  // Runs the runtime's load on a later turn of the main loop.
  void loadLater(const LoadTarget& target, bool reload);

  Runtime runtime;
};

typedef std::shared_ptr<ApplicationJSExtensionJSCore> SPApplicationJSExtensionJSCore;

}  // namespace ext
}  // namespace js
}  // namespace tarvo

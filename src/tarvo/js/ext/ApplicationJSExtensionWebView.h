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
// - The paired runtime (the runtime's "bridgeJavaScriptService"): the
//   forward commands and page-load events of PairedApplicationJSExtension;
//   a logged synchronous forward logs its script at info level.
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
#include "tarvo/js/ext/PairedApplicationJSExtension.h"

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

class ApplicationJSExtensionWebView : public PairedApplicationJSExtension {
 public:
  typedef std::weak_ptr<com::merovand::service::js::JavaScriptServiceWebView> Runtime;

  ApplicationJSExtensionWebView(const Runtime& runtime, const Settings& settings);
  ~ApplicationJSExtensionWebView() override;

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;

  // url resolved against the runtime's base: an address stays as it is
  // (EXTERNAL_STORAGE); a relative path joins the base's path in the base's
  // storage, or resolves against the base address.
  void resolvePath(const std::string& url, io::FileSystem::StorageType& storageType, std::string& path) override;
  // The arguments of "loadPath" and "loadURL" (at least one), read and
  // checked as the header says; IllegalArgumentException when refused.
  LoadTarget parseLoadArguments(const std::vector<SPObject>& arguments);

 protected:
  // The paired runtime; null without one.
  SPJavaScriptService bridge() const override;
  void logForwardCall(const std::string& script) override;

 private:
  std::shared_ptr<com::merovand::service::js::JavaScriptServiceWebView> lockRuntime() const;

  Runtime runtime;
};

typedef std::shared_ptr<ApplicationJSExtensionWebView> SPApplicationJSExtensionWebView;

}  // namespace js
}  // namespace tarvo

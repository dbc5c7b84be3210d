// What the launcher tells the views that embed the runtime.
//
// A view registers itself with the launcher (LinuxMirethJSView) while it has
// a delegate; the launcher then sends it, in registration order, the page
// loads of the active runtime and the exits, and asks the most recently
// registered view whether a reload may go ahead. Each view passes the calls
// on to its delegate. Main thread only.
#pragma once

#include <string>

namespace tarvo {
namespace mirethjs {

class MirethJSViewProtocol {
 public:
  virtual ~MirethJSViewProtocol() {}
  virtual void notifyOnLoadStarted() = 0;
  // runtimeName: "brivane" for the accelerated runtime, "webview" for the
  // web-view runtime.
  virtual void notifyOnLoadFinished(const std::string& runtimeName) = 0;
  virtual void notifyOnLoadFailed(const std::string& message, const std::string& runtimeName) = 0;
  virtual void notifyOnExit() = 0;
  // Whether the reload may go ahead.
  virtual bool notifyOnReload() = 0;
};

}  // namespace mirethjs
}  // namespace tarvo

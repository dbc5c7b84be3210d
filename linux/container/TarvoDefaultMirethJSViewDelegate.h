// The engine view's delegate when the host has none of its own: it turns
// the view's load events into the container's page notifications
// (NotificationCenter's PLUGIN_RESET when a page starts loading,
// PAGE_DID_LOAD when it has loaded; the object is the view's widget). A
// failed load and the game's exit post nothing; reloads go ahead.
#pragma once

#include "linux/embed/MirethJSView.h"

namespace tarvo {
namespace container {

class TarvoDefaultMirethJSViewDelegate : public mirethjs::MirethJSViewDelegate {
 public:
  explicit TarvoDefaultMirethJSViewDelegate(mirethjs::MirethJSView* webview) : webview(webview) {}

  void mirethJSViewDidStartLoad(mirethjs::MirethJSView& view) override;
  void mirethJSViewDidFinishLoad(mirethjs::MirethJSView& view, const std::string& runtimeName) override;
  void mirethJSViewDidFailLoad(mirethjs::MirethJSView&, const GError*, const std::string&) override {}
  void mirethJSViewDidExit(mirethjs::MirethJSView&) override {}
  bool mirethJSViewWillReload(mirethjs::MirethJSView&) override { return true; }

  mirethjs::MirethJSView* getWebView() const { return webview; }

 private:
  // The view it reports for (not owned: the engine owns both).
  mirethjs::MirethJSView* webview;
};

}  // namespace container
}  // namespace tarvo

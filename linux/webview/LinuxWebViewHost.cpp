#include "linux/webview/LinuxWebViewHost.h"

#include <vector>

#include "linux/webview/LinuxWebView.h"

namespace tarvo {
namespace gui {

LinuxWebViewHost::LinuxWebViewHost(GtkWidget* overlay) : overlay(overlay) {}

// Web views hold their host, so none is left here when it goes.
LinuxWebViewHost::~LinuxWebViewHost() {}

void LinuxWebViewHost::setOverlay(GtkWidget* newOverlay) {
  if (newOverlay == overlay) return;
  overlay = newOverlay;
  const std::vector<LinuxWebView*> placed(views.begin(), views.end());
  for (LinuxWebView* view : placed) view->placeWidget();
}

const std::shared_ptr<LinuxWebViewHost>& LinuxWebViewHost::getDefault() {
  static const std::shared_ptr<LinuxWebViewHost> host = std::make_shared<LinuxWebViewHost>();
  return host;
}

}  // namespace gui
}  // namespace tarvo

/*
 * Passes the view's start and finish of a load on to the default notification centre; the object
 * posted is the widget of the view given at construction, or null when that view is null.
 */
#include "linux/container/TarvoDefaultMirethJSViewDelegate.h"

#include "linux/container/NotificationCenter.h"

namespace tarvo {
namespace container {

void TarvoDefaultMirethJSViewDelegate::mirethJSViewDidStartLoad(mirethjs::MirethJSView&) {
  NotificationCenter::getDefault().post(NotificationCenter::PLUGIN_RESET, webview ? webview->getWidget() : nullptr);
}

void TarvoDefaultMirethJSViewDelegate::mirethJSViewDidFinishLoad(mirethjs::MirethJSView&, const std::string&) {
  NotificationCenter::getDefault().post(NotificationCenter::PAGE_DID_LOAD, webview ? webview->getWidget() : nullptr);
}

}  // namespace container
}  // namespace tarvo

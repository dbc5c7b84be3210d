// A place where web views show: a GtkOverlay above the game (a host
// program's window, or the widget of an embeddable view). A shown web view
// of the host is a child of its overlay; while the host has no overlay
// (none yet, or its widget went) its web views live in their offscreen
// windows, where their pages run all the same.
//
// Whatever owns an overlay makes a host for it and hands it to the pages
// shown there (js::JavaScriptService::setWebViewHost): every web view made
// for a page then shows in that page's host, whichever host was made or
// changed last. A web view given no host belongs to the process's default
// host (LinuxWebView::setHostOverlay sets its overlay). Main thread only.
#pragma once

#include <memory>
#include <set>

#include "tarvo/gui/WebView.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace gui {

class LinuxWebView;

class LinuxWebViewHost : public WebViewHost {
 public:
  explicit LinuxWebViewHost(GtkWidget* overlay = nullptr);
  ~LinuxWebViewHost() override;

  LinuxWebViewHost(const LinuxWebViewHost&) = delete;
  LinuxWebViewHost& operator=(const LinuxWebViewHost&) = delete;

  // The GtkOverlay the host's shown web views are placed in; null: none.
  // They move there at once (to their offscreen windows for null); the
  // overlay must stay alive while it is set.
  void setOverlay(GtkWidget* overlay);
  GtkWidget* getOverlay() const { return overlay; }

  // The host of the web views that were given none. Process-wide: it is
  // the one place of a program that shows its pages in one window, and
  // what the no-argument entry points of LinuxWebView set.
  static const std::shared_ptr<LinuxWebViewHost>& getDefault();

 private:
  friend class LinuxWebView;

  GtkWidget* overlay;
  // The live web views that belong here; each joins and leaves itself.
  std::set<LinuxWebView*> views;
};

typedef std::shared_ptr<LinuxWebViewHost> SPLinuxWebViewHost;

}  // namespace gui
}  // namespace tarvo

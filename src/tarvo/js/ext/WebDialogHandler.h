// One web dialog of the application extension: a platform web view that a
// page opens over itself, full screen, with a page of its own (a store, a
// news page, a login form), until either side closes it.
//
// The dialog's page gets the object MirethJS.WebDialog with one function,
// close(), which closes the dialog from the page; it is published only into
// pages of the dialog's own origin (every local page for a local dialog).
// Scripts handed to eval before the page has loaded wait and run once when
// it has, in the order they came, after the dialog has been made full
// screen and shown, if the owner may script the page that loaded
// (ApplicationJSExtension::mayScriptDialogPage; else they are dropped);
// later ones run at once.
//
// A dialog closes once: by close (from native code or its page), or when its
// page fails to load. Closing hides the web view at once, calls the close
// callback on a later turn (no arguments, or the load's error), takes the
// dialog out of its owner's list and ends the web view one main-loop turn
// later, so that a close made by the dialog's own page returns through a
// live web view; the web view's web process goes with it. A handler that
// ends while its dialog is open hides and ends the web view itself.
//
// Holds its owner weakly (the owner holds its open dialogs). Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Function.h"
#include "tarvo/Object.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace js {

class ApplicationJSExtension;

class WebDialogHandler : public Object, public gui::WebViewListener {
 public:
  // The name of the object published into the dialog's pages.
  static const char* const PAGE_OBJECT;

  WebDialogHandler(int32_t id, const std::weak_ptr<ApplicationJSExtension>& owner);
  ~WebDialogHandler() override;

  // Makes the web view (hidden, nothing loaded) in host (the host of the
  // page that opens the dialog; null: the platform's default place) and
  // publishes the page object into it. False when the program has no
  // platform web view.
  bool init(const gui::SPWebViewHost& host);
  // Reopens the dialog: full screen, shown, loading path of the storage (a
  // URL, which http, https, ftp and file addresses are, loads as it is).
  void show(io::FileSystem::StorageType storageType, const std::string& path);
  // Closes the dialog and tells the page through the close callback, with
  // no arguments. Does nothing once closed.
  void close();
  // Closes the dialog without calling the close callback: the page that
  // opened it has gone.
  void dismiss();
  // Runs script in the dialog's page once it has loaded (now when it has);
  // its result is dropped.
  void eval(const std::string& script);
  // The page function told when the dialog closes; empty for none.
  void setCloseCallback(const SPFunction& callback) { closeCallback = callback; }

  // The address of the page the dialog shows (once loaded), or is to show:
  // a file URL for a file of a storage.
  std::string getShownURL() const;
  int32_t getId() const { return id; }
  bool isClosed() const { return closed; }
  bool isLoaded() const { return loaded; }
  // Scripts waiting for the page to load.
  size_t getPendingScriptCount() const { return pendingScripts.size(); }

  // WebViewListener
  void onPageStarted(const gui::SPWebView&) override {}
  void onPageFinished(const gui::SPWebView& webView) override;
  void onPageFailed(const gui::SPWebView& webView, const SPError& error) override;

 private:
  // Hides the web view, calls the close callback (when tell) with
  // arguments, leaves the owner's list and ends the web view a turn later.
  void finish(bool tell, const std::vector<SPObject>& arguments);
  // Ends the web view on a later turn of the main loop (at once when there
  // is no scheduler); the handler lives until then.
  void endWebViewLater();
  void endWebView();

  const int32_t id;
  bool closed = false;
  bool loaded = false;
  const std::weak_ptr<ApplicationJSExtension> owner;
  gui::SPWebView webView;
  std::vector<std::string> pendingScripts;
  // The address show was given (a file URL for a file of a storage).
  std::string requestedURL;
  SPFunction closeCallback;
};

typedef std::shared_ptr<WebDialogHandler> SPWebDialogHandler;

}  // namespace js
}  // namespace tarvo

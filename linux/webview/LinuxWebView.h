// The platform web view on Linux: a WebKitGTK web view, shown in the
// overlay above the GL view of its host (LinuxWebViewHost.h: the window or
// embeddable view whose page it was made for; the process's default host,
// whose overlay setHostOverlay sets, when it was given none). Until its host
// has an overlay, and while hidden, it lives in an offscreen window, where
// pages load and run all the same.
//
// The page bridge uses the prompt transport only: the web view's
// script-dialog signal answers a page's prompt("mirethjs://...") while the
// page waits, with the result's JSON as the prompt's text (AbstractWebView
// holds the protocol). Other dialogs of the page are WebKitGTK's own.
//
// Synchronous evaluation is the asynchronous one plus a nested main-loop
// wait of at most SYNC_EVALUATION_TIMEOUT_MS (a NestedWait: the runtime's
// frames and timers hold still meanwhile); while a page waits inside a
// bridge call, a synchronous evaluation fails at once (that page could not
// answer before the call returns). Results of asynchronous evaluations that
// arrive during such a wait are delivered after it.
//
// Navigations (and new windows) to pages outside the allowed origins are
// refused, apart from the address native code loads itself and
// about:blank; the bindings reach only the top frame of pages of the
// allowed origins, and a bridge message is answered only while the current
// page's origin is allowed.
//
// Every load gets a fresh WebKit view (keeping the frame and visibility);
// until the first load there is none, and what needs one does nothing: a
// web view that loads nothing opens no display and starts no WebKit
// process. A view replaced (or ended) while a page waits inside a bridge
// call goes at the next turn of the main loop: WebKit still answers that
// call on it.
//
// WebKit shares the JavaScript engine with the accelerated runtime and
// must start before the runtime makes its first context
// (WebView::preparePlatform, which the web-view runtime arranges); in such
// a process its DMA-BUF renderer is off, since its check would end the
// runtime's EGL display.
// Without a display the web view has no WebKit view: loads fail with
// onPageFailed saying so, everything else does nothing. Remote inspection is
// off unless setRemoteDebugEnabled asks for it before the program's first
// page load, and then listens on 127.0.0.1 only (WebKit's inspector
// server, reached with a browser at http://127.0.0.1:<port>). Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "linux/webview/LinuxWebViewHost.h"
#include "tarvo/Image.h"
#include "tarvo/gui/AbstractWebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tarvo {
namespace gui {

class LinuxWebView : public AbstractWebView {
 public:
  static const int32_t SYNC_EVALUATION_TIMEOUT_MS = 5000;

  explicit LinuxWebView(bool accelerated);
  ~LinuxWebView() override;

  // The overlay of the default host (LinuxWebViewHost::getDefault): where
  // the shown web views that were given no host of their own are placed
  // (a host program's window); null: none. They move there at once, and
  // back to their offscreen windows when it is set to null; the overlay
  // must stay alive while it is set.
  static void setHostOverlay(GtkWidget* overlay);
  static GtkWidget* getHostOverlay();
  // Whether the console messages of the pages' top frames are written to
  // standard output, a line "CONSOLE <LEVEL> <text>" each (LOG, INFO,
  // DEBUG, WARN or ERROR), for web views made from now on; off by default.
  static void setConsoleToStandardOutput(bool enabled);
  // Whether a page waits inside a bridge call right now.
  static bool isWaitingInBridgeCall();
  // Starts WebKit in this process, on the main thread, when a display can
  // be opened (WebKit needs one); false, starting nothing, without one.
  // WebKit and the accelerated runtime share the engine's main-thread run
  // loop, which is bound to a main-loop context when it is first used:
  // started by WebKit, that is the program's main context, where WebKit
  // handles what its web processes send; first used by the accelerated
  // runtime, it is a context of its own that nothing runs, and no web view
  // of the process ever loads a page. A program that has both calls this
  // before its accelerated runtime starts (a program linking the web-view
  // runtime has it called before the first page context, through
  // WebView::preparePlatform). Later calls start nothing new. Also turns
  // WebKit's DMA-BUF renderer off in this process (see the source).
  static bool startEngine();

  void init() override;
  void end() override;
  void loadURL(const std::string& url) override;
  void loadURL(const std::string& path, io::FileSystem::StorageType storageType) override;
  void stopLoading() override;
  std::string getURL() override;
  void show() override;
  void hide() override;
  bool isVisible() override { return visible; }
  void setFullScreenFrame() override;
  void setFrame(const Rect& frame) override;
  Rect getFrame() override;
  void evaluateJavaScript(const std::string& script) override;
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override;
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) override;
  void showActivityIndicator() override;
  void hideActivityIndicator() override;
  bool canGoBack() override;
  void goBack() override;
  void setAccelerated(bool) override {}
  void setRemoteDebugEnabled(bool enabled, int32_t port) override;
  std::string buildMethodStub(int32_t functionId, bool async) override;
  // A LinuxWebViewHost, or null (or a host of another platform) for the
  // default host. A shown web view moves to its new host at once.
  void setHost(const SPWebViewHost& host) override;
  const SPLinuxWebViewHost& getHost() const { return host; }

  // The WebKit view (a WebKitWebView); null without one.
  GtkWidget* getWidget() const;

  // The web views shown now (web views and web dialogs in their hosts'
  // overlays, in the application's window when it names one), drawn where
  // they stand into a premultiplied RGBA image of width x height, their
  // overlay scaled to that size; of the overlay's own size in pixels when
  // both are 0. Each view is WebKit's snapshot of it, or, while its page
  // waits inside a bridge call (its web process cannot draw then) or when
  // WebKit gives none within SYNC_EVALUATION_TIMEOUT_MS, what the display
  // shows of it. An image without pixels when no view is shown. Runs the
  // main loop meanwhile (a NestedWait). Installed as the screen capture's
  // native snapshot.
  static SPImage captureShownViews(int32_t width, int32_t height);

 private:
  struct Signals;
  friend struct Signals;
  friend class LinuxWebViewHost;

  // LinuxWindow::openDisplay, unless the display is not allowed.
  static bool openDisplay(std::string& error);
  void createView();
  void placeWidget();
  void applyFrame();
  // Evaluates script; done, when not empty, receives the result text or
  // the error.
  void evaluate(const std::string& script, const EvaluationCallback& done);

  WebKitWebView* view = nullptr;
  GtkWidget* offscreen = nullptr;
  GtkWidget* spinner = nullptr;
  // Where the view shows; never null.
  SPLinuxWebViewHost host;
  // The overlay the view is in while shown; null otherwise.
  GtkWidget* placedIn = nullptr;
  bool visible = false;
  // Bridge calls of this view's page under way.
  int bridgeCalls = 0;
  bool fullScreen = true;
  Rect frame;
  // The current load failed; its finish is not a finished page.
  bool loadFailed = false;
  // The address native code asked to load; its navigation is allowed.
  std::string requestedURL;
  std::string displayError;
};

}  // namespace gui
}  // namespace tarvo

// The platform web view: an ordinary web page shown in the platform's
// browser engine over the game's view, with a page bridge through which
// the page calls native methods published into it.
//
// The web-view runtime and the web dialogs use it through this interface
// only; the platform supplies the implementation through setMaker, and New
// makes one (null when no platform web view is built into the program). A
// platform whose web view is a module of its own names that module in the
// module table under PLATFORM_CLASS_NAME (Class.h); the module, loaded by
// the first New (or preparePlatform) that finds no maker, sets the maker as
// it loads.
// AbstractWebView (AbstractWebView.h) is the shared half: the listeners,
// the published objects and the bridge protocol. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/Error.h"
#include "tarvo/Geometry.h"
#include "tarvo/String.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace gui {

class WebView;
typedef std::shared_ptr<WebView> SPWebView;

// Where web views show: the window or embedding view whose page made them.
// The platform makes hosts (it alone knows what they hold); portable code
// only hands the host of a page on to the web views made for that page.
class WebViewHost {
 public:
  virtual ~WebViewHost() {}
};

typedef std::shared_ptr<WebViewHost> SPWebViewHost;

// Hears of the page loads of a web view.
class WebViewListener {
 public:
  virtual ~WebViewListener() {}
  virtual void onPageStarted(const SPWebView& webView) = 0;
  // The bindings are in the page before this is called.
  virtual void onPageFinished(const SPWebView& webView) = 0;
  // A load that failed (a cancelled load is not reported).
  virtual void onPageFailed(const SPWebView& webView, const SPError& error) = 0;
};

typedef std::shared_ptr<WebViewListener> SPWebViewListener;

class WebView {
 public:
  // One native method published into the page.
  class JSObjectBindingMethod {
   public:
    // Receives the call's arguments as JSON text (an array), a data pointer
    // and an error slot that it fills on failure; returns the JSON text of
    // the result, or an empty pointer when nothing is returned to the page.
    typedef std::function<SPString(const std::string& argumentsJSON, const SPData& data, SPError& error)> Callback;

    JSObjectBindingMethod(const std::string& name, const Callback& callback, bool async)
        : name(name), callback(callback), async(async) {}

    const std::string name;
    const Callback callback;
    // The page's call returns nothing and does not wait for a result.
    const bool async;
  };
  typedef std::shared_ptr<JSObjectBindingMethod> SPJSObjectBindingMethod;

  struct VisualOptions {
    // show places the web view above every other view when true, below
    // them when false.
    bool onTop = false;
  };
  typedef std::shared_ptr<VisualOptions> SPVisualOptions;

  // The result text and a null error, or an empty text and the error.
  typedef std::function<void(const std::string& result, const SPError& error)> EvaluationCallback;

  // Makes an initialised web view; accelerated asks for the platform's
  // newer web view where it has two.
  static constexpr const char* PLATFORM_CLASS_NAME = "tarvo::gui::PlatformWebView";

  typedef std::function<SPWebView(bool accelerated)> Maker;
  static SPWebView New();
  static SPWebView New(bool accelerated);
  static void setMaker(const Maker& maker);
  // Sets up the platform's browser engine ahead of the first web view,
  // where the platform needs that (its engine shares the JavaScript engine
  // with the accelerated runtime and must set it up first); nothing
  // elsewhere. The platform supplies it through setPreparer.
  // Loads the platform's module first when there is no preparer yet, unless
  // the display is not allowed (then nothing needs preparing).
  static void preparePlatform();
  static void setPreparer(const std::function<void()>& preparer);
  // Whether web views may use the display (true by default). A program that
  // shows nothing on a display (the host's headless runs) turns it off
  // before it makes web views: they then show nothing and fail their loads
  // as without a display.
  static void setDisplayAllowed(bool allowed);
  static bool isDisplayAllowed();

  virtual ~WebView() {}

  virtual void init() = 0;
  virtual void end() = 0;
  virtual void addWebViewListener(const SPWebViewListener& listener) = 0;
  virtual void removeWebViewListener(const SPWebViewListener& listener) = 0;
  virtual void loadURL(const std::string& url) = 0;
  virtual void loadURL(const std::string& path, io::FileSystem::StorageType storageType) = 0;
  virtual void stopLoading() = 0;
  // The address of the current page; empty when there is none.
  virtual std::string getURL() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() = 0;
  virtual void setFullScreenFrame() = 0;
  // x, y, width and height in pixels of the game's view.
  virtual void setFrame(const Rect& frame) = 0;
  virtual Rect getFrame() = 0;
  // Runs script in the page; its result is ignored, its errors are logged.
  virtual void evaluateJavaScript(const std::string& script) = 0;
  // Runs script in the page and waits for its result's text; an empty text,
  // with the reason logged, when it cannot be had.
  virtual std::string evaluateJavaScriptAndGetResult(const std::string& script) = 0;
  // The callback receives the result later on the main thread, never inside
  // this call.
  virtual void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) = 0;
  // Publishes the methods as the object of the dotted name in the current
  // page and every later page; script, when not empty, runs with the object
  // as `this` after them.
  virtual void registerJSObjectBinding(const std::string& objectName,
                                       const std::vector<SPJSObjectBindingMethod>& methods,
                                       const std::string& script) = 0;
  virtual void unregisterJSObjectBinding(const std::string& objectName) = 0;
  virtual void showActivityIndicator() = 0;
  virtual void hideActivityIndicator() = 0;
  virtual void setVisualOptions(const SPVisualOptions& options) = 0;
  virtual bool canGoBack() = 0;
  virtual void goBack() = 0;
  virtual void setAccelerated(bool accelerated) = 0;
  // Remote inspection of the pages on the given loopback port.
  virtual void setRemoteDebugEnabled(bool enabled, int32_t port) = 0;
  // The origins whose pages get the bindings and may be navigated to
  // ("file:" for local pages, "scheme://host[:port]" for others).
  virtual void setAllowedOrigins(const std::vector<std::string>& origins) = 0;
  // The host the web view shows in from now on (a shown web view moves
  // there); null: the platform's default place. A platform with one place
  // for its web views ignores it.
  virtual void setHost(const SPWebViewHost&) {}
};

typedef WebView::SPJSObjectBindingMethod SPJSObjectBindingMethod;
typedef WebView::SPVisualOptions SPVisualOptions;

}  // namespace gui
}  // namespace tarvo

// The embeddable view: how a C++ or GTK application puts a game in its own
// window.
//
// A view is a GTK widget (getWidget; the application adds it to its own
// window and gives it its size: the widget asks for none) or, made headless,
// an offscreen screen that a main-loop timer drives. The first view of the
// process starts the framework: the Linux application with the view's size
// and settings and the framework configuration (the given ciphered data, else
// the built-in one), then the launch. A widget starts it once it is realised,
// as the OpenGL ES surface needs its native window; a headless view at once.
// Later views do not start anything again: they re-attach (the frames stop,
// the screen is shown on the new view, every renderer hears that the OpenGL
// ES context was reset, the frames start again). The view that loaded last is
// the one drawn into.
// Views of one process are all widgets or all headless.
//
// The widget is a GtkOverlay around the game's drawing area, and the host
// (a web-view host) of the pages the view loads: the web views made for
// them (the web-view runtime's, with the view setting launch_in_webview;
// the pages' web dialogs) show there above the game, whichever view loads
// or is drawn into later. When the view's widget is destroyed, its web
// views move to their offscreen windows, where their pages go on running,
// until another view loads a page into them. A widget view starts WebKit
// (LinuxWebView::startEngine) before the framework, which makes no web
// view and starts no web process until a page is loaded into the web
// view. The widget half (ViewWidget.h: GTK and WebKit) is a module loaded
// with the first widget view; a program with headless views only loads
// neither.
//
// Page operations go to the launcher (LinuxMirethJSView), inside the OpenGL
// ES context:
// - loadUrl returns at once; on the next turn of the main loop (or once the
//   widget is realised) the view becomes the one drawn into, the delegate
//   hears that the load started, and the URL, mapped to a storage
//   (StorageURLMapping.h; the roots are the application's bundle, documents
//   and temporary storages), is loaded into the active runtime. A file URL
//   the mapping refuses fails the load. The view's navigation policy
//   (setNavigationPolicy) then governs where that page may go by itself.
// - stopLoading drops the page and stops drawing into this view.
// - evaluateJavaScript runs a script in the page and returns "" (the result
//   is not returned).
// - setSettings applies the view settings (MultiplatformMirethJSView.h).
//   setSettings, setWebGLEnabled and setDecipher called before the
//   framework runs (a widget not yet realised) are held by the view and
//   reach the launcher, in order, when the view starts or joins it.
// - pause and resume stop and start the page (frames, timers, audio,
//   extensions) through the runtime itself, never through page script.
//
// The delegate (optional, not owned; every call optional) hears the load's
// start, its finish or failure (a GError of the domain "MirethJS", code 0,
// with the runtime's message), the game's exit, and is asked before a
// reload. A view takes part in the launcher's notifications while it has a
// delegate.
//
// endApplication ends the framework the first view started (a host's exit);
// a later view starts it again. Main thread only; GTK must be initialised
// (LinuxWindow::openDisplay) before a widget view is made. Programs that
// include this header link GTK 3 themselves.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/embed/MirethJSViewProtocol.h"
#include "linux/framework/FrameDriver.h"
#include "linux/framework/LinuxApplication.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/js/JavaScriptService.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace mirethjs {

class MirethJSView;
class LinuxMirethJSView;
class ViewWidget;

class MirethJSViewDelegate {
 public:
  virtual ~MirethJSViewDelegate() {}
  virtual void mirethJSViewDidStartLoad(MirethJSView&) {}
  virtual void mirethJSViewDidFinishLoad(MirethJSView&, const std::string& /*runtimeName*/) {}
  virtual void mirethJSViewDidFailLoad(MirethJSView&, const GError* /*error*/, const std::string& /*runtimeName*/) {}
  virtual void mirethJSViewDidExit(MirethJSView&) {}
  // Whether the reload may go ahead; yes unless overridden.
  virtual bool mirethJSViewWillReload(MirethJSView&) { return true; }
};

// Hears every frame the views run, on the main thread, inside the OpenGL
// ES context: frameWillRun before the timer is updated and the tick goes to
// the application's listeners, frameDidRun after (and after the frame was
// shown on a widget).
class MirethJSViewFrameObserver {
 public:
  virtual ~MirethJSViewFrameObserver() {}
  virtual void frameWillRun() {}
  virtual void frameDidRun() {}
};

class MirethJSView : public MirethJSViewProtocol {
 public:
  struct Options {
    // The ciphered framework configuration; null: the built-in one. Read by
    // the first view only.
    SPData configuration;
    // The application's id, version, bundle folder and samples; read by
    // the first view only (its GL surface is the view's).
    framework::LinuxApplication::Settings application;
    // No widget: a headless screen, frames from a main-loop timer.
    bool headless = false;
  };

  // A view of width x height pixels (the application's size when it is the
  // first). Throws IllegalArgumentException for a size that is not
  // positive, IllegalStateException for a widget view while the framework
  // runs headless or the other way round, and whatever the framework's
  // start throws (a headless first view starts it here).
  MirethJSView(int32_t width, int32_t height, const Options& options);
  MirethJSView(int32_t width, int32_t height);
  ~MirethJSView() override;

  MirethJSView(const MirethJSView&) = delete;
  MirethJSView& operator=(const MirethJSView&) = delete;

  // The widget to add to a window (the overlay around the game's drawing
  // area); null for a headless view.
  GtkWidget* getWidget() const;

  void loadUrl(const std::string& url);
  void stopLoading();
  std::string evaluateJavaScript(const std::string& script);
  void setSettings(const SPDictionary& settings);
  void setWebGLEnabled(bool enabled);
  void setDecipher(const std::string& key);
  void pause();
  void resume();
  void setDelegate(MirethJSViewDelegate* delegate);
  MirethJSViewDelegate* getDelegate() const { return delegate; }
  // Where the pages this view loads may go by themselves: each load of this
  // view hands the policy to the accelerated runtime
  // (MultiplatformMirethJSView::setNavigationPolicy). Empty, as at first,
  // asks nothing.
  void setNavigationPolicy(const js::NavigationPolicy& policy) { navigationPolicy = policy; }

  // MirethJSViewProtocol: each passed on to the delegate.
  void notifyOnLoadStarted() override;
  void notifyOnLoadFinished(const std::string& runtimeName) override;
  void notifyOnLoadFailed(const std::string& message, const std::string& runtimeName) override;
  void notifyOnExit() override;
  bool notifyOnReload() override;

  // Whether this view is the one drawn into.
  bool isAttached() const;

  // The process's application while the framework runs; null otherwise.
  static std::shared_ptr<framework::LinuxApplication> getApplication();
  // The process's launcher; null while there is none.
  static LinuxMirethJSView* getLauncher();
  // The frame driver of the views while the framework runs (a host's
  // window life cycle stops and starts it); null otherwise.
  static framework::FrameDriver* getFrameDriver();
  // The observer of every frame (not owned); null for none.
  static void setFrameObserver(MirethJSViewFrameObserver* observer);
  // How many times a view started the framework in this process.
  static int getStartCount();
  // Ends the framework: the frames stop, the application finishes and ends
  // (what its end throws, such as data that could not be saved, reaches
  // the caller after everything was released). Nothing while it does not
  // run.
  static void endApplication();
  // The domain of the load errors: "MirethJS".
  static GQuark errorQuark();

 private:
  static gboolean onLoadTurn(gpointer self);

  // Starts the framework (first view) or re-attaches; then loads what
  // waited for it.
  void startOrAttach();
  // Makes this view the one drawn into.
  void attach();
  void detach();
  void loadNow(const std::string& url);
  void runInContext(const std::function<void()>& block);
  void scheduleLoads();
  // Runs call on the launcher inside the OpenGL ES context, or holds it
  // until this view starts or joins the framework.
  void toLauncher(const std::function<void(LinuxMirethJSView&)>& call);
  // The overlay the application adds to its window, the drawing area in it
  // that the game's GL surface is on, and the web-view host of the overlay;
  // null for a headless view, whose pages' web views go to the default
  // host.
  std::shared_ptr<ViewWidget> widgetHalf;
  int32_t width;
  int32_t height;
  Options options;
  MirethJSViewDelegate* delegate = nullptr;
  js::NavigationPolicy navigationPolicy;
  // URLs waiting for the next turn of the main loop (or the start).
  std::vector<std::string> pendingUrls;
  // Launcher calls made before the framework ran.
  std::vector<std::function<void(LinuxMirethJSView&)>> heldCalls;
  guint loadSource = 0;
  bool started = false;
};

}  // namespace mirethjs
}  // namespace tarvo

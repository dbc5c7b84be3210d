// What a host drives of a page: making, running and ending it.
//
// The JavaScript service, the applications, the embedding view, the
// benchmarks and the tests create a page, start and end its global
// context, evaluate scripts in it, pause and resume it, end its frames,
// deliver input to it, set its clocks and handlers and its location; they
// include this header, not the whole document context. WebKitContext, the
// page, is a PageHost; each call here works on the page's own state
// (PageHost.cpp; the global context's start and end in WebKitContext.cpp).
// A PageHost is a PageRuntime and a PageDocument too, so a host reaches
// what the bindings reach. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Error.h"
#include "tarvo/Geometry.h"
#include "tarvo/input/Touch.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/page/JavaScriptExtension.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/ScriptTimeLimit.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {

class JavaScriptService;

class PageHost : public PageRuntime, public PageDocument {
 public:
  typedef PageErrors::UncaughtError UncaughtError;
  typedef PageErrors::UncaughtExceptionHandler UncaughtExceptionHandler;
  typedef PageErrors::ErrorDispatcher ErrorDispatcher;
  // Milliseconds since 1970 that `Date.now` answers.
  typedef std::function<double()> WallClock;
  // Asked from within a long-running script whether to end it.
  typedef std::function<bool()> InterruptCheck;

  virtual ~PageHost() = default;

  // The current page, made when there is none (the process's own page,
  // kept until destroyInstance); the current page when one exists, never
  // making one; a further page, not current, owned by the caller (when a
  // current page is deleted, the process's own page, if any, becomes
  // current again).
  static PageHost* getInstance();
  static PageHost* getExistingInstance();
  static std::unique_ptr<PageHost> create();
  // Deletes the process's own page (the one getInstance made), when there
  // is one.
  static void destroyInstance();
  // The page whose global context ctx is (or belongs to); null for a
  // context of no page and for a null ctx.
  static PageHost* of(JSContextRef ctx);
  // Runs hook once, right before the process's first global context is
  // made (at once when one was made already). A library that shares the
  // JavaScript engine with this runtime and must set the engine up itself
  // first (the platform web view's browser engine) registers here.
  static void beforeFirstGlobalContext(const std::function<void()>& hook);

  // IllegalStateException "Trying to initialize and already initialized JS
  // Context" when a global context exists. A failure part-way leaves the
  // page without a global context, so a later call can try again. Also
  // makes the page's timeline and, when the application has a GL context,
  // its scene renderer; a renderer made when an earlier one existed is
  // initialised at once with the application's scaled size. Makes the page
  // current.
  void initGlobalContext();
  // IllegalStateException "Trying to end a not initialized JS Context"
  // without a global context. The timeline drops what it holds and the
  // scene is cleared first; both objects stay until the next global
  // context. The extensions and the destroy listeners hear of the end.
  // Makes the page current.
  void endGlobalContext();
  bool isInitialised() const;

  // The runtime that owns the page (PageRuntime::getJavaScriptService).
  void setJavaScriptService(const std::weak_ptr<JavaScriptService>& service);
  size_t getContextDestroyListenerCount() const;

  // As evaluateJavaScript, answering the result's text; empty after a
  // failure or without a value. A text conversion that throws (a toString
  // that throws, a Symbol) is reported as the script's exception.
  std::string evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                             const std::string& fileName, SPError* errorOut = nullptr);
  // Runs script, reporting its exception, without reading its value: the
  // value of a page's script is no one's, and its text would run the page's
  // own toString.
  void evaluateJavaScriptWithoutResult(const std::string& script, const std::string& tag,
                                       const std::string& fileName, SPError* errorOut = nullptr);

  // The clock that the timeline and the window's performance object read
  // (the monotonic clock when empty); tests and hosts step frames with it.
  // It holds for later global contexts and for the current one, whose
  // clocks start again on it as a new page's would (the next frame is a
  // first frame, performance.now() counts from 0): set it before the
  // page's scripts run.
  void setClock(const util::Timer::Clock& source);
  // Milliseconds since 1970 that `Date.now` answers (the engine's own wall
  // clock when empty), in the current global context and later ones; a
  // host that plays a page on a fixed clock makes Date.now follow it too.
  void setWallClock(const WallClock& source);
  // An error the page left to nobody (PageErrors::UncaughtError): an
  // exception that no script caught (thrown while a script runs or in a
  // callback: animation frame, timer, event listener; reported as the
  // window's "error" event too), or a promise rejected without a handler by
  // the end of the script's turn. The handler is called with every such
  // error; hosts use it for their reports and exit status. Empty: nothing
  // is called (the log still has the error).
  void setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler);
  // Asked, from within a script that has run for a while (about every
  // 100 ms of its own time), whether to end it: a host that must stop a
  // page stuck in a loop answers true, and the engine ends the script with
  // an exception no script can catch. Empty: scripts run as long as they
  // like. Applies to the current global context too.
  void setInterruptCheck(const InterruptCheck& check);
  // The time limit of the page's script (none by default); a limit set or
  // cleared applies to the current global context too.
  void setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler);

  // Extensions published to the page as `ext.<name>`, in the order they
  // were added; an extension is held once (IllegalArgumentException for a
  // null one).
  void addExtension(const SPJavaScriptExtension& extension);
  // Makes a proxy, initialised, and its page object for every extension
  // that has none in the current global context, in list order. The global
  // context publishes them itself when it is made.
  void publishExtensions();
  // Tells every proxy that the page has loaded: held-back events go out.
  void notifyExtensionsPageLoaded();

  // The page's load events, once its scripts have run
  // (PageRunner::fireLoadEvents).
  void dispatchLoad();
  // Runs the queued deferred scripts (PageDocument::deferScript) in order
  // and empties the queue; stops when one ends the page.
  void runDeferredScripts();

  // Input in points. Positions become CSS pixels (times the screen density,
  // divided by the viewport scale) before the body node finds the touches'
  // targets; each touch keeps its delivered position as its previous one.
  void dispatchTouchesStart(std::vector<input::SPTouch>& touches);
  void dispatchTouchesMove(std::vector<input::SPTouch>& touches);
  void dispatchTouchesEnd(std::vector<input::SPTouch>& touches);
  void dispatchTouchesCancel(std::vector<input::SPTouch>& touches);
  // The window node finds the node under the converted point.
  void dispatchClick(const Point2D& point);
  void dispatchDoubleClick(const Point2D& point);
  // Every touch held in the window's subtree is cancelled.
  void cancelTouches();
  // The window node dispatches "resize" or "orientationchange"; nothing
  // without a global context.
  void dispatchResize();
  void dispatchOrientationChange();
  // Reads the system information's screen density; page loading calls it
  // before each page.
  void updateScreenDensity();

  // The frame's end on the main thread: releases what finalizers queued.
  void frameEnded();

  // Where the page comes from (PageLocation), set before anything of the
  // page is resolved; it survives endGlobalContext and reload.
  void setURL(const std::string& value);
  const std::string& getURL() const;
  void setURLQuery(const std::string& value);
  void setBasePath(io::FileSystem::StorageType type, const std::string& path);
  // The password of ciphered ".cdf" twins; empty reads plain files only.
  void setDecipherKey(const std::string& key);

 protected:
  PageHost() = default;

 private:
  // Delivers touches, or a click, of the event type; positions in points.
  void dispatchTouches(std::vector<input::SPTouch>& touches, const char* type);
  void dispatchClickEvent(const Point2D& point, const char* type);
  // Runs script, reporting its exception; the text of its value into text
  // when given.
  void evaluate(const std::string& script, const std::string& tag, const std::string& fileName, SPError* errorOut,
                std::string* text);
  // The page this view is a part of (defined with WebKitContext).
  inline WebKitContext& page();
  inline const WebKitContext& page() const;
};

}  // namespace js
}  // namespace tarvo

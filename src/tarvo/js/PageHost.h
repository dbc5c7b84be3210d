// What a host drives of a page: making, running and ending it.
//
// The JavaScript service, the applications, the embedding view, the
// benchmarks and the tests create a page, start and end its global
// context, evaluate scripts in it, pause and resume it, end its frames,
// deliver input to it, set its clocks and handlers and its location; they
// include this header, not the whole document context. WebKitContext, the
// page, is a PageHost; each call here is the page's own (see WebKitContext
// for what each does). A PageHost is a PageRuntime and a PageDocument too,
// so a host reaches what the bindings reach. Main thread only.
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
  // kept until destroyInstance); the current page when one exists; the
  // process's own page deleted; a further page, not current, owned by the
  // caller.
  static PageHost* getInstance();
  static PageHost* getExistingInstance();
  static void destroyInstance();
  static std::unique_ptr<PageHost> create();
  // The page whose global context ctx is (or belongs to); null for a
  // context of no page and for a null ctx.
  static PageHost* of(JSContextRef ctx);
  // Runs hook once, right before the process's first global context is
  // made (at once when one was made already).
  static void beforeFirstGlobalContext(const std::function<void()>& hook);

  void initGlobalContext();
  void endGlobalContext();
  bool isInitialised() const;

  void setJavaScriptService(const std::weak_ptr<JavaScriptService>& service);
  size_t getContextDestroyListenerCount() const;

  // As evaluateJavaScript, answering the result's text; empty after a
  // failure or without a value.
  std::string evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                             const std::string& fileName, SPError* errorOut = nullptr);

  // The page's clocks and what stops or reports its scripts.
  void setClock(const util::Timer::Clock& source);
  void setWallClock(const WallClock& source);
  void setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler);
  void setInterruptCheck(const InterruptCheck& check);
  void setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler);

  // Extensions published to the page as `ext.<name>`.
  void addExtension(const SPJavaScriptExtension& extension);
  void publishExtensions();
  void notifyExtensionsPageLoaded();

  // The page's load events, once its scripts have run; the deferred
  // scripts of its markup.
  void dispatchLoad();
  void runDeferredScripts();

  // Input in points.
  void dispatchTouchesStart(std::vector<input::SPTouch>& touches);
  void dispatchTouchesMove(std::vector<input::SPTouch>& touches);
  void dispatchTouchesEnd(std::vector<input::SPTouch>& touches);
  void dispatchTouchesCancel(std::vector<input::SPTouch>& touches);
  void dispatchClick(const Point2D& point);
  void dispatchDoubleClick(const Point2D& point);
  void cancelTouches();
  void dispatchResize();
  void dispatchOrientationChange();
  void updateScreenDensity();

  // The frame's end on the main thread: releases what finalizers queued.
  void frameEnded();

  // Where the page comes from (PageLocation), set before it runs.
  void setURL(const std::string& value);
  const std::string& getURL() const;
  void setURLQuery(const std::string& value);
  void setBasePath(io::FileSystem::StorageType type, const std::string& path);
  // The password of ciphered ".cdf" twins; empty reads plain files only.
  void setDecipherKey(const std::string& key);

 protected:
  PageHost() = default;

 private:
  WebKitContext& page();
  const WebKitContext& page() const;
};

}  // namespace js
}  // namespace tarvo

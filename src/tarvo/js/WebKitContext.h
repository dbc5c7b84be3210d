// The document context of the accelerated runtime: one page.
//
// It owns the engine's context group and global context (whose global object
// is of the class "Window"), registers the runtime's JavaScript classes in
// their fixed order and lets each publish itself on the global object,
// evaluates scripts and reports their exceptions, makes the virtual timeline
// and the scene renderer of each global context, pauses and resumes the
// runtime, and tells every registered ContextDestroyListener when the global
// context ends. The JavaScript service makes it in its init and destroys it
// in its end. It holds where the running page came from (PageLocation: a
// folder or file of a storage, or a web address, and the rules that resolve
// the page's paths against it) and the loader of the page's resources
// (PageResourceLoader), and reads the page's cleaned XHTML
// (PageDocument.cpp); PageRunner runs a located page on it. The
// state of its global context lives in its realm (PageRealm), which starts
// afresh when the global context ends. getInstance() answers the current
// page, the one the runtime drives: a process may hold further pages
// (create), each with its own global context, and drives one at a time
// (makeCurrent; the context's own entry points make their page current).
// The class objects of the engine are process-wide: they live while any
// page's global context does. Main thread only; nothing locks.
//
// Other sources reach the page through its narrow views, which it is:
// PageRuntime (the bindings' page), PageDocument (its document) and
// PageHost (what hosts drive); PageErrors is its error handling. Each
// call of a view is declared there only and defined once, with its body,
// in the view's source (PageRuntime.cpp, PageDocument.cpp, PageHost.cpp;
// the global context's start and end, which share the process-wide state
// of this file's source, in WebKitContext.cpp): it reaches the page's
// state as the WebKitContext the view is a part of, and code that holds a
// WebKitContext calls it by inheritance. This header is for the page's own
// sources and the service that owns it.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/Data.h"
#include "tarvo/Error.h"
#include "tarvo/Geometry.h"
#include "tarvo/StringEncoding.h"
#include "tarvo/input/Touch.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/JavaScriptExtension.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/page/PageLocation.h"
#include "tarvo/js/page/PageResourceLoader.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/page/ScriptTimeLimit.h"
#include "tarvo/util/Timer.h"

class TiXmlDocument;
class TiXmlElement;

class TiXmlNode;

namespace tarvo {
namespace js {

class JavaScriptService;
class PageRealm;
class WebKitNode;

namespace core {
class JSAbstractObject;
}
namespace ext {
class JSExtensionInjected;
}

class WebKitContext : public PageHost {
 public:
  // The current page. When there is none, the process's own page becomes
  // current: made on the first call and kept until destroyInstance. The
  // runtime's bindings reach their page through it.
  static WebKitContext* getInstance();
  // The current page when one exists; never makes one.
  static WebKitContext* getExistingInstance();
  // The page whose global context ctx is (or belongs to): what a binding
  // called with ctx works on, whichever page is current. Null for a
  // context of no page (a global context made outside a document context)
  // and for a null ctx. Every binding finds its page here; getInstance and
  // getExistingInstance are for hosts, which drive a page without a call
  // from it.
  static WebKitContext* of(JSContextRef ctx);
  // A further page, not current, owned by the caller. When a current page
  // is deleted, the page getInstance made (if any) becomes current again.
  static std::unique_ptr<WebKitContext> create();

  virtual ~WebKitContext();

  // The registered class objects in registration order.
  const std::vector<core::JSAbstractObject*>& getRegisteredClasses() const { return registeredClasses; }
  // The clock Date.now reads (setWallClock); empty: the engine's own.
  const WallClock& getWallClock() const { return wallClock; }
  // What the host asks scripts that run long (setInterruptCheck).
  const InterruptCheck& getInterruptCheck() const { return interruptCheck; }
  // The proxies of the extensions (addExtension) in the current global
  // context, in the extensions' order.
  const std::vector<std::shared_ptr<ext::JSExtensionInjected>>& getExtensionProxies() const {
    return extensionProxies;
  }
  // Who raises the window's "error" event; none until the window's events
  // exist.
  void setErrorDispatcher(const ErrorDispatcher& dispatcher) { errors.setErrorDispatcher(dispatcher); }

 private:
  WebKitContext();
  void registerClasses();
  void makeSceneRenderer();
  // Finalizes and ends every proxy, in list order, and empties the list.
  void endExtensionProxies();
  // Releases whatever a partial initGlobalContext made.
  void releaseGlobalContext();
  void releaseHiddenSlotKey();

  // The page getInstance made, and the current page.
  static WebKitContext* instance;
  static WebKitContext* current;
  friend class CurrentPageScope;
  // The views' calls work on the page's state.
  friend class PageRuntime;
  friend class PageDocument;
  friend class PageHost;
  // Live as long as the current global context (the next one before the
  // first): the handles of work that completes later refer to it.
  std::shared_ptr<const void> globalContextLife = std::make_shared<char>(0);

  // Starts a fresh realm once the global context and its finalizers are
  // gone.
  void renewRealm();
  std::unique_ptr<PageRealm> realm;
  PageSettings settings;
  bool initialised = false;
  bool paused = false;
  JSGlobalContextRef globalContext = nullptr;
  JSContextGroupRef contextGroup = nullptr;
  std::vector<core::JSAbstractObject*> registeredClasses;
  SPWebKitVirtualTimeline virtualTimeline;
  SPWebKitSceneRenderer sceneRenderer;
  // Replaces Date.now of ctx with one reading wallClock.
  void installWallClock(JSGlobalContextRef ctx);

  util::Timer::Clock clock;
  WallClock wallClock;
  InterruptCheck interruptCheck;
  ScriptTimeLimit scriptTimeLimit;
  // Sets the engine's periodic check on the context group when the host
  // asks for interrupts or a time limit, and takes it off otherwise.
  void armInterruptCheck();
  // Makes the page's unhandled promise rejections reach the log and the
  // uncaught-error handler.
  void installRejectionReport(JSGlobalContextRef ctx);
  std::map<std::string, core::JSAbstractObject*> tagClasses;
  // Tags that become plain nodes.
  const std::set<std::string> knownTags{"abbr",  "br",  "DocumentFragment", "form",   "input", "iframe",
                                        "nav",   "select", "title",         "option", "p",     "link",
                                        "table", "tbody",  "textarea",      "modernizr"};
  JSValueRef hiddenSlotKey = nullptr;
  std::weak_ptr<JavaScriptService> javaScriptService;
  std::vector<SPJavaScriptExtension> extensions;
  std::vector<std::shared_ptr<ext::JSExtensionInjected>> extensionProxies;
  std::unordered_map<ContextDestroyListener*, ContextDestroyListener*> contextDestroyListeners;
  PageErrors errors;
  PageLocation location;
  PageResourceLoader resources{location};
  std::shared_ptr<TiXmlDocument> xhtmlDocument;
  bool buildingDocument = false;
  std::vector<std::shared_ptr<WebKitNode>> deferredScripts;
  std::shared_ptr<WebKitNode> windowNode;
  float viewportScale = 1.0f;
  float screenDensity = 1.0f;
  // Live while this object is whole (PageHandle::existing): declared last,
  // so it goes first, before the members whose nodes would reach the page.
  const std::shared_ptr<const void> alive = std::make_shared<char>(0);
};

// The page each view is a part of.
inline WebKitContext& PageRuntime::page() { return static_cast<WebKitContext&>(*this); }
inline const WebKitContext& PageRuntime::page() const { return static_cast<const WebKitContext&>(*this); }
inline WebKitContext& PageDocument::page() { return static_cast<WebKitContext&>(*this); }
inline const WebKitContext& PageDocument::page() const { return static_cast<const WebKitContext&>(*this); }
inline WebKitContext& PageHost::page() { return static_cast<WebKitContext&>(*this); }
inline const WebKitContext& PageHost::page() const { return static_cast<const WebKitContext&>(*this); }

}  // namespace js
}  // namespace tarvo

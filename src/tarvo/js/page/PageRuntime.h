// The page as its bindings reach it: the running page's global context and
// what belongs to it, without the rest of the document context.
//
// WebKitContext, the page, is a PageRuntime; a binding called with ctx
// finds its page with of(ctx) and reaches here only what it works on (the
// global context, the realm, the settings, the timeline and the scene
// renderer, the page's location and resources, its errors, its document),
// so it includes this header and the narrow headers of those parts, not
// the whole document context. Hosts drive a page through PageHost, and the
// page's own sources use WebKitContext itself. A PageRuntime exists only as
// a part of a WebKitContext: it has no state of its own, and its calls
// (PageRuntime.cpp) work on the page's. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>

#include "tarvo/io/FileSystem.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/page/PageResourceLoader.h"

namespace tarvo {
namespace js {

class ContextDestroyListener;
class JavaScriptService;
class PageDocument;
class PageErrors;
class PageLocation;
class PageRealm;
struct PageSettings;
class ScriptTimeLimit;
class WebKitContext;
class WebKitSceneRenderer;
class WebKitVirtualTimeline;
typedef std::shared_ptr<WebKitSceneRenderer> SPWebKitSceneRenderer;
typedef std::shared_ptr<WebKitVirtualTimeline> SPWebKitVirtualTimeline;

class PageRuntime {
 public:
  PageRuntime(const PageRuntime&) = delete;
  PageRuntime& operator=(const PageRuntime&) = delete;

  // The page whose global context ctx is (or belongs to): what a binding
  // called with ctx works on, whichever page is current. Null for a context
  // of no page (a global context made outside a document context) and for
  // a null ctx.
  static PageRuntime* of(JSContextRef ctx);
  // The current page (made when there is none: the process's own page,
  // kept until PageHost::destroyInstance) and the current page when one
  // exists (never makes one). For host entry points only, which act
  // without a call from a page; a binding finds its page with of(ctx).
  static PageRuntime* getInstance();
  static PageRuntime* getExistingInstance();

  // The runtime drives this page from now on. initGlobalContext,
  // endGlobalContext, the evaluation calls and frameEnded make their page
  // current themselves, and so do the page's timeline and the work it
  // started that completes later (loads, requests, sockets, sounds: see
  // PageHandle), for as long as they run; a host that drives a page
  // otherwise (its events) makes it current first.
  void makeCurrent();
  // A handle on the page's current global context (the next one before the
  // first) for work that completes later.
  PageHandle getHandle() const;

  // Null without a global context.
  JSGlobalContextRef getGlobalContext() const;
  JSObjectRef getGlobalObject() const;
  // The symbol under which objects keep their hidden slots
  // (utils::JSHiddenSlots); null without a global context.
  JSValueRef getHiddenSlotKey() const;
  // The state of the current global context (or of the next one, before
  // the first); a new realm follows each endGlobalContext.
  PageRealm& getRealm();
  // What the host set for the page; it holds for every global context.
  PageSettings& getSettings();
  // Null before the first global context.
  const SPWebKitSceneRenderer& getSceneRenderer() const;
  const SPWebKitVirtualTimeline& getVirtualTimeline() const;
  // The time limit of the page's script (none by default;
  // PageHost::setScriptTimeLimit).
  ScriptTimeLimit& getScriptTimeLimit();
  const std::weak_ptr<JavaScriptService>& getJavaScriptService() const;

  // Told when the page's global context ends. Inserting twice keeps one
  // entry; removing an absent listener does nothing.
  void addContextDestroyListener(ContextDestroyListener* listener);
  void removeContextDestroyListener(ContextDestroyListener* listener);

  // The page's other parts. Its location: page loading sets it before
  // anything of the page is resolved; it survives endGlobalContext and
  // reload.
  PageLocation& getLocation();
  const PageLocation& getLocation() const;
  PageResourceLoader& getResourceLoader();
  PageErrors& getErrors();
  PageDocument& getDocument();

  // Loads through the page's resource loader; the callback runs with this
  // page current, and not at all once the global context it was asked in
  // has ended.
  void loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback);
  void loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback, bool warn);
  // Whether the runtime's navigation policy lets the page go to text, which
  // resolved to type and path (PageLocation::navigationURL gives the URL
  // the policy is asked about). A file a remote site saved is refused;
  // otherwise true without a runtime or a policy. A refusal is logged as a
  // warning naming what asked (e.g. "location.href").
  bool allowsNavigation(const std::string& what, const std::string& text, io::FileSystem::StorageType type,
                        const std::string& path) const;

  // Pausing stops the timeline and the audio system and pauses every
  // extension proxy; resuming starts them again. Neither counts: one resume
  // undoes any number of pauses.
  void pause();
  void resume();
  bool isPaused() const;
  // Ends the global context and makes a new one (PageHost::endGlobalContext,
  // then PageHost::initGlobalContext).
  void reload();

  // Runs script in the page's global context; an exception is printed (and
  // raised to the window) and handed back through errorOut, never thrown.
  // A non-empty fileName is the script's source URL.
  void evaluateJavaScript(const std::string& script, const std::string& tag, const std::string& fileName,
                          SPError* errorOut = nullptr);

 protected:
  PageRuntime() = default;
  ~PageRuntime() = default;

 private:
  friend class CurrentPageScope;
  // Makes page (null: none) current; CurrentPageScope restores the page
  // that was current before it.
  static void setCurrent(PageRuntime* page);
  // The page this view is a part of (defined with WebKitContext).
  inline WebKitContext& page();
  inline const WebKitContext& page() const;
};

}  // namespace js
}  // namespace tarvo

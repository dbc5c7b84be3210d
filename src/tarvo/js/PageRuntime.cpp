// The page as its bindings reach it (PageRuntime) and its errors
// (PageErrors::of): each call works on the state of the WebKitContext the
// view is a part of.
#include "tarvo/js/page/PageRuntime.h"

#include <memory>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/AbstractJavaScriptService.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/ext/JSExtensionInjected.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/js/page/PageRealm.h"

namespace tarvo {
namespace js {

// The conversion from WebKitContext to its base keeps null as null, so callers must expect null
// for a context of no page.
PageRuntime* PageRuntime::of(JSContextRef ctx) { return WebKitContext::of(ctx); }
PageRuntime* PageRuntime::getInstance() { return WebKitContext::getInstance(); }
PageRuntime* PageRuntime::getExistingInstance() { return WebKitContext::getExistingInstance(); }

// Null is allowed and leaves no page current; page() is reached only for a non-null next.
void PageRuntime::setCurrent(PageRuntime* next) {
  WebKitContext::current = next != nullptr ? &next->page() : nullptr;
}

void PageRuntime::makeCurrent() { WebKitContext::current = &page(); }

// The handle carries the page's address together with alive and globalContextLife, so that a
// holder such as a pending load can be checked before the page is used. The cast is needed because
// this method is const while the handle takes a mutable page.
PageHandle PageRuntime::getHandle() const {
  const WebKitContext& self = page();
  return PageHandle(const_cast<PageRuntime*>(this), self.alive, self.globalContextLife);
}

JSGlobalContextRef PageRuntime::getGlobalContext() const { return page().globalContext; }

// Null without a global context; JavaScriptCore is asked only when there is one.
JSObjectRef PageRuntime::getGlobalObject() const {
  const JSGlobalContextRef ctx = page().globalContext;
  return ctx != nullptr ? JSContextGetGlobalObject(ctx) : nullptr;
}

JSValueRef PageRuntime::getHiddenSlotKey() const { return page().hiddenSlotKey; }
// Dereferences without a check, so call it only while the page has a realm.
PageRealm& PageRuntime::getRealm() { return *page().realm; }
PageSettings& PageRuntime::getSettings() { return page().settings; }
// This and the timeline getter return references to the page's own pointers: a caller that keeps
// the reference sees a later replacement, and one that needs the same object throughout must copy
// the pointer.
const SPWebKitSceneRenderer& PageRuntime::getSceneRenderer() const { return page().sceneRenderer; }
const SPWebKitVirtualTimeline& PageRuntime::getVirtualTimeline() const { return page().virtualTimeline; }
ScriptTimeLimit& PageRuntime::getScriptTimeLimit() { return page().scriptTimeLimit; }

const std::weak_ptr<JavaScriptService>& PageRuntime::getJavaScriptService() const {
  return page().javaScriptService;
}

// Keyed by the listener's address, so adding one twice keeps a single entry and one removal undoes
// it. Null is ignored. Only the pointer is stored, so a listener must be removed before it is
// deleted.
void PageRuntime::addContextDestroyListener(ContextDestroyListener* listener) {
  if (listener != nullptr) page().contextDestroyListeners[listener] = listener;
}

void PageRuntime::removeContextDestroyListener(ContextDestroyListener* listener) {
  page().contextDestroyListeners.erase(listener);
}

PageLocation& PageRuntime::getLocation() { return page().location; }
const PageLocation& PageRuntime::getLocation() const { return page().location; }
PageResourceLoader& PageRuntime::getResourceLoader() { return page().resources; }
PageErrors& PageRuntime::getErrors() { return page().errors; }
PageDocument& PageRuntime::getDocument() { return page(); }

// The load may complete after the page or its global context has gone, so the lambda captures a
// handle instead of this. When the scope tests false the callback is dropped without a call, so a
// caller must not count on hearing back.
void PageRuntime::loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback) {
  const PageHandle handle = getHandle();
  page().resources.loadAsync(text, [handle, callback](const SPData& data, const SPError& error) {
    const CurrentPageScope scope(handle);
    if (scope) callback(data, error);
  });
}

// Guarded like loadResourceAsync: the callback runs only while the scope on the handle tests true.
void PageRuntime::loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback,
                                          bool warn) {
  const PageHandle handle = getHandle();
  page().resources.loadStringAsync(
      text,
      [handle, callback](const std::string& result, StringEncoding encoding, const SPError& error) {
        const CurrentPageScope scope(handle);
        if (scope) callback(result, encoding, error);
      },
      warn);
}

bool PageRuntime::allowsNavigation(const std::string& what, const std::string& text, io::FileSystem::StorageType type,
                                   const std::string& path) const {
  // What a remote site saved never runs as a local page.
  if (!PageLocation::isValidURL(path) && PageFiles::isRemoteSitesFile(type, path)) {
    VREK_LOG_WARNING_TAG("JS", "%s: '%s' is a file a remote site saved; it does not run as a local page",
                         what.c_str(), text.c_str());
    return false;
  }
  // Locking keeps the service alive while its policy runs. Navigation is allowed when the service
  // is gone or was never set, is of another type, or has no policy.
  const std::shared_ptr<AbstractJavaScriptService> service =
      std::dynamic_pointer_cast<AbstractJavaScriptService>(page().javaScriptService.lock());
  if (!service || !service->getNavigationPolicy()) return true;
  const std::string url = PageLocation::navigationURL(text, type, path);
  if (service->getNavigationPolicy()(url)) return true;
  // The policy may have been asked with an empty URL; the log then shows the text instead, so the
  // warning still names a target.
  VREK_LOG_WARNING_TAG("JS", "%s: the page may not go to '%s'; it stays", what.c_str(),
                       url.empty() ? text.c_str() : url.c_str());
  return false;
}

namespace {

// Stops (pause) or starts again the page's timeline, its extension proxies
// and the audio system. The proxies are a copy: one may change the page's
// list while it is told.
void pauseOrResume(bool pause, const SPWebKitVirtualTimeline& timeline,
                   std::vector<std::shared_ptr<ext::JSExtensionInjected>> proxies) {
  // Pausing and resuming use the same order: timeline, proxies, audio. A page without a timeline
  // still has its proxies told.
  if (timeline) pause ? timeline->pause() : timeline->resume();
  for (const auto& proxy : proxies) pause ? proxy->pause() : proxy->resume();
  // The audio system is the application's, not the page's, so pausing one page reaches beyond it.
  // Without an application or audio system the work ends here.
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getAudioSystem()) return;
  if (pause) {
    application->getAudioSystem()->pauseAudioSystem();
  } else {
    application->getAudioSystem()->resumeAudioSystem();
  }
}

}  // namespace

// The flag is set first, so whatever the timeline or a proxy calls back already sees isPaused() as
// true. Pauses are not counted: after two calls, a single resume clears the flag.
void PageRuntime::pause() {
  WebKitContext& self = page();
  self.paused = true;
  pauseOrResume(true, self.virtualTimeline, self.extensionProxies);
}

void PageRuntime::resume() {
  WebKitContext& self = page();
  self.paused = false;
  pauseOrResume(false, self.virtualTimeline, self.extensionProxies);
}

bool PageRuntime::isPaused() const { return page().paused; }

// Needs a global context: endGlobalContext throws without one, and initGlobalContext is then not
// reached. If making the new context fails, the page is left without any. The page's scripts are
// not run again here; that is up to the caller.
void PageRuntime::reload() {
  WebKitContext& self = page();
  self.endGlobalContext();
  self.initGlobalContext();
}

// Script files and the body's onload text from PageRunner arrive here; the value of the script is
// dropped.
void PageRuntime::evaluateJavaScript(const std::string& script, const std::string& tag, const std::string& fileName,
                                     SPError* errorOut) {
  page().evaluateJavaScriptWithoutResult(script, tag, fileName, errorOut);
}

// Null for a context of no page, so a caller must test the result before reporting to it.
PageErrors* PageErrors::of(JSContextRef ctx) {
  WebKitContext* page = WebKitContext::of(ctx);
  return page != nullptr ? &page->getErrors() : nullptr;
}

}  // namespace js
}  // namespace tarvo

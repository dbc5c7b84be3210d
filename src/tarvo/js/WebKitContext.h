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
// (WebKitContextDocument.cpp); PageRunner runs a located page on it. The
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
// PageHost (what hosts drive); PageErrors is its error handling. This
// header is for the page's own sources and the service that owns it.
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
  // The host name that marks pages of the application's own folder when
  // they are addressed as http URLs.
  static constexpr const char* PSEUDO_HOST = PageLocation::PSEUDO_HOST;

  // The current page. When there is none, the process's own page becomes
  // current: made on the first call and kept until destroyInstance. The
  // runtime's bindings reach their page through it.
  static WebKitContext* getInstance();
  // Runs hook once, right before the process's first global context is
  // made (at once when one was made already). A library that shares the
  // JavaScript engine with this runtime and must set the engine up itself
  // first (the platform web view's browser engine) registers here.
  static void beforeFirstGlobalContext(const std::function<void()>& hook);
  // The current page when one exists; never makes one.
  static WebKitContext* getExistingInstance();
  // The page whose global context ctx is (or belongs to): what a binding
  // called with ctx works on, whichever page is current. Null for a
  // context of no page (a global context made outside a document context)
  // and for a null ctx. Every binding finds its page here; getInstance and
  // getExistingInstance are for hosts, which drive a page without a call
  // from it.
  static WebKitContext* of(JSContextRef ctx);
  // Deletes the page getInstance made, when there is one.
  static void destroyInstance();
  // A further page, not current, owned by the caller. When a current page
  // is deleted, the page getInstance made (if any) becomes current again.
  static std::unique_ptr<WebKitContext> create();
  // The runtime drives this page from now on. initGlobalContext,
  // endGlobalContext, the evaluation calls and frameEnded make their page
  // current themselves, and so do the page's timeline and the work it
  // started that completes later (loads, requests, sockets, sounds: see
  // PageHandle), for as long as they run; a host that drives a page
  // otherwise (its events) makes it current first.
  void makeCurrent() { current = this; }
  // A handle on this page's current global context (the next one before
  // the first) for work that completes later (PageHandle).
  PageHandle getHandle() const { return PageHandle(const_cast<WebKitContext*>(this), alive, globalContextLife); }

  // The state of the current global context (or of the next one, before
  // the first); a new realm follows each endGlobalContext.
  PageRealm& getRealm() { return *realm; }
  // What the host set for this page; it holds for every global context.
  PageSettings& getSettings() { return settings; }

  virtual ~WebKitContext();

  // IllegalStateException "Trying to initialize and already initialized JS
  // Context" when a global context exists. A failure part-way leaves the
  // context without a global context, so a later call can try again.
  // Also makes the context's timeline and, when the application has a GL
  // context, its scene renderer; a renderer made when an earlier one existed
  // is initialised at once with the application's scaled size.
  void initGlobalContext();
  // IllegalStateException "Trying to end a not initialized JS Context"
  // without a global context. The timeline drops what it holds and the
  // scene is cleared first; both objects stay until the next global context.
  void endGlobalContext();
  // endGlobalContext, then initGlobalContext.
  void reload();
  bool isInitialised() const { return initialised; }

  void setJavaScriptService(const std::weak_ptr<JavaScriptService>& service) { javaScriptService = service; }
  const std::weak_ptr<JavaScriptService>& getJavaScriptService() const { return javaScriptService; }

  // Inserting twice keeps one entry; removing an absent listener does
  // nothing.
  void addContextDestroyListener(ContextDestroyListener* listener);
  void removeContextDestroyListener(ContextDestroyListener* listener);
  size_t getContextDestroyListenerCount() const { return contextDestroyListeners.size(); }

  JSGlobalContextRef getGlobalContext() const { return globalContext; }
  JSObjectRef getGlobalObject() const;
  // The registered class objects in registration order.
  const std::vector<core::JSAbstractObject*>& getRegisteredClasses() const { return registeredClasses; }
  // The symbol under which objects keep their hidden slots
  // (utils::JSHiddenSlots); null without a global context.
  JSValueRef getHiddenSlotKey() const { return hiddenSlotKey; }

  // The node behind the global object: it holds the window's listeners and
  // handlers and dispatches the window's events. Null without a global
  // context.
  const std::shared_ptr<WebKitNode>& getWindowNode() const { return windowNode; }
  // The window node dispatches "resize" or "orientationchange"; nothing
  // without a global context.
  void dispatchResize();
  void dispatchOrientationChange();

  // Device pixels per CSS pixel: 1 for every new global context, until a
  // viewport meta element sets it.
  float getViewportScale() const { return viewportScale; }
  // Sets the viewport scale from the keys of a viewport meta element, with
  // P the application's scaled width and D the screen density read now:
  // the width W is "width" as a number above 0 (its leading decimal
  // number, so "320px" is 320), P / D for "device-width", else P;
  // "initial-scale" s sets W = P / (D s), "minimum-scale" raises W to at
  // least that and "maximum-scale" lowers it to at most that (scales of 0
  // or less, or that are not numbers, are ignored); the scale is P / W.
  // Other keys are ignored.
  void setViewportProperties(const std::map<std::string, std::string>& keys);
  // The window node's first "document" child, and that node's first "body"
  // and "head" children; empty when there is none.
  std::shared_ptr<WebKitNode> getDocumentNode() const;
  std::shared_ptr<WebKitNode> getBodyNode() const;
  std::shared_ptr<WebKitNode> getHeadNode() const;

  // A new element object of the tag: the element class registered for the
  // tag, else a plain Node for the known tags without a class of their own;
  // null for any other tag. The tag is compared exactly.
  JSObjectRef createElement(JSContextRef ctx, const std::string& tag);
  // Builds the children of xml under parent, in document order: texts become
  // text nodes, elements the node of createElement for their lower-cased
  // name (a plain node when no class takes it) with their attributes. Each
  // element is appended before its children are built, so a script sees
  // every element that encloses it and everything before it; script and
  // style elements are appended once their text is built (a script runs
  // when it is appended). "head" and "body" take the document's own nodes,
  // which stay where they are. Comments and declarations are skipped. Works
  // with a stack of its own: no depth of markup deepens the C++ stack.
  void buildNodesFromXML(const TiXmlNode* xml, const std::shared_ptr<WebKitNode>& parent);
  // While the page's own markup is built (evaluateXHTMLDocument), markup
  // scripts with `src` and `defer` are not run when appended but queued
  // here; dispatchLoad runs them in document order once the document is
  // interactive, before "DOMContentLoaded".
  bool isBuildingDocument() const { return buildingDocument; }
  void deferScript(const std::shared_ptr<WebKitNode>& script) { deferredScripts.push_back(script); }
  // Runs the queued deferred scripts in order and empties the queue; stops
  // when one ends the page.
  void runDeferredScripts();

  // Runs script; an exception is printed (and raised to the window) and
  // handed back through errorOut, never thrown. A non-empty fileName is the
  // script's source URL.
  void evaluateJavaScript(const std::string& script, const std::string& tag, const std::string& fileName,
                          SPError* errorOut = nullptr);
  // As evaluateJavaScript, answering the result's text; empty after a
  // failure or without a value.
  std::string evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                             const std::string& fileName, SPError* errorOut = nullptr);

  // Sets the viewport scale directly (tests and hosts); the viewport meta
  // element goes through setViewportProperties.
  void setViewportScale(float scale) { viewportScale = scale; }
  // The scene renderer's size when there is a renderer, else the
  // application's scaled size (zero without an application).
  Dimension2D getScreenSize() const;
  // Null before the first global context.
  const SPWebKitSceneRenderer& getSceneRenderer() const { return sceneRenderer; }
  const SPWebKitVirtualTimeline& getVirtualTimeline() const { return virtualTimeline; }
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
  const WallClock& getWallClock() const { return wallClock; }
  // An error the page left to nobody (PageErrors::UncaughtError): an
  // exception that no script caught (thrown while a script runs or in a
  // callback: animation frame, timer, event listener; reported as the
  // window's "error" event too), or a promise rejected without a handler by
  // the end of the script's turn. The handler is called with every such
  // error; hosts use it for their reports and exit status. Empty: nothing
  // is called (the log still has the error).
  void setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler) {
    errors.setUncaughtExceptionHandler(handler);
  }
  // Whether a host handler took it.
  bool noteUncaughtException(const UncaughtError& error) { return errors.noteUncaughtException(error); }
  // The page's uncaught-error handler and window error dispatch.
  PageErrors& getErrors() { return errors; }
  // Asked, from within a script that has run for a while (about every
  // 100 ms of its own time), whether to end it: a host that must stop a page
  // stuck in a loop answers true, and the engine ends the script with an
  // exception no script can catch. Empty:
  // scripts run as long as they like.
  // Applies to the current global context too.
  void setInterruptCheck(const InterruptCheck& check);
  const InterruptCheck& getInterruptCheck() const { return interruptCheck; }
  // The time limit of the page's script (none by default); a limit set or
  // cleared applies to the current global context too.
  ScriptTimeLimit& getScriptTimeLimit() { return scriptTimeLimit; }
  void setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler);

  // Extensions published to the page as `ext.<name>`, in the order they
  // were added; an extension is held once.
  void addExtension(const SPJavaScriptExtension& extension);
  const std::vector<SPJavaScriptExtension>& getExtensions() const { return extensions; }
  // Makes a proxy, initialised, and its page object for every extension
  // that has none in the current global context, in list order. The global
  // context publishes them itself when it is made.
  void publishExtensions();
  // Tells every proxy that the page has loaded: held-back events go out.
  void notifyExtensionsPageLoaded();
  const std::vector<std::shared_ptr<ext::JSExtensionInjected>>& getExtensionProxies() const {
    return extensionProxies;
  }

  // The page's load events, once its scripts have run
  // (PageRunner::fireLoadEvents).
  void dispatchLoad();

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
  // Reads the system information's screen density; page loading calls it
  // before each page.
  void updateScreenDensity();

  // Pausing stops the timeline and the audio system and pauses every
  // extension proxy; resuming starts them again. Neither counts: one resume
  // undoes any number of pauses.
  void pause();
  void resume();
  bool isPaused() const { return paused; }

  // The frame's end on the main thread: releases what finalizers queued.
  void frameEnded();

  // Who raises the window's "error" event; none until the window's events
  // exist.
  void setErrorDispatcher(const ErrorDispatcher& dispatcher) { errors.setErrorDispatcher(dispatcher); }
  void dispatchWindowError(JSContextRef ctx, JSValueRef exception, const std::string& file,
                           const std::string& line) {
    errors.dispatchWindowError(ctx, exception, file, line);
  }

  // The page's location (PageLocation). Page loading sets it before
  // anything of the page is resolved; it survives endGlobalContext and
  // reload.
  PageLocation& getLocation() { return location; }
  const PageLocation& getLocation() const { return location; }
  void setURL(const std::string& value) { location.setURL(value); }
  const std::string& getURL() const { return location.getURL(); }
  void setURLQuery(const std::string& value) { location.setURLQuery(value); }
  const std::string& getURLQuery() const { return location.getURLQuery(); }
  void setBasePath(io::FileSystem::StorageType type, const std::string& path) { location.setBasePath(type, path); }
  const std::string& getBaseURL() const { return location.getBaseURL(); }
  const std::string& getRootURL() const { return location.getRootURL(); }
  std::string getURLPath() const { return location.getURLPath(); }
  io::FileSystem::StorageType getStorageType() const { return location.getStorageType(); }
  bool isRemote() const { return location.isRemote(); }
  // The password of ciphered ".cdf" twins; empty reads plain files only.
  void setDecipherKey(const std::string& key) { resources.setDecipherKey(key); }
  const std::string& getDecipherKey() const { return resources.getDecipherKey(); }

  static void stripPseudoHost(std::string& text) { PageLocation::stripPseudoHost(text); }
  static bool isValidURL(const std::string& text) { return PageLocation::isValidURL(text); }
  static bool isFileURL(const std::string& text) { return PageLocation::isFileURL(text); }
  bool refusesFileURL(const std::string& url) const { return location.refusesFileURL(url); }
  bool resolveFileURL(const std::string& url, io::FileSystem::StorageType& type, std::string& path) const {
    return location.resolveFileURL(url, type, path);
  }
  bool resolveNavigation(const std::string& text, io::FileSystem::StorageType& type, std::string& path) const {
    return location.resolveNavigation(text, type, path);
  }
  // The URL a navigation goes to, for the runtime's navigation policy: text
  // is the target as the page gave it, type and path where it resolved.
  // The page's own text when, after the pseudo host, it names a scheme
  // but is no address the runtime loads ("javascript:alert(1)", "http://");
  // else the address the path holds; else the file URL of the path beneath
  // its storage's root. Empty when no file system can place it.
  std::string navigationURL(const std::string& text, io::FileSystem::StorageType type,
                            const std::string& path) const {
    return PageLocation::navigationURL(text, type, path);
  }
  // Whether the runtime's navigation policy lets the page go there (as
  // navigationURL): true without a runtime or a policy; a refusal is logged
  // as a warning naming what asked (e.g. "location.href").
  bool allowsNavigation(const std::string& what, const std::string& text, io::FileSystem::StorageType type,
                        const std::string& path) const;
  bool resolvePath(io::FileSystem::StorageType& type, std::string& path) const {
    return location.resolvePath(type, path);
  }
  std::string resolveURL(const std::string& text) const { return location.resolveURL(text); }

  // The page's resources, read by its loader (PageResourceLoader).
  PageResourceLoader& getResourceLoader() { return resources; }
  SPData loadResource(const std::string& text) { return resources.load(text); }
  std::string loadResourceString(const std::string& text, bool warn, StringEncoding* encodingOut = nullptr) {
    return resources.loadString(text, warn, encodingOut);
  }
  // The callback runs with this page current, and not at all once the
  // global context it was asked in has ended.
  void loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback);
  void loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback, bool warn);
  static void showEncodingWarning(const std::string& name, StringEncoding encoding) {
    PageResourceLoader::showEncodingWarning(name, encoding);
  }

  // Parses the page's cleaned XHTML (UTF-8) and keeps the document until
  // the next one. tarvo::Exception "Error parsing xhtml document: <reason>"
  // when it does not parse. A document without an "html" element builds
  // nothing.
  void evaluateXHTMLDocument(const std::string& xhtml);
  const std::shared_ptr<TiXmlDocument>& getXHTMLDocument() const { return xhtmlDocument; }
  // The text of the page's <title> (blanks collapsed), empty without one.
  std::string getTitle() const;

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
  friend class PageRuntime;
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
  void dispatchTouches(std::vector<input::SPTouch>& touches, const std::string& type);
  Point2D toCSSPixels(const Point2D& point) const;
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

}  // namespace js
}  // namespace tarvo

// The document context of the accelerated runtime: one page.
//
// It owns the engine's context group and global context (whose global object
// is of the class "Window"), registers the runtime's JavaScript classes in
// their fixed order and lets each publish itself on the global object,
// evaluates scripts and reports their exceptions, makes the virtual timeline
// and the scene renderer of each global context, pauses and resumes the
// runtime, and tells every registered ContextDestroyListener when the global
// context ends. The JavaScript service makes it in its init and destroys it
// in its end. It also knows where the running page came from (a folder or
// file of a storage, or a web address), resolves the page's relative paths
// against it and loads the page's resources (WebKitContextResources.cpp),
// and reads the page's cleaned XHTML (WebKitContextDocument.cpp). The
// state of its global context lives in its realm (PageRealm), which starts
// afresh when the global context ends. getInstance() answers the current
// page, the one the runtime drives: a process may hold further pages
// (create), each with its own global context, and drives one at a time
// (makeCurrent; the context's own entry points make their page current).
// The class objects of the engine are process-wide: they live while any
// page's global context does. Main thread only; nothing locks.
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
#include "tarvo/Geometry.h"
#include "tarvo/input/Touch.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/ContextDestroyListener.h"
#include "tarvo/js/PageSettings.h"
#include "tarvo/js/WebKitSceneRenderer.h"
#include "tarvo/js/WebKitVirtualTimeline.h"
#include "tarvo/util/Timer.h"
#include "tarvo/js/JavaScriptExtension.h"

class TiXmlDocument;
class TiXmlElement;

class TiXmlNode;

namespace tarvo {
namespace net {
class XMLHttpRequest;
}  // namespace net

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

// The callbacks of the asynchronous loaders: exactly one call, on a later
// turn of the main thread, with the data (or text) or with an error.
typedef std::function<void(const SPData& data, const SPError& error)> LoadResourceAsyncCallback;
typedef std::function<void(const std::string& text, StringEncoding encoding, const SPError& error)>
    LoadResourceStringAsyncCallback;

class WebKitContext {
 public:
  // The host name that marks pages of the application's own folder when
  // they are addressed as http URLs.
  static const char* const PSEUDO_HOST;
  // The window's "error" event: (context, exception value, file, line).
  typedef std::function<void(JSContextRef, JSValueRef, const std::string&, const std::string&)> ErrorDispatcher;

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
  // Deletes the page getInstance made, when there is one.
  static void destroyInstance();
  // A further page, not current, owned by the caller. When a current page
  // is deleted, the page getInstance made (if any) becomes current again.
  static std::unique_ptr<WebKitContext> create();
  // The runtime drives this page from now on. initGlobalContext,
  // endGlobalContext, the evaluation calls and frameEnded make their page
  // current themselves; a host that drives a page otherwise (its timeline,
  // its events) makes it current first.
  void makeCurrent() { current = this; }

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
  typedef std::function<double()> WallClock;
  void setWallClock(const WallClock& source);
  const WallClock& getWallClock() const { return wallClock; }
  // An error the page left to nobody: an exception that no script caught
  // (thrown while a script runs or in a callback: animation frame, timer,
  // event listener; reported as the window's "error" event too), or a
  // promise rejected without a handler by the end of the script's turn.
  struct UncaughtError {
    enum Kind { EXCEPTION, REJECTION };
    Kind kind = EXCEPTION;
    // The value as a string ("TypeError: null is not an object ...").
    std::string message;
    // The engine's stack of an Error ("function@file:line:column" a line),
    // empty for other values.
    std::string stack;
    // " (Line: L File: 'F')" when the engine gave a place, else empty.
    std::string location;
  };
  // Called with every such error. Hosts use it for their reports and exit
  // status. Empty: nothing is called (the log still has the error).
  typedef std::function<void(const UncaughtError&)> UncaughtExceptionHandler;
  void setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler) { uncaughtExceptionHandler = handler; }
  // Whether a host handler took it.
  bool noteUncaughtException(const UncaughtError& error) {
    if (!uncaughtExceptionHandler) return false;
    uncaughtExceptionHandler(error);
    return true;
  }
  // Asked, from within a script that has run for a while (about every
  // 100 ms of its own time), whether to end it: a host that must stop a page
  // stuck in a loop answers true, and the engine ends the script with an
  // exception no script can catch. Empty:
  // scripts run as long as they like.
  typedef std::function<bool()> InterruptCheck;
  // Applies to the current global context too.
  void setInterruptCheck(const InterruptCheck& check);
  const InterruptCheck& getInterruptCheck() const { return interruptCheck; }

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

  // Once the page's scripts have run: the document becomes "interactive",
  // the deferred scripts run, then the document becomes "complete" (a
  // "readystatechange" each), the body's onload attribute
  // runs, then the document and the window dispatch "DOMContentReady",
  // "DOMContentLoaded" and "load", in that order.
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
  void setErrorDispatcher(const ErrorDispatcher& dispatcher) { errorDispatcher = dispatcher; }
  void dispatchWindowError(JSContextRef ctx, JSValueRef exception, const std::string& file,
                           const std::string& line);

  // The page's location. Page loading sets it before anything of the page
  // is resolved; it survives endGlobalContext and reload.
  void setURL(const std::string& value) { url = value; }
  const std::string& getURL() const { return url; }
  // From the first "?" of the page's URL to its end; "" when none.
  void setURLQuery(const std::string& value) { urlQuery = value; }
  const std::string& getURLQuery() const { return urlQuery; }
  // The folder (local path or URL) relative paths are resolved against:
  // baseURL always ends with "/"; rootURL is a remote page's scheme and host
  // or a local page's folder without the trailing "/".
  void setBasePath(io::FileSystem::StorageType type, const std::string& path);
  const std::string& getBaseURL() const { return baseURL; }
  const std::string& getRootURL() const { return rootURL; }
  // A remote page's path and query; "" for a local page.
  std::string getURLPath() const;
  io::FileSystem::StorageType getStorageType() const { return storageType; }
  bool isRemote() const { return remote; }
  // The password of ciphered ".cdf" twins; empty reads plain files only.
  void setDecipherKey(const std::string& key) { decipherKey = key; }
  const std::string& getDecipherKey() const { return decipherKey; }

  // Removes everything from the start of text through the first
  // PSEUDO_HOST, so http://<pseudo host>/img/a.png becomes /img/a.png.
  static void stripPseudoHost(std::string& text);
  // True for a URL that the HTTP request sends over the network or reads as
  // a file URL (net::isValidURL: the schemes http, https, ftp or file in any
  // letter case); anything else is a path of the page's storage.
  static bool isValidURL(const std::string& text);
  // True for a URL with the file scheme ("file:", any letter case).
  static bool isFileURL(const std::string& text);
  // True when url is a file URL that the page may not read: every file URL
  // of a remote page (it may not read the machine's files), and for a local
  // page one that resolveFileURL does not take.
  bool refusesFileURL(const std::string& url) const;
  // A local page's file URL ("file://", an empty host or "localhost", an
  // absolute path; escapes decoded) as a file of a storage, read through the
  // file system like every local resource: a file beneath the page's own
  // storage, or beneath the temporary, documents or external storage (where
  // pages save files and which mirethSave and mirethSetOutputFile answer
  // with file URLs). False, with path emptied, for a remote page and for
  // any other file URL: one beneath the internal storage (the runtime's own
  // files) or outside every storage.
  bool resolveFileURL(const std::string& url, io::FileSystem::StorageType& type, std::string& path) const;
  // Where the page may navigate with text (location.href, window.open):
  // resolvePath's storage and path. A remote page keeps its origin's
  // restrictions: only an http or https address is taken, so what it names
  // never loads as a local page (a relative path resolves against its
  // address). False, with path emptied, when the target is refused.
  bool resolveNavigation(const std::string& text, io::FileSystem::StorageType& type, std::string& path) const;
  // The URL a navigation goes to, for the runtime's navigation policy: text
  // is the target as the page gave it, type and path where it resolved.
  // The page's own text when, after the pseudo host, it names a scheme
  // but is no address the runtime loads ("javascript:alert(1)", "http://");
  // else the address the path holds; else the file URL of the path beneath
  // its storage's root. Empty when no file system can place it.
  std::string navigationURL(const std::string& text, io::FileSystem::StorageType type,
                            const std::string& path) const;
  // Whether the runtime's navigation policy lets the page go there (as
  // navigationURL): true without a runtime or a policy; a refusal is logged
  // as a warning naming what asked (e.g. "location.href").
  bool allowsNavigation(const std::string& what, const std::string& text, io::FileSystem::StorageType type,
                        const std::string& path) const;

  // Resolves path in place against the page's location and sets type to
  // the storage it is read from (EXTERNAL_STORAGE for URLs). A local path
  // is joined to the page folder (to the storage root's page folder when it
  // starts with "/"), cut at its first "?", and normalised lexically to a
  // path relative to the storage root; false, with path emptied, when it
  // would climb above the storage root. A file URL is resolveFileURL's
  // storage and path (false when refused).
  bool resolvePath(io::FileSystem::StorageType& type, std::string& path) const;
  // The absolute form of text: a URL as it is, a remote page's relative
  // URL joined to its base, a local path as an absolute file path (empty
  // when it would leave the storage root).
  std::string resolveURL(const std::string& text) const;

  // Reads a resource whole. Local (a local page's path, or its file URL
  // that resolveFileURL takes): the ".cdf" twin when a decipher key is set
  // and the twin exists (deciphered), else the resource manager's
  // configured resource of that name (page storage APP_STORAGE only), else
  // the file. IllegalStateException "File not
  // found" when nothing gives data or the path leaves the storage root; the
  // file system's own exception passes through. A URL, or any resource of a
  // remote page, is fetched with a synchronous GET (time-out 10000 ms); its
  // failure, or a status other than 200, raises IllegalStateException with
  // the request's error text.
  SPData loadResource(const std::string& text);
  // As loadResource from the file system only (remote: the response decoded
  // by its declared charset), decoded into UTF-8; the detected encoding goes
  // to encodingOut, and with warn an encoding other than UTF-8 or UTF-16/32
  // is logged as a warning.
  std::string loadResourceString(const std::string& text, bool warn, StringEncoding* encodingOut = nullptr);
  // As the synchronous loaders, the answer scheduled for a later turn of
  // the main thread through the application's scheduler; every failure
  // reaches the callback as an error. Remote resources are fetched
  // asynchronously (time-out 65536 ms) and answered when the request ends.
  void loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback);
  void loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback, bool warn);
  static void showEncodingWarning(const std::string& name, StringEncoding encoding);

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
  UncaughtExceptionHandler uncaughtExceptionHandler;
  InterruptCheck interruptCheck;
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
  // The local part of resolvePath: false when path climbs above the root.
  bool resolveLocalPath(std::string& path) const;
  // Whether the loaders fetch the (pseudo-host-stripped) text over HTTP:
  // every resource of a remote page, and a network URL of a local page. A
  // local page's file URLs are read through the file system.
  bool isRemoteResource(const std::string& stripped) const {
    return remote || (isValidURL(stripped) && !isFileURL(stripped));
  }
  // The local bytes of a resource (twin, resource manager, file system).
  // A file larger than limit bytes (UINT64_MAX: no limit) is not read:
  // IllegalStateException with the reason every loader gives for a load
  // past its limit.
  SPData loadLocalResource(const std::string& stripped, bool askResourceManager,
                           uint64_t limit = UINT64_MAX);
  // The same for a path already resolved beneath the root of type; name is
  // what the page asked for, for the log.
  SPData loadStorageFile(io::FileSystem::StorageType type, std::string path, const std::string& name,
                         bool askResourceManager, uint64_t limit = UINT64_MAX);
  // A GET request for the stripped text resolved as a URL, opened with the
  // time-out and cache policy; IllegalStateException for a file URL that a
  // remote page may not read.
  std::shared_ptr<net::XMLHttpRequest> openRemoteRequest(const std::string& stripped, int32_t timeout,
                                                         int32_t cachePolicy, bool async) const;

  ErrorDispatcher errorDispatcher;
  std::string url;
  std::string urlQuery;
  std::string baseURL;
  std::string rootURL;
  io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
  bool remote = false;
  std::string decipherKey;
  std::shared_ptr<TiXmlDocument> xhtmlDocument;
  bool buildingDocument = false;
  std::vector<std::shared_ptr<WebKitNode>> deferredScripts;
  // Runs the queued deferred scripts in order and empties the queue.
  void runDeferredScripts();
  std::shared_ptr<WebKitNode> windowNode;
  float viewportScale = 1.0f;
  float screenDensity = 1.0f;
};

}  // namespace js
}  // namespace tarvo

// What a host drives of a page (PageHost): evaluation, clocks and handlers,
// extensions, load events, input, frames and where the page comes from.
// Each call works on the state of the WebKitContext the view is a part of;
// the global context's start and end, which share the process-wide state
// of the engine's class objects, are in WebKitContext.cpp.
#include "tarvo/js/PageHost.h"

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Object.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/PageRunner.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSScriptNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/ext/JSExtension.h"
#include "tarvo/js/ext/JSExtensionInjected.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

// These four hand out the WebKitContext itself seen as a PageHost, so a host and the engine's
// callbacks work on the same object.
PageHost* PageHost::getInstance() { return WebKitContext::getInstance(); }
PageHost* PageHost::getExistingInstance() { return WebKitContext::getExistingInstance(); }
std::unique_ptr<PageHost> PageHost::create() { return WebKitContext::create(); }
PageHost* PageHost::of(JSContextRef ctx) { return WebKitContext::of(ctx); }

bool PageHost::isInitialised() const { return page().initialised; }

void PageHost::setJavaScriptService(const std::weak_ptr<JavaScriptService>& service) {
  page().javaScriptService = service;
}

size_t PageHost::getContextDestroyListenerCount() const { return page().contextDestroyListeners.size(); }

namespace {

// Runs script on ctx: its value, or null with the exception in exception.
JSValueRef run(JSGlobalContextRef ctx, const std::string& script, const std::string& fileName,
               JSValueRef* exception) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  // A null url tells the engine that the script has no source file; an empty file name is never
  // passed on as a name.
  JSStringRef url = fileName.empty() ? nullptr : JSStringCreateWithUTF8CString(fileName.c_str());
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, url, 0, exception);
  // Both strings were created here and are owned here, so they are released whether or not the
  // script threw.
  JSStringRelease(source);
  if (url != nullptr) JSStringRelease(url);
  return value;
}

}  // namespace

// The common path of both evaluateJavaScript methods. Script exceptions and C++ exceptions raised
// inside the try block end here, in the log or in errorOut, and do not reach the host. text is
// written only after a successful run, so on failure it keeps what the caller put in it.
void PageHost::evaluate(const std::string& script, const std::string& tag, const std::string& fileName,
                        SPError* errorOut, std::string* text) {
  // The page is made current before any script runs, because native code called by the script may
  // look up the current page.
  makeCurrent();
  WebKitContext& self = page();
  const JSGlobalContextRef globalContext = self.globalContext;
  if (globalContext == nullptr) {
    if (errorOut != nullptr) *errorOut = Error::New("There is no JavaScript context");
    return;
  }
  try {
    JSValueRef exception = nullptr;
    // The entry lives until the try block is left, so it also covers the conversion of the result
    // to text below. It is labelled with the file name, or with the tag when there is none.
    const ScriptTimeLimit::Entry entry(&self.scriptTimeLimit, fileName.empty() ? tag : fileName);
    JSValueRef value = run(globalContext, script, fileName, &exception);
    // A script ended for its time was reported as such.
    if (exception != nullptr && self.scriptTimeLimit.endedCurrentEntry()) return;
    if (exception != nullptr) {
      JSUtilities::PrintException(globalContext, exception, tag, fileName, true, errorOut);
      return;
    }
    if (text != nullptr && value != nullptr) *text = JSUtilities::ValueToString(globalContext, value);
  } catch (const utils::ScriptException& thrown) {
    // This exception carries a JavaScript value, so it is printed like one returned by run. Its
    // handler stands before the general ones, which would report it as a native failure.
    JSUtilities::PrintException(globalContext, thrown.value(), tag, fileName, true, errorOut);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception evaluating javascrip from file '%s' (tag '%s') : %s", fileName.c_str(),
                       tag.c_str(), e.what());
    if (errorOut != nullptr) *errorOut = Error::New(e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception evaluating javascrip from file '%s' (tag '%s'): Unknown",
                       fileName.c_str(), tag.c_str());
    if (errorOut != nullptr) *errorOut = Error::New("Unknown exception");
  }
}

std::string PageHost::evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                                     const std::string& fileName, SPError* errorOut) {
  // Stays "" when the evaluation fails, which looks the same as a script whose value is an empty
  // string; only errorOut can tell the two apart.
  std::string text;
  evaluate(script, tag, fileName, errorOut, &text);
  return text;
}

void PageHost::evaluateJavaScriptWithoutResult(const std::string& script, const std::string& tag,
                                               const std::string& fileName, SPError* errorOut) {
  evaluate(script, tag, fileName, errorOut, nullptr);
}

void PageHost::setClock(const util::Timer::Clock& source) {
  WebKitContext& self = page();
  self.clock = source;
  // Before initialisation the clock is only stored; a page already running has a timeline of its
  // own that must be given the new source as well.
  if (self.initialised && self.virtualTimeline) self.virtualTimeline->setClock(self.clock);
}

void PageHost::setWallClock(const WallClock& source) {
  WebKitContext& self = page();
  self.wallClock = source;
  // Date.now of a live page reads the context's wall clock from now on
  // (the engine's own clock again when source is empty).
  if (self.initialised && self.globalContext != nullptr && self.wallClock) self.installWallClock(self.globalContext);
}

void PageHost::setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler) {
  page().errors.setUncaughtExceptionHandler(handler);
}

void PageHost::setInterruptCheck(const InterruptCheck& check) {
  WebKitContext& self = page();
  self.interruptCheck = check;
  // Arming comes after the check is stored, so that it sees the new value. The time limit goes
  // through the same arming step, which is why both setters call it.
  self.armInterruptCheck();
}

void PageHost::setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler) {
  WebKitContext& self = page();
  self.scriptTimeLimit.setLimit(seconds);
  self.scriptTimeLimit.setHandler(handler);
  self.armInterruptCheck();
}

// Only registers the extension: scripts see it after the next publishExtensions. Adding the same
// one again leaves the list unchanged, so it gets a single proxy.
void PageHost::addExtension(const SPJavaScriptExtension& extension) {
  if (!extension) VREK_THROW(IllegalArgumentException, "The given extension cannot be null");
  vector_add_unique(page().extensions, extension);
}

// May be called again after more extensions were added. The number of proxies tells how many
// extensions have been handled: with 3 extensions and 2 proxies the loop starts at index 2 and
// publishes just the third.
void PageHost::publishExtensions() {
  WebKitContext& self = page();
  if (self.globalContext == nullptr) return;
  // Appending keeps the proxies in the order of their extensions.
  for (size_t i = self.extensionProxies.size(); i < self.extensions.size(); ++i) {
    const SPJavaScriptExtension& extension = self.extensions[i];
    auto proxy = std::make_shared<ext::JSExtensionInjected>(extension, self.javaScriptService);
    // Stored before initialize can throw, so a failing extension still takes its place. Without
    // that, proxies and extensions would no longer match by index, and a later call would start at
    // the wrong one.
    self.extensionProxies.push_back(proxy);
    try {
      proxy->initialize();
      ext::JSExtension::JSClass()->makeObject(self.globalContext, extension->getName(), proxy);
    } catch (const std::exception& e) {
      // A failure is logged and the loop goes on, so one extension cannot keep the later ones from
      // being published.
      VREK_LOG_ERROR_TAG("JS", "The extension '%s' could not be published: %s", extension->getName().c_str(),
                         e.what());
    }
  }
}

void PageHost::notifyExtensionsPageLoaded() {
  // A copy is walked because onPageLoaded may lead to publishExtensions, whose push_back would
  // invalidate iterators into the live list. Proxies added meanwhile are not notified in this
  // pass.
  const auto proxies = page().extensionProxies;
  for (const auto& proxy : proxies) proxy->onPageLoaded();
}

void PageHost::dispatchLoad() { PageRunner::fireLoadEvents(*this); }

void PageHost::runDeferredScripts() {
  WebKitContext& self = page();
  std::vector<SPWebKitNode> scripts;
  // Taking the list first leaves an empty one behind: a script deferred while these run waits for
  // the next call instead of changing the vector being walked, and no script here is run twice.
  scripts.swap(self.deferredScripts);
  for (const SPWebKitNode& script : scripts) {
    // A deferred script may end the page.
    if (self.globalContext == nullptr) return;
    // A node that carries no script data is passed over.
    if (auto data = std::dynamic_pointer_cast<core::ScriptData>(script)) data->runDeferred();
  }
}

namespace {

// A point in points as CSS pixels: times the screen density, divided by
// the viewport scale (1 when it is not above 0).
Point2D toCSSPixels(const Point2D& point, float screenDensity, float viewportScale) {
  // With density 2 and viewport scale 0.5, a point at x = 100 becomes 100 * 2 / 0.5 = 400; with
  // scale 0 the divisor is 1 and the result is 200.
  const float scale = viewportScale > 0 ? viewportScale : 1.0f;
  return Point2D(point.x * screenDensity / scale, point.y * screenDensity / scale);
}

}  // namespace

void PageHost::dispatchTouchesStart(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchstart"); }

void PageHost::dispatchTouchesMove(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchmove"); }

void PageHost::dispatchTouchesEnd(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchend"); }

void PageHost::dispatchTouchesCancel(std::vector<input::SPTouch>& touches) { dispatchTouches(touches, "touchcancel"); }

// Positions are converted inside the caller's touch objects, not in copies. The host must
// therefore set a position in points again before it dispatches the same object another time, or
// the scale is applied twice.
void PageHost::dispatchTouches(std::vector<input::SPTouch>& touches, const char* type) {
  const WebKitContext& self = page();
  for (const input::SPTouch& touch : touches) {
    if (!touch) continue;
    touch->previousPosition = touch->position;
    touch->position = toCSSPixels(touch->position, self.screenDensity, self.viewportScale);
  }
  // Without a body nothing is dispatched, though the positions have been converted by then.
  SPWebKitNode body = getBodyNode();
  // Touches are tested against the rectangles as laid out now.
  if (body) body->layoutIfNeeded();
  if (body) body->dispatchTouchesInTree(touches, type);
}

void PageHost::dispatchClick(const Point2D& point) { dispatchClickEvent(point, "click"); }

void PageHost::dispatchDoubleClick(const Point2D& point) { dispatchClickEvent(point, "dblclick"); }

void PageHost::dispatchClickEvent(const Point2D& point, const char* type) {
  const WebKitContext& self = page();
  // The local shared pointer keeps the window node alive through the dispatch, even if a click
  // handler ends the page. Clicks start at the window, while touches start at the body.
  if (SPWebKitNode window = self.windowNode) {
    window->layoutIfNeeded();
    window->dispatchClickInTree(toCSSPixels(point, self.screenDensity, self.viewportScale), type);
  }
}

void PageHost::cancelTouches() {
  if (SPWebKitNode window = page().windowNode) window->cancelAllTouches();
}

void PageHost::dispatchResize() {
  if (SPWebKitNode window = page().windowNode) window->dispatchEvent("resize");
}

void PageHost::dispatchOrientationChange() {
  if (SPWebKitNode window = page().windowNode) window->dispatchEvent("orientationchange");
}

// Touch and click conversion use this stored density, so it has to be refreshed when the screen's
// density changes. Without an application or its system information the last value stays.
void PageHost::updateScreenDensity() {
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getSystemInfo()) {
    page().screenDensity = application->getSystemInfo()->getScreenDensity();
  }
}

void PageHost::frameEnded() {
  // The page is made current first, so work in its finalization queue that asks for the current
  // page finds this one.
  makeCurrent();
  page().realm->getFinalizationQueue().run();
  // Records whose page's global context had gone when they were collected.
  FinalizationQueue::runWorkOfNoPage();
}

// The URL, its query and the base path all live in the page's location object; these methods keep
// no second copy that could fall out of step.
void PageHost::setURL(const std::string& value) { page().location.setURL(value); }
const std::string& PageHost::getURL() const { return page().location.getURL(); }
void PageHost::setURLQuery(const std::string& value) { page().location.setURLQuery(value); }

void PageHost::setBasePath(io::FileSystem::StorageType type, const std::string& path) {
  page().location.setBasePath(type, path);
}

void PageHost::setDecipherKey(const std::string& key) { page().resources.setDecipherKey(key); }

}  // namespace js
}  // namespace tarvo

#include "tarvo/js/WebKitContext.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/js/AbstractJavaScriptService.h"
#include "tarvo/js/core/JSAnchor.h"
#include "tarvo/js/core/JSAudio.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/core/JSConsole.h"
#include "tarvo/js/core/JSDocument.h"
#include "tarvo/js/core/JSElements.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSEventSource.h"
#include "tarvo/js/core/JSFunctionWrapper.h"
#include "tarvo/js/core/JSGeolocation.h"
#include "tarvo/js/core/JSGradient.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSImageData.h"
#include "tarvo/js/core/JSLocalStorage.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSMeta.h"
#include "tarvo/js/core/JSNavigator.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSObjectTemplate.h"
#include "tarvo/js/core/JSPath.h"
#include "tarvo/js/core/JSPattern.h"
#include "tarvo/js/core/JSPerformance.h"
#include "tarvo/js/core/JSScreen.h"
#include "tarvo/js/core/JSScriptNode.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/core/JSStyleNode.h"
#include "tarvo/js/core/JSTimer.h"
#include "tarvo/js/core/JSWebGLObjects.h"
#include "tarvo/js/core/JSWebGLRenderingContext.h"
#include "tarvo/js/core/JSWebSocket.h"
#include "tarvo/js/core/JSWindow.h"
#include "tarvo/js/core/JSXMLHttpRequest.h"
#include "tarvo/js/dom/WebKitTextNode.h"
#include "tarvo/js/engine/JSMathCanvasFunctions.h"
#include "tarvo/js/engine/JSTypedArrayFunctions.h"
#include "tarvo/js/ext/JSExtension.h"
#include "tarvo/js/ext/JSExtensionInjected.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/JSEngineExtras.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/utils/JSNumberReader.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/PageFonts.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

WebKitContext* WebKitContext::instance = nullptr;
WebKitContext* WebKitContext::current = nullptr;

namespace {

// The global contexts alive in the process. The class objects are shared
// by every page: they are ended and deleted when the last global context
// ends.
int liveGlobalContexts = 0;

}  // namespace

WebKitContext* WebKitContext::getInstance() {
  if (current == nullptr) {
    if (instance == nullptr) instance = new WebKitContext();
    current = instance;
  }
  return current;
}

WebKitContext* WebKitContext::getExistingInstance() { return current; }

namespace {

// Process-wide registry: the engine hands a binding only its context, so
// the page of each live global context is found here by the context's
// group (each page makes a group of its own for each global context).
// Main thread only. A handful of pages at most: a linear search, with the
// last answer first.
struct PageOfGroup {
  JSContextGroupRef group;
  WebKitContext* page;
};

std::vector<PageOfGroup>& pagesOfGroups() {
  static std::vector<PageOfGroup> pages;
  return pages;
}

// The last context asked about and its answer: a binding's calls come from
// one page's global context after another, and the engine hands each
// callback its global context, so most calls are answered here. Any page's
// global context made or ended empties it, so no address of a context that
// has gone can answer for one made since.
JSContextRef lastAsked = nullptr;
WebKitContext* lastAnswer = nullptr;

void forgetLastAnswer() {
  lastAsked = nullptr;
  lastAnswer = nullptr;
}

void registerGroup(JSContextGroupRef group, WebKitContext* page) {
  forgetLastAnswer();
  pagesOfGroups().push_back(PageOfGroup{group, page});
}

void unregisterGroup(JSContextGroupRef group) {
  forgetLastAnswer();
  std::vector<PageOfGroup>& pages = pagesOfGroups();
  pages.erase(std::remove_if(pages.begin(), pages.end(), [group](const PageOfGroup& entry) { return entry.group == group; }),
              pages.end());
}

}  // namespace

WebKitContext* WebKitContext::of(JSContextRef ctx) {
  if (ctx == lastAsked && ctx != nullptr) return lastAnswer;
  if (ctx == nullptr) return nullptr;
  const JSContextGroupRef group = JSContextGetGroup(ctx);
  WebKitContext* page = nullptr;
  for (const PageOfGroup& entry : pagesOfGroups()) {
    if (entry.group == group) {
      page = entry.page;
      break;
    }
  }
  lastAsked = ctx;
  lastAnswer = page;
  return page;
}

std::unique_ptr<WebKitContext> WebKitContext::create() { return std::unique_ptr<WebKitContext>(new WebKitContext()); }

void PageHost::destroyInstance() {
  WebKitContext* doomed = WebKitContext::instance;
  delete doomed;
  // What finalizers queued can no longer reach a context.
  FinalizationQueue::drain();
}

namespace {

// The 2D engine's defaults in force: the current page's.
graphics::RenderDefaults* currentPageRenderDefaults() {
  WebKitContext* page = WebKitContext::getExistingInstance();
  return page != nullptr ? &page->getSettings().render : nullptr;
}

// The fonts text resolves in: the current page's.
util::PageFonts::Slot* currentPageFonts() {
  WebKitContext* page = WebKitContext::getExistingInstance();
  return page != nullptr ? &page->getRealm().getFonts() : nullptr;
}

}  // namespace

WebKitContext::WebKitContext() : realm(new PageRealm()) {
  graphics::RenderDefaults::setSource(&currentPageRenderDefaults);
  util::PageFonts::setSource(&currentPageFonts);
}

WebKitContext::~WebKitContext() {
  if (initialised) {
    try {
      endGlobalContext();
    } catch (...) {
    }
  }
  // While the context is still whole: queued work may reach it.
  current = this;
  realm->getFinalizationQueue().run();
  if (instance == this) instance = nullptr;
  current = instance;
}

void WebKitContext::renewRealm() {
  realm->getFinalizationQueue().run();
  realm.reset(new PageRealm());
  globalContextLife = std::make_shared<char>(0);
}

// The classes of the runtime in their registration order. Each class's
// JSClass() makes its class object and engine class on first use.
void WebKitContext::registerClasses() {
  registeredClasses = {
      core::JSNode::JSClass(),
      core::JSImage::JSClass(),
      core::JSCanvasRenderingContext2D::JSClass(),
      core::JSCanvas::JSClass(),
      core::JSAnchor::JSClass(),
      core::JSNavigator::JSClass(),
      core::JSDocument::JSClass(),
      core::JSConsole::JSClass(),
      core::JSWebSocket::JSClass(),
      core::JSXMLHttpRequest::JSClass(),
      core::JSAudio::JSClass(),
      core::JSBody::JSClass(),
      core::JSEvent::JSClass(),
      core::JSLocalStorage::JSClass(),
      core::JSGradient::JSClass(),
      core::JSPattern::JSClass(),
      core::JSImageData::JSClass(),
      core::JSLocation::JSClass(),
      core::JSScreen::JSClass(),
      core::JSStyle::JSClass(),
      core::JSTimer::JSClass(),
      core::JSGeolocation::JSClass(),
      core::JSScriptNode::JSClass(),
      core::JSPath::JSClass(),
      core::JSShape::JSClass(),
      core::JSDiv::JSClass(),
      core::JSSpan::JSClass(),
      core::JSMeta::JSClass(),
      core::JSStyleNode::JSClass(),
      core::JSDeviceOrientationEvent::JSClass(),
      core::JSDeviceMotionEvent::JSClass(),
      core::JSHTMLVideoElement::JSClass(),
      core::JSPerformance::JSClass(),
      core::JSEventSource::JSClass(),
      core::JSFunctionWrapper::JSClass(),
      ext::JSExtension::JSClass(),
      core::JSWebGLProgram::JSClass(),
      core::JSWebGLShader::JSClass(),
      core::JSWebGLBuffer::JSClass(),
      core::JSWebGLFramebuffer::JSClass(),
      core::JSWebGLRenderbuffer::JSClass(),
      core::JSWebGLTexture::JSClass(),
      core::JSWebGLUniformLocation::JSClass(),
      core::JSWebGLActiveInfo::JSClass(),
      core::JSWebGLShaderPrecisionFormat::JSClass(),
      core::JSWebGLRenderingContext::JSClass(),
      core::JSWebGLVertexArrayObjectOES::JSClass(),
  };
}

namespace {

// How much of its own time a script runs between two interrupt checks.
const double INTERRUPT_CHECK_SECONDS = 0.1;

bool shouldInterrupt(JSContextRef ctx, void* self) {
  WebKitContext* page = static_cast<WebKitContext*>(self);
  const WebKitContext::InterruptCheck& check = page->getInterruptCheck();
  const bool end = (check && check()) || page->getScriptTimeLimit().overrun(ctx);
  // The check is set anew every time. This engine version does not start
  // its timer again after a callback that lets the script go on (it takes
  // the old deadline for one the callback set), so a script still running
  // at the first check would never be checked again; and a script that a
  // native caller let go on after it was ended must be ended again.
  if (ctx != nullptr) {
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), INTERRUPT_CHECK_SECONDS, &shouldInterrupt, self);
  }
  return end;
}

JSValueRef onUnhandledRejection(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef*) {
  utils::JSUtilities::ReportUnhandledRejection(ctx, argumentCount > 1 ? arguments[1] : JSValueMakeUndefined(ctx));
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void WebKitContext::armInterruptCheck() {
  if (contextGroup == nullptr) return;
  if (interruptCheck || scriptTimeLimit.isSet()) {
    JSContextGroupSetExecutionTimeLimit(contextGroup, INTERRUPT_CHECK_SECONDS, &shouldInterrupt, this);
  } else {
    JSContextGroupClearExecutionTimeLimit(contextGroup);
  }
}

void WebKitContext::installRejectionReport(JSGlobalContextRef ctx) {
  JSStringRef name = JSStringCreateWithUTF8CString("reportUnhandledRejection");
  JSObjectRef report = JSObjectMakeFunctionWithCallback(ctx, name, &onUnhandledRejection);
  JSStringRelease(name);
  JSValueRef exception = nullptr;
  JSGlobalContextSetUnhandledRejectionCallback(ctx, report, &exception);
  if (exception != nullptr) utils::JSUtilities::PrintException(ctx, exception, "Rejection report", std::string(), false);
}

namespace {

struct FirstContextHooks {
  bool contextMade = false;
  std::vector<std::function<void()>> hooks;
};

FirstContextHooks& firstContextHooks() {
  static FirstContextHooks state;
  return state;
}

}  // namespace

void PageHost::beforeFirstGlobalContext(const std::function<void()>& hook) {
  if (!hook) return;
  FirstContextHooks& state = firstContextHooks();
  if (state.contextMade) {
    hook();
  } else {
    state.hooks.push_back(hook);
  }
}

void PageHost::initGlobalContext() {
  WebKitContext& self = page();
  if (self.initialised) VREK_THROW(IllegalStateException, "Trying to initialize and already initialized JS Context");
  makeCurrent();
  self.initialised = true;
  FirstContextHooks& first = firstContextHooks();
  if (!first.contextMade) {
    first.contextMade = true;
    std::vector<std::function<void()>> hooks;
    hooks.swap(first.hooks);
    for (const auto& hook : hooks) hook();
  }
  ++liveGlobalContexts;
  try {
    self.contextGroup = JSContextGroupCreate();
    registerGroup(self.contextGroup, &self);
    self.globalContext = JSGlobalContextCreateInGroup(self.contextGroup, core::JSWindow::JSClass()->getClass());
    self.armInterruptCheck();
    self.installRejectionReport(self.globalContext);
    // The key is protected while it is still in a local, where the
    // collector looks: held only in this object's field, a collection
    // between its making and its protection could take it.
    JSStringRef description = JSStringCreateWithUTF8CString("mirethjs.hidden");
    JSValueRef key = JSValueMakeSymbol(self.globalContext, description);
    JSValueProtect(self.globalContext, key);
    self.hiddenSlotKey = key;
    JSStringRelease(description);
    // Before any script of the page can replace a global.
    JSTypedArrayContextCreated(self.globalContext);
    JSMathCanvasFunctionsInstall(self.globalContext);
    utils::JSNumberReader::selfCheck(self.globalContext);
    // The node behind the global object; the document joins it when its
    // class is published.
    self.windowNode = std::make_shared<WebKitNode>(&self, "window");
    self.windowNode->setJSObject(JSContextGetGlobalObject(self.globalContext));
    self.windowNode->setTouchEnabled(true);
    self.registerClasses();
    for (core::JSAbstractObject* clazz : self.registeredClasses) {
      clazz->exposeConstructor(self.globalContext);
      const std::string tag = clazz->getTagName();
      if (!tag.empty()) self.tagClasses[tag] = clazz;
    }
    self.viewportScale = 1.0f;
    updateScreenDensity();
    // Whatever the previous page set.
    core::JSCanvasRenderingContext2D::setTextCacheSize(*self.realm, 30);
    // performance.now() and the animation frames' time stamps read one page
    // clock, started with the window.
    const util::SPTimer pageClock = std::make_shared<util::Timer>(self.clock);
    core::JSWindow::JSClass()->installMembers(self.globalContext, pageClock);
    self.virtualTimeline = std::make_shared<WebKitVirtualTimeline>(self.globalContext, self.clock, pageClock);
    self.virtualTimeline->setPage(getHandle());
    if (self.wallClock) self.installWallClock(self.globalContext);
    if (self.paused) self.virtualTimeline->pause();
    self.makeSceneRenderer();
    publishExtensions();
  } catch (...) {
    self.releaseGlobalContext();
    self.initialised = false;
    throw;
  }
}

void WebKitContext::makeSceneRenderer() {
  framework::SPApplication application = framework::Application::getInstance();
  // Without a screen (a runtime made outside an application) the timeline
  // runs alone.
  if (!application || !application->getGLContext()) {
    sceneRenderer.reset();
    return;
  }
  const bool rebuilt = sceneRenderer != nullptr;
  sceneRenderer = std::make_shared<WebKitSceneRenderer>(virtualTimeline, getBodyNode());
  sceneRenderer->setPage(getHandle());
  if (rebuilt) {
    sceneRenderer->init(static_cast<int32_t>(application->getScaledWidth()),
                        static_cast<int32_t>(application->getScaledHeight()));
  }
}

void WebKitContext::releaseGlobalContext() {
  endExtensionProxies();
  if (windowNode) windowNode->end();
  windowNode.reset();
  const bool lastPage = --liveGlobalContexts == 0;
  if (lastPage) {
    for (auto it = registeredClasses.rbegin(); it != registeredClasses.rend(); ++it) (*it)->end();
  }
  if (globalContext != nullptr) {
    releaseHiddenSlotKey();
    JSTypedArrayContextWillEnd(globalContext);
    JSGlobalContextRelease(globalContext);
  }
  if (contextGroup != nullptr) {
    JSContextGroupRelease(contextGroup);
    unregisterGroup(contextGroup);
  }
  globalContext = nullptr;
  contextGroup = nullptr;
  if (lastPage) {
    for (auto it = registeredClasses.rbegin(); it != registeredClasses.rend(); ++it) (*it)->destroyInstance();
  }
  registeredClasses.clear();
  tagClasses.clear();
  renewRealm();
}

void WebKitContext::releaseHiddenSlotKey() {
  if (hiddenSlotKey != nullptr && globalContext != nullptr) JSValueUnprotect(globalContext, hiddenSlotKey);
  hiddenSlotKey = nullptr;
}


void PageHost::endGlobalContext() {
  WebKitContext& self = page();
  if (!self.initialised) VREK_THROW(IllegalStateException, "Trying to end a not initialized JS Context");
  makeCurrent();
  self.initialised = false;
  // Work of the page that completes later finds it ended from here on.
  self.globalContextLife = std::make_shared<char>(0);
  // The window's events end with it.
  self.errors.setErrorDispatcher(nullptr);
  // No page code runs from here on, and the screen shows no stale frame.
  if (self.virtualTimeline) self.virtualTimeline->clear();
  if (self.sceneRenderer) {
    try {
      self.sceneRenderer->clearScene();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "The scene could not be cleared at the end of the JS Context: %s", e.what());
    }
  }
  // While the page can still be reached: the extensions hear of the end and
  // the page's listeners are released.
  self.endExtensionProxies();
  // Objects finalized during the page's life first leave the listener set.
  self.realm->getFinalizationQueue().run();
  // A listener may remove others while it is told: only those still
  // registered at their turn hear of it.
  const auto listeners = self.contextDestroyListeners;
  for (const auto& entry : listeners) {
    if (self.contextDestroyListeners.count(entry.first) != 0) entry.second->contextDestroyed();
  }
  self.contextDestroyListeners.clear();
  self.deferredScripts.clear();
  self.windowNode.reset();
  const bool lastPage = --liveGlobalContexts == 0;
  if (lastPage) {
    for (auto it = self.registeredClasses.rbegin(); it != self.registeredClasses.rend(); ++it) (*it)->end();
  }
  evaluateJavaScript(
      "(function(){ var props = Object.getOwnPropertyNames(window); for (var i = 0; i< props.length; ++i) if "
      "(!delete window[props[i]])window[props[i]] = null; })();",
      std::string(), std::string());
  self.releaseHiddenSlotKey();
  JSTypedArrayContextWillEnd(self.globalContext);
  JSGlobalContextRelease(self.globalContext);
  JSContextGroupRelease(self.contextGroup);
  unregisterGroup(self.contextGroup);
  self.globalContext = nullptr;
  self.contextGroup = nullptr;
  if (lastPage) {
    for (auto it = self.registeredClasses.rbegin(); it != self.registeredClasses.rend(); ++it) {
      (*it)->destroyInstance();
    }
  }
  self.registeredClasses.clear();
  self.tagClasses.clear();
  // Finalizers that ran while the group went away; the next global context
  // starts with nothing of this one.
  self.renewRealm();
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getAudioSystem()) {
    application->getAudioSystem()->stopAudioSystem();
    application->getAudioSystem()->startAudioSystem();
  }
}

void WebKitContext::endExtensionProxies() {
  const auto proxies = extensionProxies;
  extensionProxies.clear();
  for (const auto& proxy : proxies) {
    try {
      proxy->finalize();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "The extension '%s' failed to finalize: %s", proxy->getExtension()->getName().c_str(),
                         e.what());
    }
    proxy->end();
  }
}

namespace {

// Date.now over the context's wall clock.
JSValueRef wallClockNow(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  WebKitContext* context = WebKitContext::of(ctx);
  const WebKitContext::WallClock* source = context != nullptr ? &context->getWallClock() : nullptr;
  if (source == nullptr || !*source) return JSValueMakeNumber(ctx, std::floor(util::Timer::getSystemTime() * 1000));
  return JSValueMakeNumber(ctx, (*source)());
}

}  // namespace

void WebKitContext::installWallClock(JSGlobalContextRef ctx) {
  JSObjectRef date = JSUtilities::GetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Date");
  if (date == nullptr) return;
  JSStringRef name = JSStringCreateWithUTF8CString("now");
  JSObjectSetProperty(ctx, date, name, JSObjectMakeFunctionWithCallback(ctx, name, wallClockNow),
                      kJSPropertyAttributeDontEnum, nullptr);
  JSStringRelease(name);
}

}  // namespace js
}  // namespace tarvo

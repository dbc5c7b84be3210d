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

void WebKitContext::destroyInstance() {
  WebKitContext* doomed = instance;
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

void WebKitContext::setInterruptCheck(const InterruptCheck& check) {
  interruptCheck = check;
  armInterruptCheck();
}

void WebKitContext::setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler) {
  scriptTimeLimit.setLimit(seconds);
  scriptTimeLimit.setHandler(handler);
  armInterruptCheck();
}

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

void WebKitContext::beforeFirstGlobalContext(const std::function<void()>& hook) {
  if (!hook) return;
  FirstContextHooks& state = firstContextHooks();
  if (state.contextMade) {
    hook();
  } else {
    state.hooks.push_back(hook);
  }
}

void WebKitContext::initGlobalContext() {
  if (initialised) VREK_THROW(IllegalStateException, "Trying to initialize and already initialized JS Context");
  makeCurrent();
  initialised = true;
  FirstContextHooks& first = firstContextHooks();
  if (!first.contextMade) {
    first.contextMade = true;
    std::vector<std::function<void()>> hooks;
    hooks.swap(first.hooks);
    for (const auto& hook : hooks) hook();
  }
  ++liveGlobalContexts;
  try {
    contextGroup = JSContextGroupCreate();
    registerGroup(contextGroup, this);
    globalContext = JSGlobalContextCreateInGroup(contextGroup, core::JSWindow::JSClass()->getClass());
    armInterruptCheck();
    installRejectionReport(globalContext);
    // The key is protected while it is still in a local, where the
    // collector looks: held only in this object's field, a collection
    // between its making and its protection could take it.
    JSStringRef description = JSStringCreateWithUTF8CString("mirethjs.hidden");
    JSValueRef key = JSValueMakeSymbol(globalContext, description);
    JSValueProtect(globalContext, key);
    hiddenSlotKey = key;
    JSStringRelease(description);
    // Before any script of the page can replace a global.
    JSTypedArrayContextCreated(globalContext);
    JSMathCanvasFunctionsInstall(globalContext);
    utils::JSNumberReader::selfCheck(globalContext);
    // The node behind the global object; the document joins it when its
    // class is published.
    windowNode = std::make_shared<WebKitNode>(this, "window");
    windowNode->setJSObject(JSContextGetGlobalObject(globalContext));
    windowNode->setTouchEnabled(true);
    registerClasses();
    for (core::JSAbstractObject* clazz : registeredClasses) {
      clazz->exposeConstructor(globalContext);
      const std::string tag = clazz->getTagName();
      if (!tag.empty()) tagClasses[tag] = clazz;
    }
    viewportScale = 1.0f;
    updateScreenDensity();
    // Whatever the previous page set.
    core::JSCanvasRenderingContext2D::setTextCacheSize(*realm, 30);
    // performance.now() and the animation frames' time stamps read one page
    // clock, started with the window.
    const util::SPTimer pageClock = std::make_shared<util::Timer>(clock);
    core::JSWindow::JSClass()->installMembers(globalContext, pageClock);
    virtualTimeline = std::make_shared<WebKitVirtualTimeline>(globalContext, clock, pageClock);
    virtualTimeline->setPage(getHandle());
    if (wallClock) installWallClock(globalContext);
    if (paused) virtualTimeline->pause();
    makeSceneRenderer();
    publishExtensions();
  } catch (...) {
    releaseGlobalContext();
    initialised = false;
    throw;
  }
}

Dimension2D WebKitContext::getScreenSize() const {
  if (sceneRenderer) {
    return Dimension2D(static_cast<float>(sceneRenderer->getWidth()), static_cast<float>(sceneRenderer->getHeight()));
  }
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return Dimension2D();
  return Dimension2D(static_cast<float>(application->getScaledWidth()),
                     static_cast<float>(application->getScaledHeight()));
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


SPWebKitNode WebKitContext::getDocumentNode() const {
  SPWebKitNode window = getWindowNode();
  return window ? window->getElementByTagName("document", false) : SPWebKitNode();
}

SPWebKitNode WebKitContext::getBodyNode() const {
  SPWebKitNode document = getDocumentNode();
  return document ? document->getElementByTagName("body", false) : SPWebKitNode();
}

SPWebKitNode WebKitContext::getHeadNode() const {
  SPWebKitNode document = getDocumentNode();
  return document ? document->getElementByTagName("head", false) : SPWebKitNode();
}

namespace {

// Elements whose text must be in place before they are attached: a script
// runs and a style element reads its rules when it is attached.
bool attachesAfterItsChildren(const std::string& name) { return name == "script" || name == "style"; }

}  // namespace

void WebKitContext::buildNodesFromXML(const TiXmlNode* xml, const SPWebKitNode& parent) {
  if (xml == nullptr || !parent || globalContext == nullptr) return;
  // A script may end the context while the page is built.
  JSGlobalContextRef ctx = globalContext;
  // One level of the markup being built: the next markup child to read, the
  // node it goes into and, for an element attached only once its children
  // are built, that element. The stack replaces recursion, so markup of any
  // depth never deepens the C++ stack.
  struct Level {
    const TiXmlNode* next;
    SPWebKitNode node;
    std::shared_ptr<JSProtectedObject> guard;
    SPWebKitNode attachTo;
  };
  std::vector<Level> levels;
  levels.push_back(Level{xml->FirstChild(), parent, nullptr, nullptr});
  while (!levels.empty()) {
    if (globalContext != ctx) return;
    Level& level = levels.back();
    const TiXmlNode* child = level.next;
    if (child == nullptr) {
      // Every child is built: an element waiting for them is attached now.
      Level done = level;
      levels.pop_back();
      if (done.attachTo) done.attachTo->appendChild(done.node);
      continue;
    }
    level.next = child->NextSibling();
    const SPWebKitNode into = level.node;
    if (const TiXmlText* text = child->ToText()) {
      std::shared_ptr<WebKitTextNode> node = std::make_shared<WebKitTextNode>(this, text->ValueStr());
      JSProtectedObject guard(ctx, core::JSNode::JSClass()->makeNodeObject(ctx, node));
      into->appendChild(node);
      continue;
    }
    const TiXmlElement* element = child->ToElement();
    if (element == nullptr) continue;
    const std::string name = util::StringUtils::toLowerCase(element->ValueStr());
    // The document's own head and body stay where they are.
    const bool documentPart = name == "head" || name == "body";
    SPWebKitNode node;
    if (documentPart) node = name == "head" ? getHeadNode() : getBodyNode();
    JSObjectRef object = node ? node->getJSObject() : nullptr;
    if (!node) {
      object = createElement(ctx, name);
      if (object == nullptr) object = core::JSNode::JSClass()->makeNodeObject(ctx, name);
      node = core::JSNode::getWebKitNode(ctx, object);
    }
    if (!node || object == nullptr) continue;
    // The object is held by nothing else until the node is attached.
    auto guard = std::make_shared<JSProtectedObject>(ctx, object);
    node->setAttributesFromXML(element);
    if (globalContext != ctx) return;
    // An element joins the document before its children are built, so the
    // scripts among them find it and everything before them.
    const bool later = !documentPart && attachesAfterItsChildren(name);
    if (!documentPart && !later) into->appendChild(node);
    if (globalContext != ctx) return;
    levels.push_back(Level{element->FirstChild(), node, guard, later ? into : SPWebKitNode()});
  }
}

JSObjectRef WebKitContext::createElement(JSContextRef ctx, const std::string& tag) {
  auto found = tagClasses.find(tag);
  if (found != tagClasses.end()) return found->second->makeObject(ctx);
  if (knownTags.count(tag) != 0) return core::JSNode::JSClass()->makeNodeObject(ctx, tag);
  return nullptr;
}

void WebKitContext::endGlobalContext() {
  if (!initialised) VREK_THROW(IllegalStateException, "Trying to end a not initialized JS Context");
  makeCurrent();
  initialised = false;
  // Work of the page that completes later finds it ended from here on.
  globalContextLife = std::make_shared<char>(0);
  // The window's events end with it.
  errors.setErrorDispatcher(nullptr);
  // No page code runs from here on, and the screen shows no stale frame.
  if (virtualTimeline) virtualTimeline->clear();
  if (sceneRenderer) {
    try {
      sceneRenderer->clearScene();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "The scene could not be cleared at the end of the JS Context: %s", e.what());
    }
  }
  // While the page can still be reached: the extensions hear of the end and
  // the page's listeners are released.
  endExtensionProxies();
  // Objects finalized during the page's life first leave the listener set.
  realm->getFinalizationQueue().run();
  // A listener may remove others while it is told: only those still
  // registered at their turn hear of it.
  const auto listeners = contextDestroyListeners;
  for (const auto& entry : listeners) {
    if (contextDestroyListeners.count(entry.first) != 0) entry.second->contextDestroyed();
  }
  contextDestroyListeners.clear();
  deferredScripts.clear();
  windowNode.reset();
  const bool lastPage = --liveGlobalContexts == 0;
  if (lastPage) {
    for (auto it = registeredClasses.rbegin(); it != registeredClasses.rend(); ++it) (*it)->end();
  }
  evaluateJavaScript(
      "(function(){ var props = Object.getOwnPropertyNames(window); for (var i = 0; i< props.length; ++i) if "
      "(!delete window[props[i]])window[props[i]] = null; })();",
      std::string(), std::string());
  releaseHiddenSlotKey();
  JSTypedArrayContextWillEnd(globalContext);
  JSGlobalContextRelease(globalContext);
  JSContextGroupRelease(contextGroup);
  unregisterGroup(contextGroup);
  globalContext = nullptr;
  contextGroup = nullptr;
  if (lastPage) {
    for (auto it = registeredClasses.rbegin(); it != registeredClasses.rend(); ++it) (*it)->destroyInstance();
  }
  registeredClasses.clear();
  tagClasses.clear();
  // Finalizers that ran while the group went away; the next global context
  // starts with nothing of this one.
  renewRealm();
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getAudioSystem()) {
    application->getAudioSystem()->stopAudioSystem();
    application->getAudioSystem()->startAudioSystem();
  }
}

void WebKitContext::dispatchResize() {
  if (windowNode) windowNode->dispatchEvent("resize");
}

void WebKitContext::dispatchOrientationChange() {
  if (windowNode) windowNode->dispatchEvent("orientationchange");
}

namespace {

// The longest leading decimal number of text (an optional sign, digits, a
// fraction); 0 when it starts with none.
double leadingNumber(const std::string& text) {
  size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const size_t digitsStart = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  bool digits = end > digitsStart;
  if (end < text.size() && text[end] == '.') {
    const size_t fractionStart = ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    digits = digits || end > fractionStart;
  }
  if (!digits) return 0;
  const double value = std::strtod(text.substr(0, end).c_str(), nullptr);
  return std::isfinite(value) ? value : 0;
}

// The number of a scale key; 0 when absent.
double scaleKey(const std::map<std::string, std::string>& keys, const char* name) {
  auto found = keys.find(name);
  return found != keys.end() ? leadingNumber(found->second) : 0;
}

}  // namespace

void WebKitContext::setViewportProperties(const std::map<std::string, std::string>& keys) {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application) return;
  const double pixels = static_cast<double>(application->getScaledWidth());
  double density = application->getSystemInfo() ? application->getSystemInfo()->getScreenDensity() : 1.0;
  // A density the platform cannot give would make every width infinite.
  if (!(density > 0) || !std::isfinite(density)) density = 1.0;
  if (!(pixels > 0)) return;
  double width = pixels;
  auto found = keys.find("width");
  if (found != keys.end()) {
    if (found->second == "device-width") {
      width = pixels / density;
    } else {
      const double number = leadingNumber(found->second);
      if (number > 0) width = number;
    }
  }
  const double initial = scaleKey(keys, "initial-scale");
  if (initial > 0) width = pixels / (density * initial);
  const double minimum = scaleKey(keys, "minimum-scale");
  if (minimum > 0) width = std::max(width, pixels / (density * minimum));
  const double maximum = scaleKey(keys, "maximum-scale");
  if (maximum > 0) width = std::min(width, pixels / (density * maximum));
  // Scales so large that the width underflows give no usable scale.
  const float scale = static_cast<float>(pixels / width);
  if (!(scale > 0) || !std::isfinite(scale)) {
    VREK_LOG_WARNING_TAG("JS", "Viewport settings give no usable scale; the scale stays %g", viewportScale);
    return;
  }
  viewportScale = scale;
}

void WebKitContext::reload() {
  endGlobalContext();
  initGlobalContext();
}

void WebKitContext::addExtension(const SPJavaScriptExtension& extension) {
  if (!extension) VREK_THROW(IllegalArgumentException, "The given extension cannot be null");
  vector_add_unique(extensions, extension);
}

void WebKitContext::publishExtensions() {
  if (globalContext == nullptr) return;
  // Appending keeps the proxies in the order of their extensions.
  for (size_t i = extensionProxies.size(); i < extensions.size(); ++i) {
    const SPJavaScriptExtension& extension = extensions[i];
    auto proxy = std::make_shared<ext::JSExtensionInjected>(extension, javaScriptService);
    extensionProxies.push_back(proxy);
    try {
      proxy->initialize();
      ext::JSExtension::JSClass()->makeObject(globalContext, extension->getName(), proxy);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "The extension '%s' could not be published: %s", extension->getName().c_str(),
                         e.what());
    }
  }
}

void WebKitContext::notifyExtensionsPageLoaded() {
  const auto proxies = extensionProxies;
  for (const auto& proxy : proxies) proxy->onPageLoaded();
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

void WebKitContext::addContextDestroyListener(ContextDestroyListener* listener) {
  if (listener != nullptr) contextDestroyListeners[listener] = listener;
}

void WebKitContext::removeContextDestroyListener(ContextDestroyListener* listener) {
  contextDestroyListeners.erase(listener);
}

JSObjectRef WebKitContext::getGlobalObject() const {
  return globalContext != nullptr ? JSContextGetGlobalObject(globalContext) : nullptr;
}

namespace {

// Runs script on ctx; true with the value, or false after an exception
// printed by the caller's policy.
JSValueRef run(JSGlobalContextRef ctx, const std::string& script, const std::string& fileName,
               JSValueRef* exception) {
  JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
  JSStringRef url = fileName.empty() ? nullptr : JSStringCreateWithUTF8CString(fileName.c_str());
  JSValueRef value = JSEvaluateScript(ctx, source, nullptr, url, 0, exception);
  JSStringRelease(source);
  if (url != nullptr) JSStringRelease(url);
  return value;
}

}  // namespace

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

void WebKitContext::evaluateJavaScript(const std::string& script, const std::string& tag,
                                       const std::string& fileName, SPError* errorOut) {
  evaluateJavaScriptAndGetResult(script, tag, fileName, errorOut);
}

std::string WebKitContext::evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                                          const std::string& fileName, SPError* errorOut) {
  makeCurrent();
  if (globalContext == nullptr) {
    if (errorOut != nullptr) *errorOut = Error::New("There is no JavaScript context");
    return std::string();
  }
  try {
    JSValueRef exception = nullptr;
    const ScriptTimeLimit::Entry entry(&scriptTimeLimit, fileName.empty() ? tag : fileName);
    JSValueRef value = run(globalContext, script, fileName, &exception);
    // A script ended for its time was reported as such.
    if (exception != nullptr && scriptTimeLimit.endedCurrentEntry()) return std::string();
    if (exception != nullptr) {
      JSUtilities::PrintException(globalContext, exception, tag, fileName, true, errorOut);
      return std::string();
    }
    return value != nullptr ? JSUtilities::ValueToString(globalContext, value) : std::string();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception evaluating javascrip from file '%s' (tag '%s') : %s", fileName.c_str(),
                       tag.c_str(), e.what());
    if (errorOut != nullptr) *errorOut = Error::New(e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception evaluating javascrip from file '%s' (tag '%s'): Unknown",
                       fileName.c_str(), tag.c_str());
    if (errorOut != nullptr) *errorOut = Error::New("Unknown exception");
  }
  return std::string();
}

void WebKitContext::pause() {
  paused = true;
  if (virtualTimeline) virtualTimeline->pause();
  const auto proxies = extensionProxies;
  for (const auto& proxy : proxies) proxy->pause();
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getAudioSystem()) application->getAudioSystem()->pauseAudioSystem();
}

void WebKitContext::resume() {
  paused = false;
  if (virtualTimeline) virtualTimeline->resume();
  const auto proxies = extensionProxies;
  for (const auto& proxy : proxies) proxy->resume();
  framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getAudioSystem()) application->getAudioSystem()->resumeAudioSystem();
}

void WebKitContext::loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback) {
  const PageHandle page = getHandle();
  resources.loadAsync(text, [page, callback](const SPData& data, const SPError& error) {
    const CurrentPageScope scope(page);
    if (scope) callback(data, error);
  });
}

void WebKitContext::loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback,
                                            bool warn) {
  const PageHandle page = getHandle();
  resources.loadStringAsync(
      text,
      [page, callback](const std::string& result, StringEncoding encoding, const SPError& error) {
        const CurrentPageScope scope(page);
        if (scope) callback(result, encoding, error);
      },
      warn);
}

void WebKitContext::frameEnded() {
  makeCurrent();
  realm->getFinalizationQueue().run();
  // Records whose page's global context had gone when they were collected.
  FinalizationQueue::runWorkOfNoPage();
}

void WebKitContext::setClock(const util::Timer::Clock& source) {
  clock = source;
  if (initialised && virtualTimeline) virtualTimeline->setClock(clock);
}

void WebKitContext::setWallClock(const WallClock& source) {
  wallClock = source;
  // Date.now of a live page reads the context's wall clock from now on
  // (the engine's own clock again when source is empty).
  if (initialised && globalContext != nullptr && wallClock) installWallClock(globalContext);
}

bool WebKitContext::allowsNavigation(const std::string& what, const std::string& text, io::FileSystem::StorageType type,
                                     const std::string& path) const {
  // What a remote site saved never runs as a local page.
  if (!isValidURL(path) && PageFiles::isRemoteSitesFile(type, path)) {
    VREK_LOG_WARNING_TAG("JS", "%s: '%s' is a file a remote site saved; it does not run as a local page",
                         what.c_str(), text.c_str());
    return false;
  }
  const std::shared_ptr<AbstractJavaScriptService> service =
      std::dynamic_pointer_cast<AbstractJavaScriptService>(javaScriptService.lock());
  if (!service || !service->getNavigationPolicy()) return true;
  const std::string url = navigationURL(text, type, path);
  if (service->getNavigationPolicy()(url)) return true;
  VREK_LOG_WARNING_TAG("JS", "%s: the page may not go to '%s'; it stays", what.c_str(),
                       url.empty() ? text.c_str() : url.c_str());
  return false;
}

}  // namespace js
}  // namespace tarvo

// The narrow views of the page (PageRuntime, PageDocument, PageHost) and
// PageErrors::of: each call answers the WebKitContext the view is a part
// of, so the sources that use a view need not include WebKitContext.h.
#include "tarvo/js/WebKitContext.h"

#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageErrors.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

// PageRuntime

WebKitContext& PageRuntime::page() { return static_cast<WebKitContext&>(*this); }
// The const overload lets the const getters forward without casting constness away. Both casts are
// unchecked, so a view may only exist as a base of a WebKitContext, and a non-virtual one, since
// static_cast cannot go down from a virtual base.
const WebKitContext& PageRuntime::page() const { return static_cast<const WebKitContext&>(*this); }

// The result converts implicitly from WebKitContext* to its base, and a null stays null. The
// conversion may shift the address, so pointers to two different views of one page need not be
// equal as raw addresses.
PageRuntime* PageRuntime::of(JSContextRef ctx) { return WebKitContext::of(ctx); }
PageRuntime* PageRuntime::getInstance() { return WebKitContext::getInstance(); }
PageRuntime* PageRuntime::getExistingInstance() { return WebKitContext::getExistingInstance(); }
// Null leaves no page current, and has to be tested first because page() cannot be called on it.
// The pointer is stored bare: being current does not keep a page alive.
void PageRuntime::setCurrent(PageRuntime* next) {
  WebKitContext::current = next != nullptr ? &next->page() : nullptr;
}

// WebKitContext must declare its own member for each forward of this kind. Without it, the call
// through page() could find this very function again and recurse without end.
void PageRuntime::makeCurrent() { page().makeCurrent(); }
PageHandle PageRuntime::getHandle() const { return page().getHandle(); }
JSGlobalContextRef PageRuntime::getGlobalContext() const { return page().getGlobalContext(); }
JSObjectRef PageRuntime::getGlobalObject() const { return page().getGlobalObject(); }
JSValueRef PageRuntime::getHiddenSlotKey() const { return page().getHiddenSlotKey(); }
PageRealm& PageRuntime::getRealm() { return page().getRealm(); }
PageSettings& PageRuntime::getSettings() { return page().getSettings(); }
// Getters that return a reference here need one from the page's getter too; a value there would be
// a temporary, gone before the caller could use it.
const SPWebKitSceneRenderer& PageRuntime::getSceneRenderer() const { return page().getSceneRenderer(); }
const SPWebKitVirtualTimeline& PageRuntime::getVirtualTimeline() const { return page().getVirtualTimeline(); }
ScriptTimeLimit& PageRuntime::getScriptTimeLimit() { return page().getScriptTimeLimit(); }
// The service is only weakly held, so a caller has to lock it and allow for a null result each
// time.
const std::weak_ptr<JavaScriptService>& PageRuntime::getJavaScriptService() const {
  return page().getJavaScriptService();
}
void PageRuntime::addContextDestroyListener(ContextDestroyListener* listener) {
  page().addContextDestroyListener(listener);
}
void PageRuntime::removeContextDestroyListener(ContextDestroyListener* listener) {
  page().removeContextDestroyListener(listener);
}
PageLocation& PageRuntime::getLocation() { return page().getLocation(); }
const PageLocation& PageRuntime::getLocation() const { return page().getLocation(); }
PageResourceLoader& PageRuntime::getResourceLoader() { return page().getResourceLoader(); }
PageErrors& PageRuntime::getErrors() { return page().getErrors(); }
// The document view is the page object itself, converted to another base, so it lives exactly as
// long as the page does.
PageDocument& PageRuntime::getDocument() { return page(); }
// A local file is read during this call, and only its answer waits for a later turn. Load failures
// reach the callback as an error with null data, but a missing application or scheduler throws
// from here before any callback. An empty remote body arrives as data of 0 bytes without an error.
void PageRuntime::loadResourceAsync(const std::string& text, const LoadResourceAsyncCallback& callback) {
  page().loadResourceAsync(text, callback);
}
// The callback should look at the error before the text: a failed remote request still passes on
// whatever body it received, while a failed local load passes an empty text. Unlike
// loadResourceAsync, both kinds of load are held to the page size limit.
void PageRuntime::loadResourceStringAsync(const std::string& text, const LoadResourceStringAsyncCallback& callback,
                                          bool warn) {
  page().loadResourceStringAsync(text, callback, warn);
}
bool PageRuntime::allowsNavigation(const std::string& what, const std::string& text,
                                   io::FileSystem::StorageType type, const std::string& path) const {
  return page().allowsNavigation(what, text, type, path);
}
void PageRuntime::pause() { page().pause(); }
void PageRuntime::resume() { page().resume(); }
bool PageRuntime::isPaused() const { return page().isPaused(); }
void PageRuntime::reload() { page().reload(); }

// PageErrors

PageErrors* PageErrors::of(JSContextRef ctx) {
  // The errors are reached by a member call, not by a base conversion that would carry a null
  // along, so a context without a page must be caught before getErrors().
  WebKitContext* page = WebKitContext::of(ctx);
  return page != nullptr ? &page->getErrors() : nullptr;
}

// PageDocument

WebKitContext& PageDocument::page() { return static_cast<WebKitContext&>(*this); }
// The forwards must not be called from a view's own constructor or destructor, when the
// WebKitContext part is not yet built or is already gone.
const WebKitContext& PageDocument::page() const { return static_cast<const WebKitContext&>(*this); }

PageDocument* PageDocument::of(JSContextRef ctx) { return WebKitContext::of(ctx); }
const std::shared_ptr<WebKitNode>& PageDocument::getWindowNode() const { return page().getWindowNode(); }
// Returned by value, this is a share that keeps the node alive for the caller; the window node
// above comes as a reference to a pointer held elsewhere.
std::shared_ptr<WebKitNode> PageDocument::getDocumentNode() const { return page().getDocumentNode(); }
std::shared_ptr<WebKitNode> PageDocument::getBodyNode() const { return page().getBodyNode(); }
std::shared_ptr<WebKitNode> PageDocument::getHeadNode() const { return page().getHeadNode(); }
JSObjectRef PageDocument::createElement(JSContextRef ctx, const std::string& tag) {
  return page().createElement(ctx, tag);
}
void PageDocument::buildNodesFromXML(const TiXmlNode* xml, const std::shared_ptr<WebKitNode>& parent) {
  page().buildNodesFromXML(xml, parent);
}
void PageDocument::evaluateXHTMLDocument(const std::string& xhtml) { page().evaluateXHTMLDocument(xhtml); }
const std::shared_ptr<TiXmlDocument>& PageDocument::getXHTMLDocument() const { return page().getXHTMLDocument(); }
std::string PageDocument::getTitle() const { return page().getTitle(); }
bool PageDocument::isBuildingDocument() const { return page().isBuildingDocument(); }
void PageDocument::deferScript(const std::shared_ptr<WebKitNode>& script) { page().deferScript(script); }
float PageDocument::getViewportScale() const { return page().getViewportScale(); }
void PageDocument::setViewportScale(float scale) { page().setViewportScale(scale); }
void PageDocument::setViewportProperties(const std::map<std::string, std::string>& keys) {
  page().setViewportProperties(keys);
}
Dimension2D PageDocument::getScreenSize() const { return page().getScreenSize(); }

// PageHost

WebKitContext& PageHost::page() { return static_cast<WebKitContext&>(*this); }
const WebKitContext& PageHost::page() const { return static_cast<const WebKitContext&>(*this); }

PageHost* PageHost::getInstance() { return WebKitContext::getInstance(); }
PageHost* PageHost::getExistingInstance() { return WebKitContext::getExistingInstance(); }
void PageHost::destroyInstance() { WebKitContext::destroyInstance(); }
// The caller owns the whole page through its PageHost base, so deleting it correctly depends on
// PageHost having a virtual destructor.
std::unique_ptr<PageHost> PageHost::create() { return WebKitContext::create(); }
PageHost* PageHost::of(JSContextRef ctx) { return WebKitContext::of(ctx); }
void PageHost::beforeFirstGlobalContext(const std::function<void()>& hook) {
  WebKitContext::beforeFirstGlobalContext(hook);
}
void PageHost::initGlobalContext() { page().initGlobalContext(); }
void PageHost::endGlobalContext() { page().endGlobalContext(); }
bool PageHost::isInitialised() const { return page().isInitialised(); }
// allowsNavigation() looks the policy up in this service at each call, and only if it is an
// AbstractJavaScriptService; with any other kind every navigation is allowed.
void PageHost::setJavaScriptService(const std::weak_ptr<JavaScriptService>& service) {
  page().setJavaScriptService(service);
}
size_t PageHost::getContextDestroyListenerCount() const { return page().getContextDestroyListenerCount(); }
// This one belongs to PageRuntime, though it stands among the PageHost forwards, so its page() is
// PageRuntime's.
void PageRuntime::evaluateJavaScript(const std::string& script, const std::string& tag, const std::string& fileName,
                                  SPError* errorOut) {
  page().evaluateJavaScript(script, tag, fileName, errorOut);
}
std::string PageHost::evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                                     const std::string& fileName, SPError* errorOut) {
  return page().evaluateJavaScriptAndGetResult(script, tag, fileName, errorOut);
}
void PageHost::setClock(const util::Timer::Clock& source) { page().setClock(source); }
void PageHost::setWallClock(const WallClock& source) { page().setWallClock(source); }
void PageHost::setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler) {
  page().setUncaughtExceptionHandler(handler);
}
void PageHost::setInterruptCheck(const InterruptCheck& check) { page().setInterruptCheck(check); }
void PageHost::setScriptTimeLimit(double seconds, const ScriptTimeLimit::Handler& handler) {
  page().setScriptTimeLimit(seconds, handler);
}
void PageHost::addExtension(const SPJavaScriptExtension& extension) { page().addExtension(extension); }
void PageHost::publishExtensions() { page().publishExtensions(); }
void PageHost::notifyExtensionsPageLoaded() { page().notifyExtensionsPageLoaded(); }
void PageHost::dispatchLoad() { page().dispatchLoad(); }
void PageHost::runDeferredScripts() { page().runDeferredScripts(); }
void PageHost::dispatchTouchesStart(std::vector<input::SPTouch>& touches) { page().dispatchTouchesStart(touches); }
void PageHost::dispatchTouchesMove(std::vector<input::SPTouch>& touches) { page().dispatchTouchesMove(touches); }
void PageHost::dispatchTouchesEnd(std::vector<input::SPTouch>& touches) { page().dispatchTouchesEnd(touches); }
void PageHost::dispatchTouchesCancel(std::vector<input::SPTouch>& touches) { page().dispatchTouchesCancel(touches); }
void PageHost::dispatchClick(const Point2D& point) { page().dispatchClick(point); }
void PageHost::dispatchDoubleClick(const Point2D& point) { page().dispatchDoubleClick(point); }
void PageHost::cancelTouches() { page().cancelTouches(); }
void PageHost::dispatchResize() { page().dispatchResize(); }
void PageHost::dispatchOrientationChange() { page().dispatchOrientationChange(); }
void PageHost::updateScreenDensity() { page().updateScreenDensity(); }
void PageHost::frameEnded() { page().frameEnded(); }
void PageHost::setURL(const std::string& value) { page().setURL(value); }
const std::string& PageHost::getURL() const { return page().getURL(); }
void PageHost::setURLQuery(const std::string& value) { page().setURLQuery(value); }
void PageHost::setBasePath(io::FileSystem::StorageType type, const std::string& path) {
  page().setBasePath(type, path);
}
// With a key set, a local load of "a.js" prefers "a.js.cdf" if that exists and deciphers it. If
// deciphering fails the load fails; it does not fall back to the plain file.
void PageHost::setDecipherKey(const std::string& key) { page().setDecipherKey(key); }

}  // namespace js
}  // namespace tarvo

/*
 * Hosts one JavaScriptCore page for the application and turns application, input and host calls
 * into calls on a single WebKitContext. init takes that context, writes the configured settings
 * into it and starts its global context; loadFromPath then locates a page, prepares its
 * surroundings and runs it; end flushes local storage and destroys the context. The
 * documentContext pointer doubles as the "there is a page" test, while pageLoaded decides whether
 * ticks draw and whether size changes are reported to the page. Attributes may be set before init,
 * because page() then yields the same context that init picks up. A second runtime can be paired
 * through the bridge attribute, and it receives the base path and any web-view page of what is
 * loaded here.
 */
#include "com/merovand/service/js/JavaScriptServiceJSCore.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "tarvo/Array.h"
#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/input/Input.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/PageRunner.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/ext/ApplicationJSExtensionJSCore.h"
#include "tarvo/js/ext/ExtensionService.h"
#include "tarvo/js/page/LocalStorageManager.h"
#include "tarvo/js/page/PageMarkup.h"
#include "tarvo/js/page/PageSourceLocator.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/FontManager.h"
#include "tarvo/util/MessageBox.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/ResourceManager.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

using tarvo::IllegalArgumentException;
using tarvo::IllegalStateException;
using tarvo::SPError;
using tarvo::SPObject;
using tarvo::StringEncoding;
using tarvo::framework::Application;
using tarvo::io::FileSystem;
using tarvo::js::WebKitContext;
using tarvo::js::utils::JSUtilities;

// Opaque from the start, because init copies this colour into the page settings even when the
// configured text cannot be parsed.
JavaScriptServiceJSCore::JavaScriptServiceJSCore() { clearColor.a = 1; }

JavaScriptServiceJSCore::~JavaScriptServiceJSCore() {}

tarvo::SPClass JavaScriptServiceJSCore::getClass() const { return classObject; }

std::string JavaScriptServiceJSCore::getVersion() { return "MirethJS JavaScriptCore runtime 1"; }

// Settings and extensions go into the context before initGlobalContext, so the global context
// starts with them in place. The initialized flag is set last: if anything in here throws, it
// stays false and end refuses to run.
void JavaScriptServiceJSCore::init(const tarvo::framework::SPServiceContext& context) {
  frameTimer = tarvo::util::Timer::New();
  // Host entry: the service drives the process's own page.
  documentContext = WebKitContext::getInstance();
  documentContext->setJavaScriptService(getSPThis<tarvo::js::JavaScriptService>());
  const std::string colour = context->getCheckedDefaultValue<tarvo::String>("clearColor", tarvo::String("black"))
                                 ->toString();
  if (!clearColor.parseColor(colour)) {
    VREK_LOG_WARNING_TAG("JS", "The clear colour '%s' is not a CSS colour; black is used", colour.c_str());
  }
  documentContext->getSettings().clearColor = clearColor;
  documentContext->setDecipherKey(
      context->getCheckedDefaultValue<tarvo::String>("decipher", tarvo::String(""))->toString());
  // Must come after documentContext is assigned, so that page() resolves to the context being set
  // up. The context key, or true without one, replaces a value set earlier through the attribute.
  setWebGLEnabled(context->getCheckedDefaultValue<tarvo::Boolean>("webglEnabled", tarvo::Boolean(true))->boolValue());
  // The context key takes layout modes directly: 0 scale to fill, 1 aspect
  // fit, 2 aspect fill.
  if (const tarvo::SPNumber scale = context->getCheckedValue<tarvo::Number>("scaleMode", false)) {
    // This numbering differs from the one the "scaleMode" attribute uses in get and set: 1 means
    // aspect fit here but scale to fill there. A number outside 0 to 2 leaves the page's mode as
    // it was.
    const int32_t mode = scale->int32Value();
    if (mode >= 0 && mode <= 2) page().getSettings().defaultLayoutMode = static_cast<tarvo::js::NodeLayoutMode>(mode);
  }
  if (const tarvo::SPArray schemes = context->getCheckedValue<tarvo::Array>("openURLSchemes", false)) {
    // A configured list replaces the former one, while a missing key keeps it. Entries are stored
    // in lower case, so whoever compares a scheme with them has to lower it first.
    openURLSchemes.clear();
    for (uint32_t i = 0; i < schemes->size(); ++i) {
      const tarvo::SPObject scheme = schemes->get(i);
      if (!scheme) continue;
      openURLSchemes.push_back(tarvo::util::StringUtils::toLowerCase(scheme->toString()));
    }
  }
  // Hands over what addExtension collected while there was no context. The list survives end, so a
  // later init gives the same extensions to the new context.
  for (const auto& extension : extensions) documentContext->addExtension(extension);
  documentContext->initGlobalContext();
  initialized = true;
}

tarvo::js::PageRuntime* JavaScriptServiceJSCore::getDocumentContext() const { return documentContext; }

// The service drives its page as a host: before init, the page init takes
// (the process's own).
WebKitContext& JavaScriptServiceJSCore::page() {
  return documentContext != nullptr ? *documentContext : *WebKitContext::getInstance();
}

// Keeps a copy in the service and writes the page's setting at once, so it works both from init
// and from an attribute set before it.
void JavaScriptServiceJSCore::setWebGLEnabled(bool enabled) {
  webGLEnabled = enabled;
  page().getSettings().webGLEnabled = enabled;
}

void JavaScriptServiceJSCore::pause() {
  if (documentContext != nullptr) documentContext->pause();
}

void JavaScriptServiceJSCore::resume() {
  if (documentContext != nullptr) documentContext->resume();
}

// From here on the application's launch, tick, suspend and other events arrive. end does not take
// this registration back, so those callbacks can run while documentContext is null and have to
// test for it.
void JavaScriptServiceJSCore::dependenciesSolved(const tarvo::framework::SPServiceContext&) {
  if (tarvo::framework::SPApplication application = Application::getInstance()) {
    application->addApplicationListener(getSPThis<tarvo::framework::ApplicationListener>());
  }
}

// Needs a completed init and throws on a second call, since the first one clears the flag. The
// order matters: storage is flushed while the page still exists, the global context ends before
// its owner is destroyed, and the listeners that feed input to the page are removed in between.
void JavaScriptServiceJSCore::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end JavaScriptServiceJSCore with non initialized state");
  // The page's last changes reach the file before the page goes away.
  tarvo::js::LocalStorageManager::getInstance()->flush();
  documentContext->endGlobalContext();
  if (tarvo::framework::SPApplication application = Application::getInstance()) {
    if (application->getInput()) {
      application->getInput()->removeTouchListener(getSPThis<tarvo::input::TouchListener>());
      application->getInput()->removeGestureListener(getSPThis<tarvo::input::GestureListener>());
    }
  }
  initialized = false;
  pageLoaded = false;
  WebKitContext::destroyInstance();
  // The pointer does not own the context, so it has to be cleared once the instance is gone; the
  // null checks in the other methods rely on that.
  documentContext = nullptr;
  // The paired runtime holds this one too: neither would ever be released.
  bridgeService.reset();
}

// Inverse of the mapping in set, so a mode set as 3 is stored as aspect fit and reads back as 3. A
// mode configured in init reads back in this numbering too: the context's 1, aspect fit, is
// returned as 3. Without any page the default settings answer.
SPObject JavaScriptServiceJSCore::get(const std::string& name) {
  if (name != "scaleMode") return tarvo::Object::get(name);
  // Host entry: read without making a page when the service has none.
  WebKitContext* current = documentContext != nullptr ? documentContext : WebKitContext::getExistingInstance();
  const tarvo::js::PageSettings settings = current != nullptr ? current->getSettings() : tarvo::js::PageSettings();
  switch (settings.defaultLayoutMode) {
    case tarvo::js::NODE_LAYOUT_SCALE_TO_FILL:
      return tarvo::Number::NewInt32(1);
    case tarvo::js::NODE_LAYOUT_SCALE_ASPECT_FIT:
      return tarvo::Number::NewInt32(3);
    case tarvo::js::NODE_LAYOUT_SCALE_ASPECT_FILL:
      return tarvo::Number::NewInt32(2);
    default:
      return tarvo::Number::NewInt32(0);
  }
}

// Reactions to a value of the wrong type differ by attribute: the bridge, the debug service and an
// extension throw, "decipher" logs a warning, and the numeric ones leave their setting untouched
// without a message. An unknown name throws.
void JavaScriptServiceJSCore::set(const std::string& name, const SPObject& value) {
  if (name == "bridgeJavaScriptService") {
    auto bridge = std::dynamic_pointer_cast<tarvo::js::JavaScriptService>(value);
    if (!bridge) {
      // A null or unsuitable value also ends the existing pairing before the exception leaves.
      bridgeService.reset();
      VREK_THROW(IllegalArgumentException,
                 "The given '" + name + "' attributeName does not inherit from JavaScriptService.");
    }
    // Ends the mutual call between two paired services. With A and B both of this class, A.set(B)
    // stores B and calls B.set(A), which stores A and calls A.set(B) again; that last call finds B
    // already stored and returns. The assignment therefore has to stay ahead of the call on the
    // partner, or the two would call each other without end.
    if (bridge == bridgeService) return;
    bridgeService = bridge;
    value->set("bridgeJavaScriptService", getSPThis());
  } else if (name == "decipher") {
    if (auto key = std::dynamic_pointer_cast<tarvo::String>(value)) {
      page().setDecipherKey(key->toString());
    } else {
      VREK_LOG_WARNING_TAG("JS", "The attribute 'decipher' needs a String; the decipher key is unchanged");
    }
  } else if (name == "webglEnabled") {
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) setWebGLEnabled(number->boolValue());
  } else if (name == "debugType") {
    // Zero makes measureFrame publish milliseconds per frame, any other value a rate per second.
    // It also moves the point where applicationTick starts measuring.
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) debugType = number->uint32Value();
  } else if (name == "webglScreenCanvasMode") {
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) {
      page().getSettings().webGLScreenCanvasMode = number->int32Value();
    }
  } else if (name == "scaleMode") {
    if (auto number = std::dynamic_pointer_cast<tarvo::Number>(value)) {
      // 1 scale to fill, 2 aspect fill, 3 aspect fit; anything else absolute.
      tarvo::js::NodeLayoutMode mode = tarvo::js::NODE_LAYOUT_ABSOLUTE;
      switch (number->int32Value()) {
        case 1:
          mode = tarvo::js::NODE_LAYOUT_SCALE_TO_FILL;
          break;
        case 2:
          mode = tarvo::js::NODE_LAYOUT_SCALE_ASPECT_FILL;
          break;
        case 3:
          mode = tarvo::js::NODE_LAYOUT_SCALE_ASPECT_FIT;
          break;
        // Unlike the context key in init, a number out of range is not ignored: 7 switches the
        // page to absolute layout.
        default:
          break;
      }
      page().getSettings().defaultLayoutMode = mode;
    }
  } else if (name == "debugService") {
    auto service = std::dynamic_pointer_cast<tarvo::debug::DebugService>(value);
    // Stored before the type check, so an object of another type first clears the current service
    // and then throws. A null value clears it without an exception, which is the way to turn the
    // measurement off.
    debugService = service;
    if (value && !service) {
      VREK_THROW(IllegalArgumentException,
                 "The given '" + name + "' attributeName does not inherit from DebugService.");
    }
  } else if (name == "extension") {
    auto extension = std::dynamic_pointer_cast<tarvo::js::JavaScriptExtension>(value);
    // The extension service hands its extensions to every runtime itself
    // once its dependencies are solved; as a dependency it adds nothing.
    if (std::dynamic_pointer_cast<tarvo::ExtensionService>(value)) return;
    if (!extension) {
      VREK_THROW(IllegalArgumentException,
                 "The given '" + name + "' attributeName does not inherit from JavaScriptExtension.");
    }
    // Only remembered at this point; applicationLaunched passes the collected extensions through
    // addExtension.
    tarvo::vector_add_unique(configuredExtensions, extension);
  } else {
    VREK_THROW(IllegalArgumentException, "The given '" + name + "' attributeName is unknown.");
  }
}

// The list serves contexts that init sets up later, the direct call serves the one that exists
// now. Both are needed, since extensions can arrive before and after init.
void JavaScriptServiceJSCore::addExtension(const tarvo::js::SPJavaScriptExtension& extension) {
  if (!extension) VREK_THROW(IllegalArgumentException, "The given extension cannot be null");
  tarvo::vector_add_unique(extensions, extension);
  if (documentContext != nullptr) documentContext->addExtension(extension);
}

// Sizes the renderer first, then adds the application's own extension and the configured ones, and
// publishes last so that publishing covers all of them. Without a context the extensions are still
// recorded and init hands them over.
void JavaScriptServiceJSCore::applicationLaunched(const tarvo::framework::ApplicationEvent&) {
  tarvo::framework::SPApplication application = Application::getInstance();
  if (documentContext != nullptr && documentContext->getSceneRenderer() && application) {
    documentContext->getSceneRenderer()->init(static_cast<int32_t>(application->getScaledWidth()),
                                              static_cast<int32_t>(application->getScaledHeight()));
  }
  if (!applicationExtensionRegistered) {
    // Set before the call and not cleared by end: the registration is attempted once in the
    // service's life, also when it throws.
    applicationExtensionRegistered = true;
    registerApplicationExtension();
  }
  for (const auto& extension : configuredExtensions) addExtension(extension);
  if (documentContext != nullptr) documentContext->publishExtensions();
}

tarvo::js::SPJavaScriptExtension JavaScriptServiceJSCore::createApplicationJSExtension() {
  tarvo::js::ApplicationJSExtension::Settings settings;
  settings.openURLSchemes = openURLSchemes;
  // The extension gets a weak pointer because the service holds its extensions by shared pointer;
  // a strong one back would keep both alive once the extension is in that list. The schemes are
  // copied now, so a later change of openURLSchemes does not reach an extension already made.
  return std::make_shared<tarvo::js::ext::ApplicationJSExtensionJSCore>(
      std::weak_ptr<JavaScriptServiceJSCore>(getSPThis<JavaScriptServiceJSCore>()), settings);
}

// A suspended or finished application may be killed without another turn
// of the main loop: local storage is written now.
void JavaScriptServiceJSCore::applicationSuspending(const tarvo::framework::ApplicationEvent&) {
  tarvo::js::LocalStorageManager::getInstance()->flush();
}

void JavaScriptServiceJSCore::applicationFinished(const tarvo::framework::ApplicationEvent&) {
  tarvo::js::LocalStorageManager::getInstance()->flush();
}

void JavaScriptServiceJSCore::evaluateJavaScript(const std::string& script) {
  if (documentContext != nullptr) documentContext->evaluateJavaScript(script, "Native Eval", "native_eval");
}

// Without a context the result is an empty string, which a caller cannot tell from a script that
// yields an empty one.
std::string JavaScriptServiceJSCore::evaluateJavaScriptAndGetResult(const std::string& script) {
  if (documentContext == nullptr) return std::string();
  return documentContext->evaluateJavaScriptAndGetResult(script, std::string(), std::string());
}

// Only the callback is asynchronous. The script itself runs before this method returns, so its
// effects are visible to the caller's next statement, while the result arrives through the
// scheduler. Without a context nothing runs and the callback is not called.
void JavaScriptServiceJSCore::evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) {
  if (documentContext == nullptr) return;
  if (!callback) {
    documentContext->evaluateJavaScript(script, "forward", std::string());
    return;
  }
  tarvo::framework::SPApplication application = Application::getInstance();
  // Tested before the evaluation, so a script does not run when its result could not be delivered.
  if (!application || !application->getScheduler()) {
    VREK_THROW(IllegalStateException, "An asynchronous evaluation needs the application's scheduler");
  }
  SPError error;
  const std::string result = documentContext->evaluateJavaScriptAndGetResult(script, "Native Eval", "native_eval",
                                                                             &error);
  // The callback, result and error are captured by value, because the locals are gone by the time
  // the scheduler makes the call.
  application->getScheduler()->scheduleFunctionCallAfterDelay([callback, result, error]() { callback(result, error); },
                                                              0);
}

void JavaScriptServiceJSCore::loadFromPath(const std::string& path) {
  loadFromPath(FileSystem::TEMPORARY_STORAGE, path);
}

namespace {

std::string lowerCase(std::string text) {
  // The cast matters for bytes above 127, as in UTF-8 names: where char is signed they are
  // negative, and tolower is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string JavaScriptServiceJSCore::tidyHTMLToXHTML(const std::string& html) {
  return tarvo::js::PageMarkup::toXHTML(html);
}

// Needs documentContext to be set, which loadFromPath has checked before it gets here through
// preparePage. Fonts are optional: a missing folder is passed over quietly, a listing error is
// logged, and one font that fails does not stop the following ones.
void JavaScriptServiceJSCore::loadCustomFonts(FileSystem::StorageType storageType, const std::string& folder) {
  tarvo::framework::SPApplication application = Application::getInstance();
  if (!application || !application->getFileSystem() || !application->getFontManager()) return;
  // The folder's fonts are the page's: registered with its page current.
  tarvo::js::CurrentPageScope page(documentContext->getHandle());
  if (!page) return;
  std::vector<std::string> entries;
  try {
    if (!application->getFileSystem()->isDirectory(storageType, folder)) return;
    entries = application->getFileSystem()->listContentsOfDirectory(storageType, folder, std::string(), false, false,
                                                                    true);
  } catch (const std::exception& e) {
    VREK_LOG_WARNING_TAG("JS", "The fonts of '%s' cannot be listed: %s", folder.c_str(), e.what());
    return;
  }
  for (const std::string& entry : entries) {
    const std::string lower = lowerCase(entry);
    // The length test comes first because size() - 3 would wrap around for a shorter name and
    // compare would throw. For "Title.TTF", nine characters, the three from position 6 are
    // compared in lower case and match. The font is then loaded under the entry's original
    // spelling, which counts on case-sensitive file systems.
    if (lower.size() < 3 || lower.compare(lower.size() - 3, 3, "ttf") != 0) continue;
    try {
      if (application->getFontManager()->loadFont(storageType, entry, std::string())) {
        VREK_LOG_DEBUG_TAG("JS", "Custom font loaded: %s", entry.c_str());
      } else {
        VREK_LOG_WARNING_TAG("JS", "Custom font failed to load: %s", entry.c_str());
      }
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception loading custom font %s: %s", entry.c_str(), e.what());
    }
  }
}

// Runs a page in the existing context and reports failure by exception, where loadFromPath logs
// and notifies its listeners instead. The context must exist already.
void JavaScriptServiceJSCore::loadParseAndEvaluateHTMLFileScripts(const std::string& page) {
  std::string error;
  if (!tarvo::js::PageRunner(*documentContext).runPage(page, error)) throw tarvo::Exception(error);
}

// The steps depend on their order: an earlier page is cleared, the source located, the runner
// enters it, preparePage sets up its surroundings, and only then do its scripts run. finish
// follows on success and failure alike, and listeners hear of a successful load after the
// extensions do.
void JavaScriptServiceJSCore::loadFromPath(FileSystem::StorageType storageType, const std::string& originalPath) {
  VREK_LOG_INFO_TAG("JS", "original path = %s", originalPath.c_str());
  if (documentContext == nullptr) VREK_THROW(IllegalStateException, "The JavaScript service is not initialized");
  // The first load uses the global context that init made; later ones need a reload. This also
  // clears pageLoaded, so ticks do not draw until the new page has been through the whole method.
  if (pageLoaded) reset();
  tarvo::framework::SPApplication application = Application::getInstance();
  const tarvo::io::SPFileSystem files = application ? application->getFileSystem() : tarvo::io::SPFileSystem();
  const tarvo::js::PageSource source = tarvo::js::PageSourceLocator(files).locate(storageType, originalPath);
  currentStorageType = storageType;
  currentPath = source.url;
  documentContext->updateScreenDensity();
  tarvo::js::PageRunner runner(*documentContext);
  runner.runPrelude();
  runner.enter(source);
  // Ahead of run, so that the page's scripts already find its storage origin and its fonts in
  // place.
  preparePage(source);
  const tarvo::js::PageRunner::Outcome outcome = runner.run(source);
  if (outcome.ran) {
    // A script that fails inside a page that ran is only logged; the load still counts as
    // finished. notifyLoadFailed is kept for the case where the page did not run at all.
    for (const tarvo::js::PageRunner::Failure& failure : outcome.failures) {
      VREK_LOG_ERROR_TAG("JS", "The script '%s' did not run: %s", failure.resource.c_str(), failure.error.c_str());
    }
  } else {
    VREK_LOG_ERROR_TAG("JS", "%s", outcome.error.c_str());
    notifyLoadFailed(tarvo::Error::New(outcome.error));
  }
  // Also after a failure: the page's load handlers run once whatever ran.
  runner.finish();
  if (application && application->getInput()) {
    // For the first page, touches and gestures start to arrive only after its scripts and load
    // handlers have run. end removes both listeners.
    application->getInput()->addTouchListener(getSPThis<tarvo::input::TouchListener>());
    application->getInput()->addGestureListener(getSPThis<tarvo::input::GestureListener>());
  }
  // The page has run its load handlers (or failed): events its extensions
  // held back go out now.
  documentContext->notifyExtensionsPageLoaded();
  if (outcome.ran) notifyLoadFinished();
  // Set after a failed load too, so the next loadFromPath clears what the failed one left behind
  // and ticks draw in the meantime.
  pageLoaded = true;
}

// Called by loadFromPath between entering the source and running it. Storage origin and fonts
// concern this service's own page and are therefore handled before the early return that concerns
// the paired runtime alone.
void JavaScriptServiceJSCore::preparePage(const tarvo::js::PageSource& source) {
  if (bridgeService) bridgeService->setBasePath(source.storageType, source.basePath);
  // Local storage is the page's origin's: the game's own for its files.
  tarvo::js::LocalStorageManager::getInstance()->setOrigin(
      source.remote ? tarvo::js::LocalStorageManager::originOf(source.basePath) : std::string());
  for (const std::string& folder : source.fontFolders) loadCustomFonts(source.storageType, folder);
  // A folder's web-view page goes to the paired runtime, shown when this
  // one has no page of its own.
  if (source.webViewPage.empty() || !bridgeService) return;
  tarvo::framework::SPApplication application = Application::getInstance();
  if (application && application->getResourceManager()) {
    application->getResourceManager()->addResource(source.webViewPage, source.webViewPage,
                                                   FileSystem::TEMPORARY_STORAGE, true);
  }
  bridgeService->loadFromPath(source.storageType, source.webViewPage);
  // An HTML page keeps the screen, so the paired runtime loads its page here without being shown.
  if (source.kind != tarvo::js::PageSource::HTML_PAGE) bridgeService->show();
}

// Renews the context without loading anything; currentPath and currentStorageType keep their
// values. With pageLoaded false, ticks skip the drawing and size changes are no longer dispatched
// to the page.
void JavaScriptServiceJSCore::reset() {
  if (documentContext == nullptr) return;
  documentContext->reload();
  pageLoaded = false;
}

void JavaScriptServiceJSCore::setBasePath(FileSystem::StorageType storageType, const std::string& path) {
  if (documentContext != nullptr) documentContext->setBasePath(storageType, path);
}

// Without a page, or when the handler cannot be called or gives undefined or null, the application
// may finish. Any other result follows JavaScript truthiness: a handler that returns 0 or false
// keeps the application open, while one that returns the string "no" lets it finish, since a
// non-empty string is true.
bool JavaScriptServiceJSCore::shouldAppFinish() {
  if (documentContext == nullptr || documentContext->getGlobalContext() == nullptr) return true;
  JSGlobalContextRef ctx = documentContext->getGlobalContext();
  JSObjectRef global = documentContext->getGlobalObject();
  JSValueRef handler = JSUtilities::GetPropertyAsJSValue(ctx, global, "onvrekappfinish");
  if (handler == nullptr || JSValueIsUndefined(ctx, handler) || JSValueIsNull(ctx, handler)) {
    // The false returned here means "not yet": if the user agrees, the dialog's callback finishes
    // the application through forceToFinish.
    askBeforeFinishing();
    return false;
  }
  JSObjectRef function = JSUtilities::ValueToObject(ctx, handler);
  if (function == nullptr) return true;
  JSValueRef result = JSUtilities::CallJSFunction(ctx, function, global, 0, nullptr, "onvrekappfinish");
  if (result == nullptr || JSValueIsUndefined(ctx, result) || JSValueIsNull(ctx, result)) return true;
  return JSValueToBoolean(ctx, result);
}

void JavaScriptServiceJSCore::askBeforeFinishing() {
  // One question at a time: asking again while it is open changes nothing.
  if (exitQuestionOpen) return;
  const tarvo::util::SPMessageBox box =
      tarvo::util::MessageBox::New("Exit", "Are you sure you want to exit?", "No", {"Yes"});
  if (!box) {
    VREK_LOG_WARNING_TAG("JS", "The page has no onvrekappfinish handler and there is no dialog to ask the user; "
                               "the application does not finish");
    return;
  }
  // The page stands still while the user decides; a page paused already
  // (the application suspended) is left as it is.
  const bool pausedHere = !documentContext->isPaused();
  if (pausedHere) documentContext->pause();
  // Set before show, so a callback that came at once could not have its reset overwritten. It is
  // also set only after the box exists; otherwise a failed attempt would block later questions.
  exitQuestionOpen = true;
  // The dialog may outlive the service. A weak pointer lets the callback notice that and do
  // nothing, and does not keep the service alive while the question is open.
  const std::weak_ptr<JavaScriptServiceJSCore> self = getSPThis<JavaScriptServiceJSCore>();
  box->show([self, pausedHere](int32_t, bool cancelled) {
    std::shared_ptr<JavaScriptServiceJSCore> service = self.lock();
    if (!service) return;
    service->exitQuestionOpen = false;
    if (!cancelled) {
      if (tarvo::framework::SPApplication application = Application::getInstance()) application->forceToFinish();
      return;
    }
    // The context is tested again because end may have run while the dialog was open. After a
    // "Yes" the page is left paused, as the application is about to finish.
    if (pausedHere && service->documentContext != nullptr) service->documentContext->resume();
  });
}

// Sums measured time and frames until one second of application time has passed, then publishes
// the average under "fps". With 50 frames and 1,000,000,000 ns measured the average is 20 ms,
// shown as "20.00ms" when debugType is 0 and as "50" otherwise. frameTimer must exist, which
// applicationTick sees to.
void JavaScriptServiceJSCore::measureFrame(tarvo::debug::DebugService& debug) {
  frameTimer->update();
  if (tarvo::framework::SPApplication application = Application::getInstance()) {
    accumulatedApplicationNanoseconds += application->getElapsedTime().getNanoseconds();
  }
  ++measuredFrames;
  accumulatedMeasuredNanoseconds += frameTimer->getElapsedTime().getNanoseconds();
  if (accumulatedApplicationNanoseconds < 1000000000) return;
  const float average =
      static_cast<float>(static_cast<double>(accumulatedMeasuredNanoseconds) / 1e6 / measuredFrames);
  std::string text;
  if (debugType != 0) {
    // No time measured counts as no rate rather than an endless one.
    const double perSecond = average > 0 ? std::min(1000.0 / average, 4294967295.0) : 0.0;
    text = tarvo::util::StringUtils::format("%u", static_cast<uint32_t>(perSecond));
  } else {
    text = tarvo::util::StringUtils::format("%.2fms", static_cast<double>(average));
  }
  // All three restart together, so each published value describes its own interval only.
  accumulatedApplicationNanoseconds = 0;
  accumulatedMeasuredNanoseconds = 0;
  measuredFrames = 0;
  debug.setProperty("fps", tarvo::String::New(text));
}

std::string JavaScriptServiceJSCore::getURL() {
  return documentContext != nullptr ? documentContext->getURL() : std::string();
}

// Exceptions from drawing and measuring stop here, and the frame that threw is not counted.
// frameEnded lies outside both the try block and the pageLoaded test, so it runs on every tick
// with a context, also during a failed frame or before a page is loaded.
void JavaScriptServiceJSCore::applicationTick(const tarvo::framework::ApplicationEvent&) {
  if (pageLoaded) {
    try {
      // Held for the tick: a page may drop the debug service meanwhile.
      const tarvo::debug::SPDebugService debug = debugService;
      if (debug && !frameTimer) frameTimer = tarvo::util::Timer::New();
      // With debugType 0 the measurement starts before the drawing.
      if (debug && debugType == 0) frameTimer->update();
      // Held for the frame: a page may replace the global context meanwhile.
      const tarvo::js::SPWebKitSceneRenderer renderer =
          documentContext != nullptr ? documentContext->getSceneRenderer() : tarvo::js::SPWebKitSceneRenderer();
      if (renderer) renderer->renderScene();
      if (debug) measureFrame(*debug);
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception in render tick: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR_TAG("JS", "Native Exception in render tick: Unknown");
    }
  }
  if (documentContext != nullptr) documentContext->frameEnded();
}

void JavaScriptServiceJSCore::applicationEvent(const tarvo::framework::ApplicationEvent& event) {
  if (documentContext == nullptr || documentContext->getGlobalContext() == nullptr) return;
  if (event.type == tarvo::framework::ORIENTATION_CHANGED || event.type == tarvo::framework::SIZE_CHANGED) {
    const tarvo::js::SPWebKitSceneRenderer renderer = documentContext->getSceneRenderer();
    tarvo::framework::SPApplication application = Application::getInstance();
    if (!renderer || !application) return;
    // Read before resize, which replaces them; they decide below whether the size really changed.
    const int32_t oldWidth = renderer->getWidth();
    const int32_t oldHeight = renderer->getHeight();
    const int32_t width = static_cast<int32_t>(application->getScaledWidth());
    const int32_t height = static_cast<int32_t>(application->getScaledHeight());
    // Done before the pageLoaded test, so a page that loads later starts with a renderer of the
    // right size.
    renderer->resize(width, height);
    // The page hears of it once it has loaded: a resize, and an orientation
    // change when the size changed (or when only the orientation did).
    if (!pageLoaded || !documentContext->getVirtualTimeline()) return;
    if (event.type == tarvo::framework::ORIENTATION_CHANGED) {
      documentContext->dispatchOrientationChange();
      return;
    }
    documentContext->dispatchResize();
    // The page's resize handlers may have taken the global context away, hence the second test. A
    // SIZE_CHANGED from 320x480 to 480x320 sends a resize and then an orientation change; one that
    // leaves the size as it was sends only the resize.
    if (documentContext->getGlobalContext() != nullptr && (width != oldWidth || height != oldHeight)) {
      documentContext->dispatchOrientationChange();
    }
  }
  if (event.type == tarvo::framework::TOUCH_FOCUS_LOST) documentContext->cancelTouches();
  if (event.type == tarvo::framework::MEMORY_WARNING) {
    VREK_LOG_WARNING_TAG("JS", "Received memory warning");
    tarvo::util::ScopeProfiler scope("JS Garbage Collector");
    JSGarbageCollect(documentContext->getGlobalContext());
  }
}

namespace {

// The touches an event is about, copied: the document context converts
// them in place.
std::vector<tarvo::input::SPTouch> copiedTouches(const tarvo::input::SPTouchEvent& event) {
  std::vector<tarvo::input::SPTouch> touches;
  if (!event) return touches;
  for (const tarvo::input::SPTouch& touch : event->changedTouches) {
    if (touch) touches.push_back(std::make_shared<tarvo::input::Touch>(*touch));
  }
  return touches;
}

// Runs one input handler; a failure is logged and the next event comes.
template <class F>
void guarded(const char* name, WebKitContext* context, F&& handler) {
  if (context == nullptr || !context->getSceneRenderer()) return;
  tarvo::util::ScopeProfiler scope(name);
  try {
    handler(context);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception on %s: %s", name, e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "Native Exception on %s: Unknown", name);
  }
}

}  // namespace

void JavaScriptServiceJSCore::touchesBegan(const tarvo::input::SPTouchEvent& event) {
  guarded("touchesBegan", documentContext, [&](WebKitContext* context) {
    // Copied inside the guarded handler, so an exception from the copying is logged like one from
    // the dispatch. The same holds for the other three touch methods.
    std::vector<tarvo::input::SPTouch> touches = copiedTouches(event);
    context->dispatchTouchesStart(touches);
  });
}

void JavaScriptServiceJSCore::touchesMoved(const tarvo::input::SPTouchEvent& event) {
  guarded("touchesMoved", documentContext, [&](WebKitContext* context) {
    std::vector<tarvo::input::SPTouch> touches = copiedTouches(event);
    context->dispatchTouchesMove(touches);
  });
}

void JavaScriptServiceJSCore::touchesEnded(const tarvo::input::SPTouchEvent& event) {
  guarded("touchesEnded", documentContext, [&](WebKitContext* context) {
    std::vector<tarvo::input::SPTouch> touches = copiedTouches(event);
    context->dispatchTouchesEnd(touches);
  });
}

void JavaScriptServiceJSCore::touchesCancelled(const tarvo::input::SPTouchEvent& event) {
  guarded("touchesCancelled", documentContext, [&](WebKitContext* context) {
    std::vector<tarvo::input::SPTouch> touches = copiedTouches(event);
    context->dispatchTouchesCancel(touches);
  });
}

// Taps need no copy as touches do: the event is const and its position is handed on as it came.
void JavaScriptServiceJSCore::onSingleTap(const tarvo::input::GestureEvent& event) {
  guarded("onSingleTap", documentContext, [&](WebKitContext* context) { context->dispatchClick(event.position); });
}

void JavaScriptServiceJSCore::onDoubleTap(const tarvo::input::GestureEvent& event) {
  guarded("onDoubleTap", documentContext,
          [&](WebKitContext* context) { context->dispatchDoubleClick(event.position); });
}

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

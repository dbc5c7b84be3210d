/*
 * Connects a platform view to one of two JavaScript runtimes. The runtimes come in through set,
 * dependenciesSolved checks them and builds the table of setting handlers, and applicationLaunched
 * starts listening to them; end undoes all this. launchInWebView is the switch behind
 * getActiveRuntime, through which pages, scripts, pause and resume pass. Settings are small
 * functions looked up by key, some writing to a runtime and others to the graphics defaults. load
 * remembers its location, so that reload can clear the runtimes, load the same page again and
 * repeat the stored settings.
 */
#include "tarvo/mirethjs/MultiplatformMirethJSView.h"

#include <algorithm>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/input/Input.h"
#include "tarvo/util/MessageBox.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace mirethjs {

const int32_t MultiplatformMirethJSView::TEXTURE_REDUCER_THRESHOLDS[7] = {0, 64, 128, 256, 512, 1024, 2048};
// The factors are not in ascending order: level 0 is 1.0 and level 1 is 0.5, and only from level 2
// (1.5) do they climb, up to 10.0 at level 12. Keep the positions, since a setting holds the index
// and not the factor.
const float MultiplatformMirethJSView::SUPERSAMPLING_FACTORS[13] = {1.0f, 0.5f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f,
                                                                    5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
// Quality falls as the level rises: level 0 gives 50 and level 4 gives 5.
const float MultiplatformMirethJSView::RENDER_QUALITIES[5] = {50, 30, 20, 10, 5};

namespace {

const char* const VERSION = "mirethjs-launcher-1";
// The message in toggleTimeProfiler spells this number out, so change both together.
const int PROFILER_MAX_EVENTS = 100000;
const char* const PROFILE_FILE_NAME = "timeProfilingData.json";
const char* const JAVASCRIPT_SERVICE_CLASS = "tarvo::js::JavaScriptService";
// The debug actions, in the order they are added.
const char* const DEBUG_ACTIONS[] = {"Exit", "Reload", "Profile", "MemoryLog"};
// What the overlay shows for the frame rate until the runtime measured it.
const char* const FPS_PLACEHOLDER = "[...]";

// The level of a table of count entries for value: value itself when it is
// one, else the nearest end, with a warning naming the setting.
template <size_t count>
size_t levelOf(const char* key, int32_t value) {
  // Signed, so that a negative value compares as negative. With seven entries last is 6: a value
  // of 9 becomes 6 and a value of -3 becomes 0.
  const int32_t last = static_cast<int32_t>(count) - 1;
  if (value >= 0 && value <= last) return static_cast<size_t>(value);
  const int32_t clamped = std::min(std::max(value, 0), last);
  VREK_LOG_WARNING("The view setting '%s' takes 0 to %d; %d is taken as %d", key, last, value, clamped);
  return static_cast<size_t>(clamped);
}

}  // namespace

MultiplatformMirethJSView::MultiplatformMirethJSView() = default;

MultiplatformMirethJSView::~MultiplatformMirethJSView() = default;

std::string MultiplatformMirethJSView::getVersion() { return VERSION; }

void MultiplatformMirethJSView::init(const framework::SPServiceContext&) {
  debugEnabled = false;
  profilingActive = false;
  launchInWebView = false;
}

void MultiplatformMirethJSView::end() {
  const js::SPJavaScriptServiceListener self = getSPThis<js::JavaScriptServiceListener>();
  for (const js::SPJavaScriptService& runtime : {jsService, webviewService}) {
    if (runtime && self) runtime->removeServiceListener(self);
  }
  // Has to run before debugService is released, because removeDebugActions does nothing without
  // it.
  removeDebugActions();
  jsService.reset();
  webviewService.reset();
  debugService.reset();
  // The handlers hold a bare pointer to the launcher. Once the table is empty, applySettings finds
  // no handler for any key until dependenciesSolved fills it again.
  settingsHandlers.clear();
  settings.reset();
}

void MultiplatformMirethJSView::set(const std::string& name, const SPObject& value) {
  if (name == "jsService" || name == "webviewService") {
    // A reference to the member itself, so one branch serves both runtimes. The assignment comes
    // before the type check: a value of the wrong type has already replaced an earlier runtime
    // with null when the exception is thrown.
    js::SPJavaScriptService& field = name == "jsService" ? jsService : webviewService;
    field = std::dynamic_pointer_cast<js::JavaScriptService>(value);
    if (!field && value) {
      VREK_THROW(IllegalArgumentException,
                 "The given value for the '" + name + "' attribute does not inherit from JavaScriptService.");
    }
    if (!value) VREK_LOG_INFO("The launcher has no '%s'", name.c_str());
    return;
  }
  if (name == "debugService") {
    debugService = std::dynamic_pointer_cast<debug::DebugService>(value);
    if (!debugService && value) {
      VREK_THROW(IllegalArgumentException,
                 "The given value for the '" + name + "' attribute does not inherit from DebugService.");
    }
    return;
  }
  if (name == "analyticsService") {
    if (value) {
      VREK_THROW(IllegalArgumentException,
                 "The given value for the '" + name + "' attribute does not inherit from AnalyticsService.");
    }
    return;
  }
  VREK_THROW(IllegalArgumentException, "The given '" + name + "' attributeName is unknown.");
}

void MultiplatformMirethJSView::dependenciesSolved(const framework::SPServiceContext&) {
  // When both runtimes are present the flag is left alone; init set it to false, so jsService is
  // active until "launch_in_webview" says otherwise.
  if (!jsService) {
    if (!webviewService) VREK_THROW(IllegalStateException, "JavaScriptService not provided!");
    launchInWebView = true;
  }
  fillSettingsHandlers();
}

void MultiplatformMirethJSView::setRuntimeAttribute(const js::SPJavaScriptService& runtime, const std::string& name,
                                                    const SPObject& value) {
  // The keyed set belongs to Object and not to the runtime interface, hence the cast. A runtime
  // that is not an Object is passed over without a message.
  const SPObject object = std::dynamic_pointer_cast<Object>(runtime);
  if (object) object->set(name, value);
}

// The handlers capture this without owning it, which holds because the table is a private member
// and is never handed out. Handlers check for their runtime when they run, not when the table is
// built.
void MultiplatformMirethJSView::fillSettingsHandlers() {
  settingsHandlers.clear();
  settingsHandlers["debug_enabled"] = [this](int32_t value) {
    // Only 1 turns debugging on; any other number, 2 included, clears the flag and leaves the
    // overlay untouched.
    debugEnabled = value == 1;
    if (!debugEnabled || !debugService) return;
    debugService->show();
    debugService->setProperty("fps", String::New(FPS_PLACEHOLDER));
  };
  settingsHandlers["debug_position"] = [this](int32_t value) {
    // The range is checked before debugEnabled, so a bad position is reported even while debugging
    // is off.
    if (value < 0 || value > 3) {
      VREK_LOG_WARNING("The view setting 'debug_position' takes 0 to 3; %d is ignored", value);
      return;
    }
    if (!debugEnabled) return;
    debugPosition = value;
    if (debugService) debugService->setPropertiesLocation(value);
  };
  settingsHandlers["remote_debug_enabled"] = [this](int32_t value) {
    if (jsService) jsService->setRemoteDebuggingEnabled(value == 1, REMOTE_DEBUG_PORT);
  };
  settingsHandlers["orientation"] = [this](int32_t value) {
    using framework::ORIENTATION_LANDSCAPE_RIGHT;
    using framework::ORIENTATION_PORTRAIT;
    // 0 is landscape and 1 is portrait; any other number, such as 2 or -1, allows both by joining
    // the two bits. The mask is what makeADecision later answers from.
    setPreferredOrientation(value == 0   ? ORIENTATION_LANDSCAPE_RIGHT
                            : value == 1 ? ORIENTATION_PORTRAIT
                                         : ORIENTATION_PORTRAIT | ORIENTATION_LANDSCAPE_RIGHT);
  };
  settingsHandlers["fps_type"] = [this](int32_t value) {
    if (jsService) setRuntimeAttribute(jsService, "debugType", UInt32::New(static_cast<uint32_t>(value)));
  };
  settingsHandlers["webgl_enabled"] = [this](int32_t value) {
    if (jsService) jsService->setWebGLEnabled(value == 1);
  };
  settingsHandlers["screencanvas_mode"] = [this](int32_t value) {
    if (jsService) setRuntimeAttribute(jsService, "webglScreenCanvasMode", Int32::New(value));
  };
  // This setting and the other two level settings change static defaults of GraphicsContext, so
  // they need no runtime. The number given to levelOf must equal the length of the table it
  // indexes. Here level 2 gives 128, and 9 is clamped to 6 and gives 2048.
  settingsHandlers["texturereducer_level"] = [](int32_t value) {
    graphics::GraphicsContext::setDefaultTextureReducerThreshold(
        TEXTURE_REDUCER_THRESHOLDS[levelOf<7>("texturereducer_level", value)]);
  };
  settingsHandlers["supersampling_level"] = [](int32_t value) {
    graphics::GraphicsContext::setDefaultSuperSampling(SUPERSAMPLING_FACTORS[levelOf<13>("supersampling_level", value)]);
  };
  settingsHandlers["scale_mode"] = [this](int32_t value) {
    if (jsService) setRuntimeAttribute(jsService, "scaleMode", Int32::New(value));
  };
  settingsHandlers["npot_allowed"] = [](int32_t value) { Texture2D::setNPOTEnabled(value == 1); };
  settingsHandlers["renderpath_quality"] = [](int32_t value) {
    graphics::GraphicsContext::setDefaultRenderQuality(RENDER_QUALITIES[levelOf<5>("renderpath_quality", value)]);
  };
  // Changes only what getActiveRuntime returns. A page already loaded stays where it is until the
  // next load or reload.
  settingsHandlers["launch_in_webview"] = [this](int32_t value) {
    if (value == 1 && !webviewService) {
      VREK_LOG_WARNING("The view setting 'launch_in_webview' asks for the web-view runtime, which is not there; "
                       "pages stay in the accelerated runtime");
      launchInWebView = false;
      return;
    }
    // Without the accelerated runtime the web view stays the only one.
    launchInWebView = value == 1 || !jsService;
  };
  // Any number but 0 counts as true here, whereas "webgl_enabled" and "npot_allowed" accept only
  // 1: a value of 2 turns this one on and those off.
  settingsHandlers["accelerated_webview"] = [this](int32_t value) {
    if (webviewService) setRuntimeAttribute(webviewService, "acceleratedWebview", Boolean::New(value != 0));
  };
  // 1 sets the attribute to null. Other numbers leave it as it is and do not bring an earlier
  // bridge back.
  settingsHandlers["kill_surface_view"] = [this](int32_t value) {
    if (value == 1 && webviewService) setRuntimeAttribute(webviewService, "bridgeJavaScriptService", SPObject());
  };
}

std::vector<std::string> MultiplatformMirethJSView::getSettingKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : settingsHandlers) keys.push_back(entry.first);
  return keys;
}

void MultiplatformMirethJSView::applySettings() {
  if (!settings) return;
  // The dictionary's map walks its keys in ascending order.
  for (const auto& entry : *settings) {
    const auto handler = settingsHandlers.find(entry.first);
    if (handler == settingsHandlers.end()) continue;
    const SPNumber number = std::dynamic_pointer_cast<Number>(entry.second);
    if (!number) continue;
    // The try sits inside the loop so that a failure costs one setting and not those after it.
    try {
      handler->second(number->int32Value());
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The view setting '%s' could not be applied: %s", entry.first.c_str(), e.what());
    }
  }
}

framework::SPApplicationDecisionMakerResponse MultiplatformMirethJSView::makeADecision(
    const framework::SPApplicationDecisionMakerData& data) {
  if (!data) return nullptr;
  const int32_t type = data->getType();
  if (type == framework::FINISH_APPLICATION) {
    const js::SPJavaScriptService runtime = getActiveRuntime();
    // With no active runtime there is nobody to object, so the answer is to finish.
    const bool finish = runtime ? runtime->shouldAppFinish() : true;
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(true, Boolean::New(finish));
  }
  if (type >= 0 && type <= 3) {
    // The mask starts at 0, so the "orientation" setting or setPreferredOrientation has to come
    // before the first orientation question.
    if (orientationMask == 0) VREK_THROW(IllegalStateException, "Error: No supported orientations defined");
    return ApplicationDecisionMaker::makeOrientationDecision(data, static_cast<uint32_t>(orientationMask), 0);
  }
  return nullptr;
}

void MultiplatformMirethJSView::setPreferredOrientation(int32_t mask) { orientationMask = mask; }

int32_t MultiplatformMirethJSView::getPreferredOrientation() { return orientationMask; }

void MultiplatformMirethJSView::applicationLaunched(const framework::ApplicationEvent&) {
  const js::SPJavaScriptServiceListener self = getSPThis<js::JavaScriptServiceListener>();
  // Both runtimes are heard, not just the active one, because a setting can switch between them
  // later.
  if (jsService) jsService->addServiceListener(self);
  if (webviewService) webviewService->addServiceListener(self);
  addDebugActions();
}

void MultiplatformMirethJSView::addDebugActions() {
  if (!debugService) return;
  // Weak: the debug service keeps its actions, and may outlive the launcher.
  const std::weak_ptr<MultiplatformMirethJSView> weak = getSPThis<MultiplatformMirethJSView>();
  // Turns a member function into a callback that locks the weak pointer first: the launcher stays
  // alive while an action runs, and a button pressed after it is gone does nothing. exitCallback
  // and reload are virtual, so a subclass's override is the one called.
  const auto action = [weak](void (MultiplatformMirethJSView::*operation)()) {
    return [weak, operation]() {
      if (const std::shared_ptr<MultiplatformMirethJSView> self = weak.lock()) ((*self).*operation)();
    };
  };
  debugService->addButton(DEBUG_ACTIONS[0], action(&MultiplatformMirethJSView::exitCallback));
  debugService->addButton(DEBUG_ACTIONS[1], action(&MultiplatformMirethJSView::reload));
  debugService->addButton(DEBUG_ACTIONS[2], action(&MultiplatformMirethJSView::toggleTimeProfiler));
  debugService->addButton(DEBUG_ACTIONS[3], action(&MultiplatformMirethJSView::logMemoryInfo));
}

void MultiplatformMirethJSView::removeDebugActions() {
  if (!debugService) return;
  // Uses the same array as addDebugActions, so a renamed action is still found.
  for (const char* name : DEBUG_ACTIONS) debugService->removeButton(name);
}

// Gives null when the chosen runtime is missing, even if the other is there; callers have to
// check.
js::SPJavaScriptService MultiplatformMirethJSView::getActiveRuntime() const {
  return launchInWebView ? webviewService : jsService;
}

void MultiplatformMirethJSView::load(io::FileSystem::StorageType storageType, const std::string& path) {
  currentStorageType = storageType;
  // reload passes currentPath itself as path, so the two can be the same string. Plain assignment
  // copes with that; clearing the member first would lose the path.
  currentPath = path;
  // Set before the runtime is looked up, so a load that found no runtime can still be repeated by
  // reload.
  loaded = true;
  const js::SPJavaScriptService active = getActiveRuntime();
  const js::SPJavaScriptService other = launchInWebView ? jsService : webviewService;
  if (!active) {
    VREK_LOG_WARNING("No JavaScript runtime is there to load '%s'", path.c_str());
    return;
  }
  if (other) other->hide();
  // Comes before loadFromPath, because web views made for the page take the host set by then.
  active->setWebViewHost(webViewHost);
  active->loadFromPath(storageType, path);
  active->show();
}

void MultiplatformMirethJSView::reload() {
  if (!loaded) {
    VREK_LOG_INFO("Nothing to reload: no page was loaded yet");
    return;
  }
  util::Profiler::init(0);
  // Gathers every runtime once: those registered with the application and the launcher's own two,
  // which may be the same objects. Without the duplicate check a runtime would be reset twice.
  std::vector<js::SPJavaScriptService> runtimes;
  const framework::SPApplication application = framework::Application::getInstance();
  if (application && application->getApplicationContext()) {
    for (const framework::SPService& service :
         application->getApplicationContext()->getServicesThatAreInstanceOf(JAVASCRIPT_SERVICE_CLASS)) {
      if (auto runtime = std::dynamic_pointer_cast<js::JavaScriptService>(service)) vector_add_unique(runtimes, runtime);
    }
  }
  if (jsService) vector_add_unique(runtimes, jsService);
  if (webviewService) vector_add_unique(runtimes, webviewService);
  // Inactive runtimes are reset as well, so no old page lives on behind the new one.
  for (const js::SPJavaScriptService& runtime : runtimes) {
    runtime->reset();
    runtime->hide();
  }
  if (application && application->getInput()) {
    // Both layers are enabled whichever runtime is active, so one disabled before the reload does
    // not stay that way.
    application->getInput()->enableTouchLayer("WebView");
    application->getInput()->enableTouchLayer("MirethJSView");
  }
  if (debugService) {
    debugService->clear();
    debugService->dismissConsole(true, debug::DebugService::Action());
  }
  load(currentStorageType, currentPath);
  // Runs after the load, so a "launch_in_webview" entry here affects later calls and not the load
  // just made.
  applySettings();
}

void MultiplatformMirethJSView::exitCallback() {
  const js::SPJavaScriptService runtime = getActiveRuntime();
  if (runtime) runtime->shouldAppFinish();
}

// Goes to the runtime active at the time of the call. Without one the script is dropped, not
// queued; reset, setWebGLEnabled, pause and resume behave the same way.
void MultiplatformMirethJSView::evaluateJavaScript(const std::string& script) {
  if (const js::SPJavaScriptService runtime = getActiveRuntime()) runtime->evaluateJavaScript(script);
}

void MultiplatformMirethJSView::reset() {
  if (const js::SPJavaScriptService runtime = getActiveRuntime()) runtime->reset();
}

// Reaches the active runtime, while the "webgl_enabled" setting goes to jsService whichever is
// active.
void MultiplatformMirethJSView::setWebGLEnabled(bool enabled) {
  if (const js::SPJavaScriptService runtime = getActiveRuntime()) runtime->setWebGLEnabled(enabled);
}

void MultiplatformMirethJSView::setSettings(const SPDictionary& dictionary) {
  // Keeps the caller's dictionary and not a copy, so later changes to it show up at the next
  // reload. Null applies nothing now or then, and settings already applied are not undone.
  settings = dictionary;
  applySettings();
}

// The key is not kept here: without a jsService at the time of the call it is lost. The same goes
// for the policy in setNavigationPolicy.
void MultiplatformMirethJSView::setDecipher(const std::string& key) {
  if (jsService) setRuntimeAttribute(jsService, "decipher", String::New(key));
}

void MultiplatformMirethJSView::setNavigationPolicy(const js::NavigationPolicy& policy) {
  if (jsService) jsService->setNavigationPolicy(policy);
}

void MultiplatformMirethJSView::pause() {
  if (const js::SPJavaScriptService runtime = getActiveRuntime()) runtime->pause();
}

void MultiplatformMirethJSView::resume() {
  if (const js::SPJavaScriptService runtime = getActiveRuntime()) runtime->resume();
}

void MultiplatformMirethJSView::toggleTimeProfiler() {
  if (!profilingActive) {
    util::Profiler::init(PROFILER_MAX_EVENTS);
    // The box is only a notice. If none can be made, the profiler still starts and the state still
    // changes.
    if (const util::SPMessageBox box = util::MessageBox::New(
            "Time profiler activated",
            "Time profile system activated. Press \"Profile\" again to stop. System will now collect a maximum of "
            "100000 data points.",
            "OK", {})) {
      box->show(util::MessageBox::Callback());
    }
    profilingActive = true;
    return;
  }
  // Switched off before the box and the save, so that neither adds to the data being written.
  util::Profiler::enabled = false;
  if (const util::SPMessageBox box =
          util::MessageBox::New("Time profiler stopped",
                                std::string("Saved time profile with file name: \"") + PROFILE_FILE_NAME + "\"", "OK", {})) {
    box->show(util::MessageBox::Callback());
  }
  util::Profiler::saveProfileData(PROFILE_FILE_NAME);
  profilingActive = false;
}

void MultiplatformMirethJSView::logMemoryInfo() {
  // Asks jsService even while the web view is active; without it the console is not refreshed
  // either.
  if (!jsService) return;
  jsService->evaluateJavaScript("ext.VREK_APP.makeCall(\"logMemoryInfo\");");
  if (debugService) debugService->refresh();
}

std::string MultiplatformMirethJSView::runtimeName(const js::SPJavaScriptService& service) {
  // A null service also gives "brivane", since the test needs a service before it asks for its
  // kind.
  return service && service->isWebViewRuntime() ? "webview" : "brivane";
}

}  // namespace mirethjs
}  // namespace tarvo

// The launcher: the framework service between the embeddable view and the
// JavaScript runtimes.
//
// The framework configuration creates it by class name (a platform
// subclass) and hands it the runtimes through set: "jsService" (the
// accelerated runtime) and "webviewService" (the web-view runtime). It then
// decides which runtime is active and loads pages into it, keeps the table
// of the fifteen integer view settings and applies the dictionary the view
// gives, answers the application's orientation and finish questions, and
// hears both runtimes' page loads, which the platform subclass relays to
// the views that embed it (onLoadFinished and onLoadFailed stay abstract
// here).
//
// Settings (setSettings, and again at every reload) are applied in the
// ascending order of their keys, so "debug_enabled" runs before
// "debug_position". A value is used when it is a Number (a Boolean counts:
// true is 1), as its 32-bit integer; keys without a handler and values of
// other types are skipped. A value outside the table of "debug_position"
// (0 to 3) is ignored with a warning; values outside the level tables of
// "texturereducer_level" (0 to 6), "supersampling_level" (0 to 12) and
// "renderpath_quality" (0 to 4) are clamped to the nearest level with a
// warning. A handler whose runtime refuses the value logs the refusal and
// the other settings still apply.
//
// The debug service ("debugService", optional) is the developer's
// overlay and console: "debug_enabled" 1 shows the overlay with the
// property "fps" at "[...]" until the accelerated runtime measures it,
// "debug_position" (while debugging is on) puts it in its corner, and at
// the application's launch the launcher adds its four debug actions
// ("Exit", "Reload", "Profile", "MemoryLog"; they hold the launcher
// weakly). A reload clears and closes the console. Analytics is not part
// of this program: an "analyticsService" given through set is refused with
// IllegalArgumentException; absent (null) it is simply not there. A null
// value for any of the four dependencies leaves it absent (the framework
// gives null for a dependency the configuration does not have); a value of
// another type is refused with IllegalArgumentException and leaves it
// absent.
//
// Main thread only; the views call in inside the OpenGL ES context.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Dictionary.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/JavaScriptService.h"

namespace tarvo {
namespace mirethjs {

class MultiplatformMirethJSView : public framework::Service,
                                  public framework::ApplicationDecisionMaker,
                                  public framework::ApplicationDecisionMakerSetup,
                                  public js::JavaScriptServiceListener,
                                  public framework::ApplicationAdapter {
 public:
  typedef std::function<void(int32_t)> SettingHandler;

  // The tables of the level settings, indexed by level.
  static const int32_t TEXTURE_REDUCER_THRESHOLDS[7];
  static const float SUPERSAMPLING_FACTORS[13];
  static const float RENDER_QUALITIES[5];
  // The port remote debugging is asked to listen on.
  static const int32_t REMOTE_DEBUG_PORT = 9999;

  MultiplatformMirethJSView();
  ~MultiplatformMirethJSView() override;

  // Service
  std::string getVersion() override;
  // Clears debugEnabled, profilingActive and launchInWebView.
  void init(const framework::SPServiceContext& context) override;
  // Stops hearing the runtimes and releases them (they hold the launcher as
  // a listener; neither would otherwise ever go).
  void end() override;
  // IllegalStateException "JavaScriptService not provided!" without any
  // runtime; with only the web-view runtime, that one is active. Fills the
  // settings table; applies nothing.
  void dependenciesSolved(const framework::SPServiceContext& context) override;

  // Object: dependency injection (see the header comment).
  void set(const std::string& name, const SPObject& value) override;

  // ApplicationDecisionMaker: finishing (5) is the active runtime's
  // shouldAppFinish; the orientation questions (0 to 3) are answered from
  // the preferred orientation mask (IllegalStateException "Error: No
  // supported orientations defined" while it is 0); other questions get no
  // answer (null).
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override;
  void setPreferredOrientation(int32_t orientationMask) override;
  int32_t getPreferredOrientation() override;

  // ApplicationListener: registers the launcher with both runtimes and its
  // actions with the debug service.
  void applicationLaunched(const framework::ApplicationEvent& event) override;

  // Asks the active runtime whether the application may finish.
  virtual void exitCallback();
  // Drops both runtimes' pages, clears and closes the debug console, and
  // loads the last loaded page again into the runtime active now, then
  // applies the stored settings again. Before the first load it does
  // nothing.
  virtual void reload();

  // Operations of the platform views.
  // Stores the location and loads it into the active runtime, hiding the
  // other; with no active runtime it warns and loads nothing. The runtime
  // that loads gets the web-view host set last.
  void load(io::FileSystem::StorageType storageType, const std::string& path);
  // The host (window or embedding view) of the pages loaded from now on:
  // the web views made for them show there (js::JavaScriptService::
  // setWebViewHost). Null: the platform's default place.
  void setWebViewHost(const std::shared_ptr<gui::WebViewHost>& host) { webViewHost = host; }
  void evaluateJavaScript(const std::string& script);
  void reset();
  void setWebGLEnabled(bool enabled);
  void setSettings(const SPDictionary& settings);
  // The accelerated runtime's key of ciphered ".cdf" resources.
  void setDecipher(const std::string& key);
  // Where the accelerated runtime's page may go by itself from now on
  // (js::JavaScriptService::setNavigationPolicy); empty lets it go
  // wherever the runtime's own rules let it. The web-view runtime's pages
  // follow its web view's allowed origins instead.
  void setNavigationPolicy(const js::NavigationPolicy& policy);
  // Stop and start the active runtime's page: its frames, timers, audio and
  // extensions. Called on the runtime, never through page script (a page
  // may replace what it can reach).
  void pause();
  void resume();

  // The "Profile" action: starts collecting up to 100000 profiler data
  // points, or stops and saves them as "timeProfilingData.json"; a message
  // box says which.
  void toggleTimeProfiler();
  // The "MemoryLog" action: has the accelerated runtime log its memory and
  // the debug console show it.
  void logMemoryInfo();

  // The runtime pages load into now (null when it is missing).
  js::SPJavaScriptService getActiveRuntime() const;
  const js::SPJavaScriptService& getJSService() const { return jsService; }
  const js::SPJavaScriptService& getWebViewService() const { return webviewService; }
  const debug::SPDebugService& getDebugService() const { return debugService; }
  bool isDebugEnabled() const { return debugEnabled; }
  // Where the debug overlay shows the properties (0 top left to 3 bottom
  // right), as the settings last placed it.
  int32_t getDebugPosition() const { return debugPosition; }
  bool isLaunchInWebView() const { return launchInWebView; }
  bool isProfilingActive() const { return profilingActive; }
  const SPDictionary& getSettings() const { return settings; }
  // Whether a page was loaded (reload has something to load).
  bool hasLoaded() const { return loaded; }
  io::FileSystem::StorageType getCurrentStorageType() const { return currentStorageType; }
  const std::string& getCurrentPath() const { return currentPath; }
  // The keys of the settings table in the order they are applied.
  std::vector<std::string> getSettingKeys() const;

  // "webview" for a web-view runtime, "brivane" for any other.
  static std::string runtimeName(const js::SPJavaScriptService& service);

 protected:
  // Applies settings to the table (see the header comment).
  void applySettings();

 private:
  void fillSettingsHandlers();
  // Adds the four debug actions to the debug service, or takes them away.
  void addDebugActions();
  void removeDebugActions();
  // Sets a runtime attribute through its Object's keyed assignment.
  static void setRuntimeAttribute(const js::SPJavaScriptService& runtime, const std::string& name,
                                  const SPObject& value);

  js::SPJavaScriptService jsService;
  js::SPJavaScriptService webviewService;
  debug::SPDebugService debugService;
  std::map<std::string, SettingHandler> settingsHandlers;
  bool debugEnabled = false;
  int32_t debugPosition = 0;
  int32_t orientationMask = 0;
  SPDictionary settings;
  bool profilingActive = false;
  bool launchInWebView = false;
  bool loaded = false;
  std::shared_ptr<gui::WebViewHost> webViewHost;
  io::FileSystem::StorageType currentStorageType = io::FileSystem::APP_STORAGE;
  std::string currentPath;
};

typedef std::shared_ptr<MultiplatformMirethJSView> SPMultiplatformMirethJSView;

}  // namespace mirethjs
}  // namespace tarvo

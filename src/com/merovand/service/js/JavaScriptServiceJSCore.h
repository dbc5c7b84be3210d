// The framework service that runs a page in the accelerated runtime.
//
// Created by class name from the framework configuration; init reads its
// context keys and has the document context create the global JavaScript
// context; dependenciesSolved makes it an application listener: the launch
// initialises the scene renderer with the screen size, and every frame tick
// of a loaded page has it draw the frame and run the page's timers. It holds
// no JavaScript values itself: the document context (tarvo::js::WebKitContext)
// owns them.
//
// Context keys: clearColor (a CSS colour, "black"), decipher (""),
// webglEnabled (true), scaleMode (the default layout mode of images and
// canvases: 0 scale to fill, 1 aspect fit, 2 aspect fill; other values and
// no key leave it), openURLSchemes (an array of the URL schemes that the
// application extension's openURL opens; http, https and mailto).
// Attributes (set): bridgeJavaScriptService (the paired web-view runtime,
// which is given this one in turn; anything else, null too, leaves none and
// raises IllegalArgumentException; released by end), decipher, webglEnabled,
// webglScreenCanvasMode (a number: where WebGL canvases draw, see
// core/JSCanvas.h), debugType, scaleMode (a number: 1 scale to fill, 2
// aspect fill, 3 aspect fit, anything else absolute; get reads it back in
// the same numbering, absolute as 0), extension (a JavaScript extension,
// published at the application's launch; the extension service, which
// publishes its own, is taken and ignored; anything else raises
// IllegalArgumentException), debugService (a tarvo::debug::DebugService
// that hears the frame rate; empty clears it, anything else clears it and
// raises IllegalArgumentException); any other name raises
// IllegalArgumentException.
//
// The frame rate: with a debug service, every loaded page's frame is
// measured and, once the application's frame times add up to a second, the
// service gets the property "fps": with debugType 0 the mean time the scene
// took to draw, "%.2fms"; with any other debugType the frames a second of
// the mean time from one tick's end to the next, a whole number ("%d",
// truncated).
//
// Extensions appear to the page as `ext.<name>` from the moment the global
// context is made; events they raise wait until the page has loaded.
//
// Loading (loadFromPath): a folder, an HTML page or a script file of a
// storage. The prelude script runs first, the page's TrueType fonts (in its
// folder and its "fonts" folder) are registered, then the start page of a
// folder (mirethjs.html, index.html or index.htm, or their ".cdf" twins)
// is cleaned to XHTML and read by the document context, or a lone script
// runs, or every script of a folder runs in byte order of the names.
// Remote locations fail until the network requests exist. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"
#include "tarvo/input/TouchListener.h"
#include "tarvo/js/AbstractJavaScriptService.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace js {
class PageRuntime;
class WebKitContext;
struct PageSource;
}
}  // namespace tarvo

namespace com {
namespace merovand {
namespace service {
namespace js {

class JavaScriptServiceJSCore : public tarvo::js::AbstractJavaScriptService,
                                public tarvo::framework::Service,
                                public tarvo::framework::ApplicationListener,
                                public tarvo::input::TouchListener,
                                public tarvo::input::GestureListener {
 public:
  static tarvo::SPClass classObject;

  JavaScriptServiceJSCore();
  ~JavaScriptServiceJSCore() override;

  // JavaScriptService
  void evaluateJavaScript(const std::string& script) override;
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override;
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) override;
  void loadFromPath(const std::string& path) override;
  void loadFromPath(tarvo::io::FileSystem::StorageType storageType, const std::string& path) override;
  void reset() override;
  void show() override {}
  void showInRect(const tarvo::Rect&) override {}
  void hide() override {}
  void addExtension(const tarvo::js::SPJavaScriptExtension& extension) override;
  void setBasePath(tarvo::io::FileSystem::StorageType storageType, const std::string& path) override;
  // Asks the page's onvrekappfinish (its answer, true when it answers
  // nothing or throws); without one, opens the exit question and answers
  // false.
  bool shouldAppFinish() override;
  std::string getURL() override;
  // Also the canvas element's WebGL switch.
  void setWebGLEnabled(bool enabled) override;
  bool isWebGLEnabled() override { return webGLEnabled; }
  void setRemoteDebuggingEnabled(bool, int32_t) override {}
  bool isWebViewRuntime() override { return false; }
  // The document context's pause and resume; nothing before it exists.
  void pause() override;
  void resume() override;

  // AbstractJavaScriptService: this runtime's flavour of the application
  // extension (tarvo::js::ext::ApplicationJSExtensionJSCore), which opens
  // the URL schemes of the context key openURLSchemes.
  tarvo::js::SPJavaScriptExtension createApplicationJSExtension() override;

  // Service
  std::string getVersion() override;
  void init(const tarvo::framework::SPServiceContext& context) override;
  void end() override;
  void dependenciesSolved(const tarvo::framework::SPServiceContext& context) override;
  tarvo::SPClass getClass() const override;

  // Object
  void set(const std::string& name, const tarvo::SPObject& value) override;
  // "scaleMode": the default layout mode in the attribute's numbering;
  // other names as Object.
  tarvo::SPObject get(const std::string& name) override;

  // ApplicationListener
  // Initialises the scene renderer with the application's scaled size,
  // then adds the application extension (once for the service's life) and
  // the extensions given through the attribute "extension", in order, and
  // publishes every extension to the page.
  void applicationLaunched(const tarvo::framework::ApplicationEvent& event) override;
  void applicationFinished(const tarvo::framework::ApplicationEvent& event) override;
  void applicationSuspending(const tarvo::framework::ApplicationEvent& event) override;
  void applicationSuspended(const tarvo::framework::ApplicationEvent&) override {}
  void applicationResuming(const tarvo::framework::ApplicationEvent&) override {}
  void applicationActivated(const tarvo::framework::ApplicationEvent&) override {}
  // Nothing before a page is loaded; then the scene renderer draws the frame
  // and runs the page's timers, every failure logged and swallowed, and the
  // frame is measured for the debug service; at its end what finalizers
  // queued is released.
  void applicationTick(const tarvo::framework::ApplicationEvent& event) override;
  // An orientation (10) or size (11) change resizes the scene renderer to
  // the application's scaled size and, once the page has loaded, the window
  // dispatches "orientationchange" (10) or "resize" (11), followed by
  // "orientationchange" when the size differs from the renderer's; a memory
  // warning (17) logs and asks for a collection.
  void applicationEvent(const tarvo::framework::ApplicationEvent& event) override;

  // The input service's touches and taps, in points, once a page was loaded:
  // the touches each event is about go to the document context, which finds
  // their targets in the node tree. Failures are logged, never thrown.
  void touchesBegan(const tarvo::input::SPTouchEvent& event) override;
  void touchesMoved(const tarvo::input::SPTouchEvent& event) override;
  void touchesEnded(const tarvo::input::SPTouchEvent& event) override;
  void touchesCancelled(const tarvo::input::SPTouchEvent& event) override;
  void onSingleTap(const tarvo::input::GestureEvent& event) override;
  void onDoubleTap(const tarvo::input::GestureEvent& event) override;

  // The page cleaned by HTML Tidy into XHTML (UTF-8 in and out, numeric
  // entities, output forced past errors); the input unchanged when Tidy
  // fails.
  static std::string tidyHTMLToXHTML(const std::string& html);
  // Registers every entry of folder whose lower-cased name ends in "ttf"
  // with the font manager; failures are logged per font.
  void loadCustomFonts(tarvo::io::FileSystem::StorageType storageType, const std::string& folder);
  // Loads, cleans and reads one HTML page; tarvo::Exception on failure.
  void loadParseAndEvaluateHTMLFileScripts(const std::string& page);

  const tarvo::js::SPJavaScriptService& getBridgeJavaScriptService() const { return bridgeService; }
  // The document context between init and end; null otherwise.
  tarvo::js::PageRuntime* getDocumentContext() const;
  bool isInitialized() const { return initialized; }
  bool isPageLoaded() const { return pageLoaded; }
  const tarvo::Color4<float>& getClearColor() const { return clearColor; }
  uint32_t getDebugType() const { return debugType; }
  const tarvo::debug::SPDebugService& getDebugService() const { return debugService; }

 private:
  // The service's page: its document context, or before init the page init
  // will take.
  tarvo::js::WebKitContext& page();
  // What the host sets up around a located page before it runs: the
  // paired runtime's base path and web-view page, the local storage's
  // origin, the page's fonts.
  void preparePage(const tarvo::js::PageSource& source);
  // The exit question of a page without onvrekappfinish: the page pauses
  // and a message box asks; "Yes" finishes the application
  // (Application::forceToFinish), "No" resumes the page.
  void askBeforeFinishing();
  // After a frame was drawn: adds it to the frame-rate sums and, once they
  // make a second, hands the frame rate to debug and starts again.
  void measureFrame(tarvo::debug::DebugService& debug);

  tarvo::js::WebKitContext* documentContext = nullptr;
  bool initialized = false;
  bool pageLoaded = false;
  bool exitQuestionOpen = false;
  bool webGLEnabled = true;
  uint32_t debugType = 0;
  // The service shown the frame rate, and the measurement: frameTimer
  // marks the frames; the sums run until the application's frame times make
  // a second.
  tarvo::debug::SPDebugService debugService;
  tarvo::util::SPTimer frameTimer;
  int64_t accumulatedApplicationNanoseconds = 0;
  int64_t accumulatedMeasuredNanoseconds = 0;
  uint32_t measuredFrames = 0;
  tarvo::Color4<float> clearColor;
  tarvo::js::SPJavaScriptService bridgeService;
  // Extensions added before the document context exists.
  std::vector<tarvo::js::SPJavaScriptExtension> extensions;
  // Extensions of the attribute "extension", added at launch.
  std::vector<tarvo::js::SPJavaScriptExtension> configuredExtensions;
  // The schemes the application extension opens.
  std::vector<std::string> openURLSchemes{"http", "https", "mailto"};
  bool applicationExtensionRegistered = false;
};

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

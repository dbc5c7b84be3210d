// The framework service that runs a page in the platform web view: the
// web view's own engine runs the page, and the native extensions reach it
// as `ext.<name>` (one WebViewExtension each, the application extension
// first: ApplicationJSExtensionWebView, which drives this web view and
// forwards to the paired runtime).
//
// Created by class name from the framework configuration. Context keys:
// acceleratedWebview (a Boolean, false: the platform's newer web view),
// allowedOrigins (an array of origins whose pages get the extensions and
// may be navigated to: "file:" for local pages, "scheme://host[:port]";
// ["file:"] by default), openURLSchemes (the schemes the application
// extension's openURL opens). Attributes (set): debugService (kept; the web
// view shows no overlay of its own; empty clears it, anything else clears
// it and raises IllegalArgumentException),
// bridgeJavaScriptService (the paired runtime; anything that is not a
// JavaScript service, null too, leaves none; released by end), extension
// (kept until the dependencies are solved, then published in order;
// anything else is ignored with a warning; the physics extension,
// VREK_SRV_BOX2D, is not published), acceleratedWebview (a Boolean); any
// other name raises IllegalArgumentException.
//
// Loading (loadFromPath): an address loads as it is; a file of the storage
// loads; a folder loads its start page: index.html or index.htm (exact
// names, the first the folder lists), else the first page (.htm or .html)
// in byte order of the names, else the folder itself. The first load sets
// the base path (the folder of the page, or of the address) that relative
// paths resolve against.
//
// The exit question (shouldAppFinish) always answers false at once: it asks
// the page's window.onvrekappfinish() (true without one) and, when the
// answer is true, goes back in the web view's history when it can, or asks
// the user ("Exit" / "Are you sure you want to exit?" / "No" / "Yes"); Yes
// finishes the application.
//
// end: every extension's bridge is unbound (the extension no longer holds
// it, the page no longer reaches the extension), then the web view ends.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "com/merovand/service/js/WebViewExtension.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/js/AbstractJavaScriptService.h"

namespace com {
namespace merovand {
namespace service {
namespace js {

class JavaScriptServiceWebView : public tarvo::js::AbstractJavaScriptService,
                                 public tarvo::framework::Service,
                                 public tarvo::framework::ApplicationListener,
                                 public tarvo::gui::WebViewListener {
 public:
  static tarvo::SPClass classObject;

  JavaScriptServiceWebView();
  ~JavaScriptServiceWebView() override;

  tarvo::SPClass getClass() const override;
  void set(const std::string& name, const tarvo::SPObject& value) override;

  // AbstractJavaScriptService
  tarvo::js::SPJavaScriptExtension createApplicationJSExtension() override;

  // Service
  std::string getVersion() override;
  // IllegalStateException when the platform has no web view.
  void init(const tarvo::framework::SPServiceContext& context) override;
  // Takes the extensions' bridges back (the extensions may outlive the
  // runtime) and ends the web view.
  void end() override;
  void dependenciesSolved(const tarvo::framework::SPServiceContext& context) override;

  // JavaScriptService
  void evaluateJavaScript(const std::string& script) override;
  std::string evaluateJavaScriptAndGetResult(const std::string& script) override;
  void evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) override;
  void loadFromPath(const std::string& path) override;
  void loadFromPath(tarvo::io::FileSystem::StorageType storageType, const std::string& path) override;
  void reset() override;
  void show() override;
  void showInRect(const tarvo::Rect& rectangle) override;
  void hide() override;
  void addExtension(const tarvo::js::SPJavaScriptExtension& extension) override;
  void setBasePath(tarvo::io::FileSystem::StorageType storageType, const std::string& path) override;
  bool shouldAppFinish() override;
  std::string getURL() override;
  void setWebGLEnabled(bool enabled) override;
  bool isWebGLEnabled() override;
  void setRemoteDebuggingEnabled(bool enabled, int32_t port) override;
  // The page in the web view runs in the web view's own engine, which
  // pauses and resumes it with the view: the runtime has nothing to stop.
  void pause() override {}
  void resume() override {}
  bool isWebViewRuntime() override { return true; }
  // Kept, and handed to the runtime's web view, which moves there.
  void setWebViewHost(const tarvo::gui::SPWebViewHost& host) override;

  // WebViewListener
  void onPageStarted(const tarvo::gui::SPWebView& webView) override;
  void onPageFinished(const tarvo::gui::SPWebView& webView) override;
  void onPageFailed(const tarvo::gui::SPWebView& webView, const tarvo::SPError& error) override;

  // ApplicationListener: the page's pausing is the web view's own.
  void applicationLaunched(const tarvo::framework::ApplicationEvent&) override {}
  void applicationFinished(const tarvo::framework::ApplicationEvent&) override {}
  void applicationSuspending(const tarvo::framework::ApplicationEvent&) override {}
  void applicationSuspended(const tarvo::framework::ApplicationEvent&) override {}
  void applicationResuming(const tarvo::framework::ApplicationEvent&) override {}
  void applicationActivated(const tarvo::framework::ApplicationEvent&) override {}
  void applicationTick(const tarvo::framework::ApplicationEvent&) override {}
  void applicationEvent(const tarvo::framework::ApplicationEvent&) override {}

  const tarvo::gui::SPWebView& getWebView() const { return webView; }
  const tarvo::js::SPJavaScriptService& getBridgeJavaScriptService() const { return bridgeJavaScriptService; }
  const tarvo::debug::SPDebugService& getDebugService() const { return debugService; }
  // A path relative to the base path: an address stays as it is (external
  // storage); against a local base, the base's storage and the joined path;
  // against an address, the address resolved (external storage).
  void resolvePath(tarvo::io::FileSystem::StorageType& storageType, std::string& path) const;
  const std::string& getBasePath() const { return basePath; }
  tarvo::io::FileSystem::StorageType getBaseStorageType() const { return baseStorageType; }
  bool isBaseURL() const { return baseIsURL; }
  const std::vector<SPWebViewExtension>& getWebViewExtensions() const { return webViewExtensions; }

  // The start page of a folder among the names it lists (in listing
  // order); empty when none is a page.
  static std::string chooseStartPage(const std::vector<std::string>& names);

 private:
  // The exit question's answer from the page.
  void onExitAnswer(const std::string& answer);

  bool initialized = false;
  tarvo::gui::SPWebView webView;
  std::vector<tarvo::js::SPJavaScriptExtension> pendingExtensions;
  std::vector<SPWebViewExtension> webViewExtensions;
  tarvo::io::FileSystem::StorageType baseStorageType = tarvo::io::FileSystem::APP_STORAGE;
  std::string basePath;
  bool baseIsURL = false;
  tarvo::js::SPJavaScriptService bridgeJavaScriptService;
  tarvo::debug::SPDebugService debugService;
  std::vector<std::string> openURLSchemes{"http", "https", "mailto"};
  bool exitQuestionOpen = false;
};

}  // namespace js
}  // namespace service
}  // namespace merovand
}  // namespace com

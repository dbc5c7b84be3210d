// The host's "run --webview": starts the Linux application with the web-view
// run configuration (the web-view runtime alone), opens the game window,
// places the web view full-size over its view and has the runtime load the
// page. The page's console goes to standard output. Frames come from the
// window's frame clock, each a tick of the application; the run ends when
// the window is closed (after the page's exit question), when the page
// finishes the application, after --frames frames, or on SIGINT or SIGTERM.
#include "WebViewRun.h"

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "HostWindow.h"
#include "PageTarget.h"
#include "WindowDialogs.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "linux/framework/FrameDriver.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/LinuxWindow.h"
#include "linux/window/WindowLifecycle.h"
#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/gui/AbstractWebView.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/util/Timer.h"

extern const unsigned char webviewRunFrameworkConfiguration[];
extern const unsigned int webviewRunFrameworkConfiguration_size;

namespace {

using tarvo::framework::Application;
using tarvo::framework::LinuxApplication;

// Whether the application may finish (the window's close) is the page's
// to say through the runtime's exit question, which always answers "not
// now" and finishes the application itself when the user says Yes.
class WebViewDecisions : public tarvo::framework::ApplicationDecisionMaker {
 public:
  tarvo::framework::SPApplicationDecisionMakerResponse makeADecision(
      const tarvo::framework::SPApplicationDecisionMakerData& data) override {
    if (data && data->getType() == tarvo::framework::FINISH_APPLICATION && service) {
      return std::make_shared<tarvo::framework::ApplicationDecisionMakerResponse>(
          true, tarvo::Boolean::New(service->shouldAppFinish()));
    }
    return std::make_shared<tarvo::framework::ApplicationDecisionMakerResponse>(false, tarvo::SPObject());
  }
  tarvo::js::SPJavaScriptService service;
};

// Ends the run when the page does not load, or when the application
// finishes (the page's forceToFinish, the exit question's Yes).
class RunEnd : public tarvo::js::JavaScriptServiceListener, public tarvo::framework::ApplicationListener {
 public:
  explicit RunEnd(GMainLoop* loop) : loop(loop) {}
  void onLoadFinished(const tarvo::js::SPJavaScriptService&) override {}
  void onLoadFailed(const tarvo::js::SPJavaScriptService&, const tarvo::SPError& error) override {
    failed = true;
    tarvo::Log::writeLine(stderr, "mirethjs: the page did not load: " + (error ? error->getMessage() : std::string()));
    g_main_loop_quit(loop);
  }
  void applicationFinished(const tarvo::framework::ApplicationEvent&) override { g_main_loop_quit(loop); }
  void applicationLaunched(const tarvo::framework::ApplicationEvent&) override {}
  void applicationSuspending(const tarvo::framework::ApplicationEvent&) override {}
  void applicationSuspended(const tarvo::framework::ApplicationEvent&) override {}
  void applicationResuming(const tarvo::framework::ApplicationEvent&) override {}
  void applicationActivated(const tarvo::framework::ApplicationEvent&) override {}
  void applicationTick(const tarvo::framework::ApplicationEvent&) override {}
  void applicationEvent(const tarvo::framework::ApplicationEvent&) override {}

  GMainLoop* const loop;
  bool failed = false;
};

// The page draws in the web view: the application makes no OpenGL ES
// screen of its own.
bool noOpenGL() { return false; }

// One run: each step below does one job; execute runs them in order.
class WebViewRun {
 public:
  WebViewRun(const RunSettings& run, const PageTarget& page, const HostSignalHooks& signals)
      : run(run), page(page), signals(signals) {}
  WebViewRun(const WebViewRun&) = delete;
  WebViewRun& operator=(const WebViewRun&) = delete;

  int execute();

 private:
  // The game window on the display; false, with the reason on standard
  // error, when there is none.
  bool openWindow();
  // The Linux application with the web-view run configuration for the
  // page's storages, made the process's application.
  void makeApplication();
  // Starts the application and finds its web-view runtime, listened to by
  // the run's end; a remote page's origin gets the extensions. Throws when
  // the configuration has no runtime.
  void startRuntime();
  // Loads the page and runs the main loop on the window's frame clock
  // until the run ends (see above) or a signal comes.
  void playFrames();
  // Terminates the application; its status: 3 when the data could not be
  // saved at its end, else 0.
  int endApplication();
  // What the run made goes, the window last.
  void release();

  const RunSettings& run;
  const PageTarget page;
  const HostSignalHooks signals;
  std::unique_ptr<tarvo::window::LinuxWindow> window;
  std::shared_ptr<LinuxApplication> application;
  std::shared_ptr<WebViewDecisions> decisions = std::make_shared<WebViewDecisions>();
  tarvo::js::SPJavaScriptService service;
  GMainLoop* loop = nullptr;
  std::shared_ptr<RunEnd> end;
};

bool WebViewRun::openWindow() {
  std::string error;
  if (!tarvo::window::LinuxWindow::openDisplay(error)) {
    fprintf(stderr, "mirethjs: the web view needs a display: %s\n", error.c_str());
    return false;
  }
  try {
    window.reset(new tarvo::window::LinuxWindow("MirethJS", run.width, run.height));
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: cannot open a window: %s\n", e.what());
    return false;
  }
  return true;
}

void WebViewRun::makeApplication() {
  Application::frameworkConfigurationData = std::make_shared<tarvo::Data>(
      webviewRunFrameworkConfiguration, webviewRunFrameworkConfiguration_size, true);
  LinuxApplication::Settings settings;
  settings.applicationId = page.appId;
  settings.applicationVersion = VREK_VERSION;
  if (!page.remote) settings.bundlePath = page.bundlePath;
  Application::setHostUseOpenGL(&noOpenGL);
  application = std::make_shared<LinuxApplication>(settings);
  application->setWindowSource([this]() -> GtkWidget* { return window ? window->getWindow() : nullptr; });
  Application::setInstance(application);
  application->setApplicationDecisionMaker(decisions);
  tarvo::gui::LinuxWebView::setConsoleToStandardOutput(true);
}

void WebViewRun::startRuntime() {
  application->init(run.width, run.height);
  showDialogsOver(*window);
  service = std::dynamic_pointer_cast<tarvo::js::JavaScriptService>(
      application->getApplicationContext()->getServiceRegistry()->getServiceThatIsInstanceOf(
          "com::merovand::service::js::JavaScriptServiceWebView"));
  if (!service) throw std::runtime_error("the configuration has no web-view runtime");
  decisions->service = service;
  service->addServiceListener(end);
  application->addApplicationListener(end);
  // A remote page's own origin gets the extensions, beside local pages.
  const auto runtime = std::dynamic_pointer_cast<com::merovand::service::js::JavaScriptServiceWebView>(service);
  if (page.remote && runtime && runtime->getWebView()) runtime->getWebView()->setAllowedOrigins({"file:", page.path});
}

void WebViewRun::playFrames() {
  long frames = 0;
  const long framesWanted = run.framesGiven ? run.framesWanted : -1;
  tarvo::framework::FrameDriver* driverPointer = nullptr;
  tarvo::framework::FrameDriver driver(
      [&] {
        application->getTimer()->update();
        application->notifyApplicationTick(tarvo::SPObject());
        if (framesWanted > 0 && ++frames >= framesWanted) {
          driverPointer->stop();
          g_main_loop_quit(loop);
        }
      },
      tarvo::framework::FrameDriver::Clock(), tarvo::framework::FrameDriver::REFRESH);
  driverPointer = &driver;
  window->setRefreshHandler(
      [&](int64_t frameTime, int64_t refreshInterval) { driver.refresh(frameTime, refreshInterval); });
  tarvo::window::WindowLifecycle lifecycle(*application, driver, loop);
  lifecycle.connect(*window);
  const guint signalWatch = g_unix_fd_add(
      signals.descriptor, G_IO_IN,
      [](gint, GIOCondition, gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  application->didFinishLaunching(tarvo::SPObject());
  service->show();
  service->loadFromPath(tarvo::io::FileSystem::APP_STORAGE, page.pageInBundle);
  if (!driver.start(application->getUpdateInterval())) driver.start(1.0 / 60);
  if (signals.received() == 0) g_main_loop_run(loop);
  driver.stop();
  window->setRefreshHandler(nullptr);
  GSource* watch = g_main_context_find_source_by_id(nullptr, signalWatch);
  if (watch != nullptr && !g_source_is_destroyed(watch)) g_source_remove(signalWatch);
  service->removeServiceListener(end);
}

int WebViewRun::endApplication() {
  try {
    if (application->isInitialized()) application->terminate();
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application's data could not be saved at its end: %s\n", e.what());
    return 3;
  }
  return 0;
}

void WebViewRun::release() {
  tarvo::gui::LinuxWebView::setHostOverlay(nullptr);
  decisions->service.reset();
  service.reset();
  Application::setInstance(tarvo::framework::SPApplication());
  Application::frameworkConfigurationData.reset();
  application.reset();
  window.reset();
  g_main_loop_unref(loop);
  loop = nullptr;
}

int WebViewRun::execute() {
  if (!openWindow()) return 1;
  makeApplication();
  loop = g_main_loop_new(nullptr, FALSE);
  end = std::make_shared<RunEnd>(loop);
  int status = 0;
  try {
    startRuntime();
    playFrames();
    status = endApplication();
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application did not run: %s\n", e.what());
    status = 1;
  }
  if (end->failed) status = 1;
  release();
  return signals.received() != 0 ? signals.exitStatus() : status;
}

}  // namespace

int runWebViewCommand(const RunSettings& run, const PageTarget& page, const HostSignalHooks& signals) {
  return WebViewRun(run, page, signals).execute();
}

// The host's "run" command: starts the Linux application with the run
// configuration (the JavaScript service alone), has the service load a page
// (a folder, an HTML file or a script file) on the first frame, and drives the given number of frames
// headless on the GLib main loop, one tick per update interval. What the
// script writes with the console and its uncaught exceptions (with file and
// line) reach standard output through the service and the console.
#include "RunCommand.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "linux/framework/LinuxApplication.h"
#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/util/Timer.h"

extern const unsigned char runFrameworkConfiguration[];
extern const unsigned int runFrameworkConfiguration_size;

namespace {

using tarvo::framework::Application;
using tarvo::framework::LinuxApplication;

// The command-line host answers no question of the application: rotation,
// URLs and finishing are left to their defaults.
class HostDecisions : public tarvo::framework::ApplicationDecisionMaker {
 public:
  tarvo::framework::SPApplicationDecisionMakerResponse makeADecision(
      const tarvo::framework::SPApplicationDecisionMakerData&) override {
    return std::make_shared<tarvo::framework::ApplicationDecisionMakerResponse>(false, tarvo::SPObject());
  }
};

// Remembers whether the load failed.
class LoadResult : public tarvo::js::JavaScriptServiceListener {
 public:
  void onLoadFinished(const tarvo::js::SPJavaScriptService&) override {}
  void onLoadFailed(const tarvo::js::SPJavaScriptService&, const tarvo::SPError& error) override {
    failed = true;
    fprintf(stderr, "mirethjs: the page did not load: %s\n", error ? error->getMessage().c_str() : "");
  }
  bool failed = false;
};

struct FrameDriver {
  std::shared_ptr<LinuxApplication> application;
  tarvo::js::SPJavaScriptService service;
  std::string scriptName;
  long frames = 0;
  long framesWanted = 0;
  GMainLoop* loop = nullptr;
};

gboolean onFrame(gpointer data) {
  FrameDriver* driver = static_cast<FrameDriver*>(data);
  if (driver->frames == 0) driver->service->loadFromPath(tarvo::io::FileSystem::APP_STORAGE, driver->scriptName);
  driver->application->getTimer()->update();
  driver->application->notifyApplicationTick(tarvo::SPObject());
  if (++driver->frames >= driver->framesWanted) {
    g_main_loop_quit(driver->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void printRunUsage() {
  fprintf(stderr,
          "usage: mirethjs run <folder|page.html|script.js> [--frames N] [--verbose]\n"
          "  Loads the page (a folder's start page or scripts, an HTML file or a script\n"
          "  file) in the JavaScript runtime and runs it for N frames (60 by default),\n"
          "  headless, printing its console output and uncaught exceptions.\n");
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* current = get_current_dir_name();
  std::string result = current != nullptr ? std::string(current) + "/" + path : path;
  free(current);
  return result;
}

}  // namespace

int runScriptCommand(int argc, char** argv) {
  std::string script;
  long framesWanted = 60;
  bool verbose = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      framesWanted = strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || framesWanted < 1) {
        fprintf(stderr, "mirethjs: --frames needs a whole number above 0\n");
        return 2;
      }
    } else if (strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (script.empty() && argv[i][0] != '-') {
      script = argv[i];
    } else {
      fprintf(stderr, "mirethjs: unknown argument '%s'\n", argv[i]);
      printRunUsage();
      return 2;
    }
  }
  if (script.empty()) {
    printRunUsage();
    return 2;
  }
  std::string path = absolute(script);
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0 || access(path.c_str(), R_OK) != 0) {
    fprintf(stderr, "mirethjs: cannot find or read '%s'\n", script.c_str());
    return 1;
  }
  // The page's folder is the bundle storage; a folder loads as a whole
  // (the empty path names the storage's root).
  const bool folder = S_ISDIR(entry.st_mode);
  while (folder && path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = folder ? path.size() : path.find_last_of('/');
  if (!verbose) tarvo::Log::setMinimumLevel(VREK_LOG_LEVEL_WARNING);

  Application::frameworkConfigurationData =
      std::make_shared<tarvo::Data>(runFrameworkConfiguration, runFrameworkConfiguration_size, true);
  LinuxApplication::Settings settings;
  settings.applicationId = "mirethjs";
  settings.applicationVersion = VREK_VERSION;
  settings.bundlePath = path.substr(0, slash);
  auto application = std::make_shared<LinuxApplication>(settings);
  Application::setInstance(application);
  application->setApplicationDecisionMaker(std::make_shared<HostDecisions>());

  int status = 0;
  auto result = std::make_shared<LoadResult>();
  try {
    application->init(800, 600);
    if (verbose) tarvo::Log::setMinimumLevel(VREK_LOG_LEVEL_DEBUG);
    FrameDriver driver;
    driver.application = application;
    driver.service = std::dynamic_pointer_cast<tarvo::js::JavaScriptService>(
        application->getApplicationContext()->getServiceRegistry()->getServiceThatIsInstanceOf(
            "com::merovand::service::js::JavaScriptServiceJSCore"));
    driver.scriptName = folder ? std::string() : path.substr(slash + 1);
    driver.framesWanted = framesWanted;
    driver.service->addServiceListener(result);
    driver.loop = g_main_loop_new(nullptr, FALSE);
    application->watchTerminationSignals(driver.loop);
    application->didFinishLaunching(tarvo::SPObject());
    const guint interval = static_cast<guint>(application->getUpdateInterval() * 1000.0f + 0.5f);
    g_timeout_add(interval > 0 ? interval : 1, onFrame, &driver);
    g_main_loop_run(driver.loop);
    application->unwatchTerminationSignals();
    g_main_loop_unref(driver.loop);
    if (application->isInitialized()) application->terminate();
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application did not run: %s\n", e.what());
    status = 1;
  }
  if (result->failed) status = 1;
  Application::setInstance(tarvo::framework::SPApplication());
  Application::frameworkConfigurationData.reset();
  return status;
}

#include "PageRun.h"

#include <glib-unix.h>
#include <unistd.h>

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "CommandLine.h"
#include "HostSignals.h"
#include "HostWindow.h"
#include "PageTarget.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/StorageURLMapping.h"
#include "linux/framework/FrameDriver.h"
#include "linux/input/LinuxInput.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/window/WindowInput.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/js/page/LocalStorageManager.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/util/Timer.h"

extern const unsigned char runFrameworkConfiguration[];
extern const unsigned int runFrameworkConfiguration_size;

using tarvo::framework::LinuxApplication;
using tarvo::mirethjs::MirethJSView;

namespace {

// The exit status of a run whose page ran but whose data (the page's local
// storage, the preferences) could not be saved at its end.
const int DATA_NOT_SAVED_STATUS = 3;
// A script of the page ran longer than the time limit.
const int SCRIPT_TIME_LIMIT_STATUS = 4;

// One frame of the fixed clock (a 60 Hz display), and the wall-clock time
// its first frame starts at (2026-01-01 00:00:00 UTC).
const int64_t FIXED_FRAME_NANOSECONDS = 16666667;
const double FIXED_CLOCK_ORIGIN_MS = 1767225600000.0;

// The view settings the run's options stand for.
tarvo::SPDictionary viewSettingsFor(const RunSettings& run) {
  auto settings = std::make_shared<tarvo::Dictionary>();
  // A run offers WebGL to the page.
  settings->setValue("webgl_enabled", tarvo::Int32::New(1));
  if (run.debug) {
    // The debug overlay in the top left corner, the frame rate in frames a
    // second.
    settings->setValue("debug_enabled", tarvo::Int32::New(1));
    settings->setValue("debug_position", tarvo::Int32::New(tarvo::debug::DebugService::TOP_LEFT));
    settings->setValue("fps_type", tarvo::Int32::New(1));
  }
  return settings;
}

// Reads the screen back as it stands after the last frame and writes it as a
// PNG file (rows top down); false, with the reason, when that fails.
bool writeScreenshot(const std::shared_ptr<tarvo::util::LinuxGLContext>& context, const std::string& file) {
  if (!context) {
    fprintf(stderr, "mirethjs: no screen to take a screenshot of\n");
    return false;
  }
  bool written = false;
  try {
    std::vector<uint8_t> rgba = context->readPixels();
    const int32_t width = context->getBackingWidth();
    const int32_t height = context->getBackingHeight();
    if (rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4 && !rgba.empty()) {
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[rgba.size()]);
      memcpy(pixels.get(), rgba.data(), rgba.size());
      tarvo::Image image;
      image.setRawData(std::move(pixels), width, height, true, true);
      written = image.saveToFile(file, true, false, nullptr, nullptr);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: cannot read the screen: %s\n", tarvo::Exception::reasonOf(e.what()).c_str());
    return false;
  }
  if (!written) fprintf(stderr, "mirethjs: cannot write the screenshot to '%s'\n", file.c_str());
  return written;
}

// An uncaught error as the host reports it: the message, then the stack a
// line each (or the place, without a stack).
std::string uncaughtReport(const tarvo::js::PageHost::UncaughtError& error) {
  const bool rejection = error.kind == tarvo::js::PageHost::UncaughtError::REJECTION;
  std::string report =
      std::string("mirethjs: ") + (rejection ? "unhandled promise rejection: " : "uncaught exception: ") + error.message;
  if (error.stack.empty()) return report + error.location;
  size_t start = 0;
  while (start < error.stack.size()) {
    size_t end = error.stack.find('\n', start);
    if (end == std::string::npos) end = error.stack.size();
    if (end > start) report += "\n    " + error.stack.substr(start, end - start);
    start = end + 1;
  }
  return report;
}

}  // namespace

bool PageRun::readInputScript(const std::string& file, std::multimap<long, InputEvent>& events, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read '" + file + "'";
    return false;
  }
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string parseErrors;
  if (!Json::parseFromStream(builder, in, &root, &parseErrors)) {
    error = "'" + file + "' is not JSON: " + parseErrors;
    return false;
  }
  if (!root.isArray()) {
    error = "'" + file + "' is not an array of events";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& entry = root[i];
    const std::string at = "event " + std::to_string(i) + " of '" + file + "'";
    if (!entry.isObject() || !entry["frame"].isInt64() || entry["frame"].asInt64() < 0) {
      error = at + " needs a \"frame\" from 0 on";
      return false;
    }
    if (!entry["x"].isNumeric() || !entry["y"].isNumeric() || !std::isfinite(entry["x"].asDouble()) ||
        !std::isfinite(entry["y"].asDouble())) {
      error = at + " needs numbers \"x\" and \"y\"";
      return false;
    }
    InputEvent event;
    const std::string type = entry["type"].isString() ? entry["type"].asString() : std::string();
    if (type == "down") {
      event.kind = InputEvent::DOWN;
    } else if (type == "move") {
      event.kind = InputEvent::MOVE;
    } else if (type == "up") {
      event.kind = InputEvent::UP;
    } else {
      error = at + " has a \"type\" other than \"down\", \"move\" or \"up\"";
      return false;
    }
    event.x = entry["x"].asDouble();
    event.y = entry["y"].asDouble();
    events.emplace(static_cast<long>(entry["frame"].asInt64()), event);
  }
  return true;
}


// What the host hears from its view: whether the page started loading
// (frames count from then on), whether it failed, and the game's exit (a
// page that asked to finish), which ends the run.
class PageRun::ViewDelegate : public tarvo::mirethjs::MirethJSViewDelegate {
 public:
  void mirethJSViewDidStartLoad(MirethJSView&) override { started = true; }
  // The runtime has logged the reason as an error, which reaches standard
  // error: printing it again would say it twice.
  void mirethJSViewDidFailLoad(MirethJSView&, const GError*, const std::string&) override { failed = true; }
  void mirethJSViewDidExit(MirethJSView&) override {
    if (loop != nullptr) g_main_loop_quit(loop);
  }
  bool started = false;
  bool failed = false;
  GMainLoop* loop = nullptr;
};

// The host's part of every frame the view runs, once the page started
// loading: the fixed clock and the scripted input before the frame, the
// window's title and the count of frames after it (the loop quits once the
// wanted frames ran).
struct PageRun::Driver : public tarvo::mirethjs::MirethJSViewFrameObserver {
  ViewDelegate* view = nullptr;
  long frames = 0;
  long framesWanted = 0;
  GMainLoop* loop = nullptr;
  // The fixed clock's reading in nanoseconds; null on the monotonic clock.
  std::shared_ptr<int64_t> fixedClock;
  // The scripted input by frame, fed to pointer.
  std::multimap<long, InputEvent> input;
  tarvo::window::WindowInput* pointer = nullptr;
  // The window, titled with the page's <title> once the page has one.
  HostWindow* window = nullptr;
  bool titled = false;
  bool done = false;

  void frameWillRun() override;
  void frameDidRun() override;
  // The scripted events of the frame, as the window's mouse gives them.
  void playInput();
};

void PageRun::Driver::playInput() {
  if (pointer == nullptr) return;
  const auto range = input.equal_range(frames);
  // The event time in milliseconds, as the window's events carry it: the
  // frame's time at 60 frames a second, so taps are told apart the same way
  // in every run.
  const uint32_t time = static_cast<uint32_t>(frames * 1000 / 60);
  for (auto it = range.first; it != range.second; ++it) {
    const InputEvent& event = it->second;
    switch (event.kind) {
      case InputEvent::DOWN:
        pointer->buttonPressed(1, event.x, event.y, 1, time);
        break;
      case InputEvent::MOVE:
        pointer->pointerMoved(event.x, event.y);
        break;
      case InputEvent::UP:
        pointer->buttonReleased(1, event.x, event.y, time);
        break;
    }
  }
}

// Frame 0 is the first after the load, whose tick runs the page's first
// animation frames.
void PageRun::Driver::frameWillRun() {
  if (!view->started || done) return;
  if (fixedClock) *fixedClock = frames * FIXED_FRAME_NANOSECONDS;
  playInput();
}

void PageRun::Driver::frameDidRun() {
  if (!view->started || done) return;
  if (window != nullptr && !titled) {
    tarvo::js::PageHost* page = tarvo::js::PageHost::getExistingInstance();
    const std::string title = page != nullptr ? page->getTitle() : std::string();
    if (!title.empty()) {
      window->setTitle(title);
      titled = true;
    }
  }
  if (++frames >= framesWanted && framesWanted > 0) {
    done = true;
    if (tarvo::framework::FrameDriver* frameDriver = MirethJSView::getFrameDriver()) frameDriver->stop();
    g_main_loop_quit(loop);
  }
}

PageRun::PageRun(const RunSettings& settings)
    : run(settings), framesWanted(settings.framesWanted), delegate(new ViewDelegate()), driver(new Driver()) {}

PageRun::~PageRun() {
  MirethJSView::setFrameObserver(nullptr);
  releaseFrameHelpers();
}

int PageRun::execute() {
  int status = 0;
  if (!preparePage(status)) return status;
  try {
    if (!openView(status)) return status;
    configureLauncher();
    attachToPage();
    playFrames();
    // The page ran: what fails now is the end's saves (preferences, local
    // storage), reported as such.
    endApplication(status);
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application did not run: %s\n", e.what());
    status = 1;
    MirethJSView::setFrameObserver(nullptr);
    releaseFrameHelpers();
    try {
      MirethJSView::endApplication();
    } catch (const std::exception& failure) {
      fprintf(stderr, "mirethjs: the application did not end cleanly: %s\n", failure.what());
    }
  }
  return finish(status);
}

bool PageRun::preparePage(int& status) {
  if (!run.inputFile.empty()) {
    std::string error;
    if (!readInputScript(run.inputFile, inputEvents, error)) {
      fprintf(stderr, "mirethjs: %s\n", error.c_str());
      status = 2;
      return false;
    }
  }
  PageTarget page;
  if (!findPageTarget(run.script, run.appId, page)) {
    status = 1;
    return false;
  }
  remotePage = page.remote;
  path = page.path;
  applicationSettings.applicationId = page.appId;
  applicationSettings.applicationVersion = VREK_VERSION;
  // The page's folder is the bundle storage; a remote page has none.
  if (!remotePage) applicationSettings.bundlePath = page.bundlePath;
  // The screen and the page's 2D canvases are antialiased alike.
  applicationSettings.samples = run.samples;
  tarvo::graphics::GraphicsContext::setDefaultMultiSampling(run.samples);
  return true;
}

bool PageRun::openView(int& status) {
  // The page's view: a widget in the game's window, or headless. The window
  // and the view outlive the application: the GL context's surface is on
  // the view.
  MirethJSView::Options viewOptions;
  viewOptions.configuration =
      std::make_shared<tarvo::Data>(runFrameworkConfiguration, runFrameworkConfiguration_size, true);
  viewOptions.application = applicationSettings;
  viewOptions.headless = !run.windowed;
  if (!run.windowed) {
    // Headless, nothing is shown on a display: the page's web dialogs
    // fail as without one.
    tarvo::gui::WebView::setDisplayAllowed(false);
    view.reset(new MirethJSView(run.width, run.height, viewOptions));
    view->setDelegate(delegate.get());
    return true;
  }
  // The window module (GTK, WebKit) loads now; WebKit (the page's web
  // dialogs) starts before the page's runtime, so that both do their
  // main-thread work on the program's main loop.
  window = newHostWindow();
  std::string error;
  if (!window || !window->openDisplay(error)) {
    if (window) fprintf(stderr, "mirethjs: cannot open a window: %s\n", error.c_str());
    window.reset();
    status = 1;
    return false;
  }
  // Until closed, unless a number of frames is asked for.
  if (!run.framesGiven) framesWanted = -1;
  view.reset(new MirethJSView(run.width, run.height, viewOptions));
  view->setDelegate(delegate.get());
  try {
    // Shown, the view starts the application.
    window->open("MirethJS", run.width, run.height, *view);
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: cannot open a window: %s\n", e.what());
    view.reset();
    window.reset();
    status = 1;
    return false;
  }
  return true;
}

void PageRun::configureLauncher() {
  tarvo::mirethjs::LinuxMirethJSView* launcher = MirethJSView::getLauncher();
  if (!MirethJSView::getApplication() || launcher == nullptr) {
    VREK_THROW(tarvo::IllegalStateException, "The runtime did not start");
  }
  // A desktop window may turn to any orientation.
  launcher->setPreferredOrientation(tarvo::framework::ORIENTATION_PORTRAIT |
                                    tarvo::framework::ORIENTATION_PORTRAIT_UPSIDE_DOWN |
                                    tarvo::framework::ORIENTATION_LANDSCAPE_LEFT |
                                    tarvo::framework::ORIENTATION_LANDSCAPE_RIGHT);
  view->setSettings(viewSettingsFor(run));
  if (run.debug && !launcher->getDebugService()) {
    fprintf(stderr, "mirethjs: warning: no debug service in this program; --debug shows nothing\n");
  }
  if (window) window->showDialogs();
}

void PageRun::attachToPage() {
  // Set before the page loads: the global context the service made when
  // it started takes them at once, its clocks starting on the fixed one.
  tarvo::js::PageHost* page = tarvo::js::PageHost::getInstance();
  if (run.fixedClock) {
    std::shared_ptr<int64_t> reading = std::make_shared<int64_t>(0);
    driver->fixedClock = reading;
    page->setClock([reading] { return *reading; });
    page->setWallClock([reading] { return FIXED_CLOCK_ORIGIN_MS + std::floor(static_cast<double>(*reading) / 1e6); });
  }
  page->setUncaughtExceptionHandler(
      [this](const tarvo::js::PageHost::UncaughtError& error) { reportUncaught(error); });
  // A page stuck in a script still ends on SIGINT or SIGTERM.
  page->setInterruptCheck([] { return hostsignals::received() != 0; });
  if (run.memoryLimitMegabytes >= 0) {
    page->getSettings().memoryLimit = static_cast<uint64_t>(run.memoryLimitMegabytes) * 1024u * 1024u;
  }
  // A script that runs past the time limit ends the run.
  page->setScriptTimeLimit(run.scriptTimeLimit, [this](const tarvo::js::ScriptTimeLimit::Overrun& overrun) {
    if (timedOut) return;
    timedOut = true;
    fprintf(stderr, "mirethjs: %s\n", overrun.message.c_str());
    fflush(stderr);
    if (loop != nullptr) g_main_loop_quit(loop);
  });
}

void PageRun::reportUncaught(const tarvo::js::PageHost::UncaughtError& error) {
  // The script a signal or the time limit ended was reported as such.
  if (hostsignals::received() != 0 || timedOut) return;
  ++(error.kind == tarvo::js::PageHost::UncaughtError::REJECTION ? unhandled : uncaught);
  // The page's text reaches a terminal escaped.
  tarvo::Log::writeLine(stderr, uncaughtReport(error));
}

void PageRun::playFrames() {
  const std::shared_ptr<LinuxApplication> application = MirethJSView::getApplication();
  driver->view = delegate.get();
  driver->framesWanted = framesWanted;
  driver->input = std::move(inputEvents);
  driver->window = window.get();
  loop = g_main_loop_new(nullptr, FALSE);
  driver->loop = loop;
  delegate->loop = loop;
  // SIGINT and SIGTERM quit the loop (at once when one came earlier).
  signalWatch = g_unix_fd_add(
      hostsignals::descriptor(), G_IO_IN,
      [](gint, GIOCondition, gpointer quit) {
        g_main_loop_quit(static_cast<GMainLoop*>(quit));
        return G_SOURCE_REMOVE;
      },
      loop);
  glContext = std::dynamic_pointer_cast<tarvo::util::LinuxGLContext>(application->getGLContext());
  // The scripted input goes through the same path as the window's mouse.
  auto input = std::dynamic_pointer_cast<tarvo::input::LinuxInput>(application->getInput());
  if (!driver->input.empty() && input) {
    scriptedInput.reset(new tarvo::window::WindowInput(*input));
    driver->pointer = scriptedInput.get();
  }
  // Windowed, the page's soft keyboard is an entry over the game's view,
  // and the window's screen and life cycle follow the application.
  if (window) window->connect(*application, input.get(), MirethJSView::getFrameDriver(), loop);
  MirethJSView::setFrameObserver(driver.get());
  // A local page's folder is the bundle storage; a folder loads as a
  // whole. A remote page has no bundle storage: every resource it names
  // is fetched.
  view->loadUrl(remotePage ? path : tarvo::mirethjs::fileURLForPath(path));
  if (hostsignals::received() == 0 && !timedOut) g_main_loop_run(loop);
  MirethJSView::setFrameObserver(nullptr);
  if (tarvo::framework::FrameDriver* frames = MirethJSView::getFrameDriver()) frames->stop();
  if (hostsignals::received() == 0 && !run.screenshot.empty() && application->isInitialized() &&
      !writeScreenshot(glContext, commandline::absolutePath(run.screenshot))) {
    screenshotFailed = true;
  }
  releaseFrameHelpers();
}

void PageRun::releaseFrameHelpers() {
  if (signalWatch != 0) {
    GSource* watch = g_main_context_find_source_by_id(nullptr, signalWatch);
    if (watch != nullptr && !g_source_is_destroyed(watch)) g_source_remove(signalWatch);
    signalWatch = 0;
  }
  if (window) window->disconnect();
  driver->pointer = nullptr;
  scriptedInput.reset();
  delegate->loop = nullptr;
  driver->loop = nullptr;
  if (loop != nullptr) g_main_loop_unref(loop);
  loop = nullptr;
  glContext.reset();
}

void PageRun::endApplication(int& status) {
  if (screenshotFailed) status = 1;
  try {
    MirethJSView::endApplication();
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application's data could not be saved at its end: %s\n", e.what());
    if (status == 0) status = DATA_NOT_SAVED_STATUS;
  }
}

int PageRun::finish(int status) {
  MirethJSView::setFrameObserver(nullptr);
  if (delegate->failed) status = 1;
  // The page ran; what it stored could not be kept (a full disk, a data
  // folder that cannot be written to): said on its own, with its own status.
  const tarvo::js::LocalStorageManager* store = tarvo::js::LocalStorageManager::getInstance();
  if (store->hasUnsavedChanges()) {
    fprintf(stderr, "mirethjs: the page's local storage could not be saved: %s\n", store->getSaveError().c_str());
    if (status == 0) status = DATA_NOT_SAVED_STATUS;
  }
  if (uncaught > 0) {
    fprintf(stderr, "mirethjs: the page threw %ld uncaught exception%s\n", uncaught, uncaught == 1 ? "" : "s");
    status = 1;
  }
  if (unhandled > 0) {
    fprintf(stderr, "mirethjs: the page left %ld promise rejection%s unhandled\n", unhandled,
            unhandled == 1 ? "" : "s");
    status = 1;
  }
  if (tarvo::js::PageHost* page = tarvo::js::PageHost::getExistingInstance()) {
    page->setUncaughtExceptionHandler(tarvo::js::PageHost::UncaughtExceptionHandler());
    page->setInterruptCheck(tarvo::js::PageHost::InterruptCheck());
    page->setScriptTimeLimit(0, tarvo::js::ScriptTimeLimit::Handler());
    page->setClock(tarvo::util::Timer::Clock());
    page->setWallClock(tarvo::js::PageHost::WallClock());
  }
  if (window) window->close();
  view.reset();
  window.reset();
  // Interrupted, the status says by what.
  if (hostsignals::received() != 0) return hostsignals::exitStatus();
  return timedOut ? SCRIPT_TIME_LIMIT_STATUS : status;
}

// The host's "run" command: starts the Linux application with the run
// configuration (the JavaScript service alone), has the service load a page
// (a folder, an HTML file, a script file, or an http or https address) on the first frame, and drives the given number of frames
// headless on the GLib main loop, one tick per frame interval of the update
// interval. What the script writes with the console and its uncaught exceptions (with file and
// line) reach standard output through the service and the console; an
// uncaught exception is also written to standard error and fails the run.
//
// For playing a page the same way twice (the game pages compared with a
// browser), --fixed-clock makes every frame last exactly FIXED_FRAME_NANOSECONDS
// on the page's clock (animation-frame stamps, performance.now, Date.now from
// FIXED_CLOCK_ORIGIN_MS), whatever the frames take, and --input plays a script
// of pointer presses, moves and releases at given frames through the same
// path as a window's mouse.
#include "RunCommand.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostSignals.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/MirethJSView.h"
#include "linux/embed/StorageURLMapping.h"
#include "WebViewRun.h"
#include "linux/framework/FrameDriver.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/GtkMessageBox.h"
#include "linux/window/GtkProgressDialog.h"
#include "linux/window/GtkTextDialog.h"
#include "linux/window/LinuxWindow.h"
#include "linux/input/LinuxInput.h"
#include "linux/window/WindowInput.h"
#include "linux/window/WindowKeyboard.h"
#include "linux/window/WindowLifecycle.h"
#include "linux/window/WindowScreen.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/LocalStorageManager.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/util/Timer.h"

extern const unsigned char runFrameworkConfiguration[];
extern const unsigned int runFrameworkConfiguration_size;

namespace {

// The exit status of a run whose page ran but whose data (the page's local
// storage, the preferences) could not be saved at its end.
const int DATA_NOT_SAVED_STATUS = 3;

using tarvo::framework::Application;
using tarvo::framework::LinuxApplication;
using tarvo::mirethjs::MirethJSView;

// What the host hears from its view: whether the page started loading
// (frames count from then on), whether it failed, and the game's exit (a
// page that asked to finish), which ends the run.
class HostViewDelegate : public tarvo::mirethjs::MirethJSViewDelegate {
 public:
  void mirethJSViewDidStartLoad(tarvo::mirethjs::MirethJSView&) override { started = true; }
  void mirethJSViewDidFailLoad(tarvo::mirethjs::MirethJSView&, const GError* error, const std::string&) override {
    failed = true;
    fprintf(stderr, "mirethjs: the page did not load: %s\n", error != nullptr ? error->message : "");
  }
  void mirethJSViewDidExit(tarvo::mirethjs::MirethJSView&) override {
    if (loop != nullptr) g_main_loop_quit(loop);
  }
  bool started = false;
  bool failed = false;
  GMainLoop* loop = nullptr;
};

// One frame of the fixed clock (a 60 Hz display), and the wall-clock time
// its first frame starts at (2026-01-01 00:00:00 UTC).
const int64_t FIXED_FRAME_NANOSECONDS = 16666667;
const double FIXED_CLOCK_ORIGIN_MS = 1767225600000.0;

// One scripted pointer event, played before the page's callbacks of its
// frame.
struct InputEvent {
  enum Kind { DOWN, MOVE, UP };
  Kind kind = DOWN;
  double x = 0;
  double y = 0;
};

// Reads an input script: a JSON array of {"frame": K, "type": "down" |
// "move" | "up", "x": X, "y": Y}, frames from 0, positions in page pixels.
// Events of one frame keep their order. False, with the reason, when the
// file cannot be read or an entry is not of that form.
bool readInputScript(const std::string& file, std::multimap<long, InputEvent>& events, std::string& error) {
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

// The host's part of every frame the view runs, once the page started
// loading: the fixed clock and the scripted input before the frame, the
// window's title and the count of frames after it (the loop quits once the
// wanted frames ran).
struct RunState : public tarvo::mirethjs::MirethJSViewFrameObserver {
  HostViewDelegate* view = nullptr;
  long frames = 0;
  long framesWanted = 0;
  GMainLoop* loop = nullptr;
  // The fixed clock's reading in nanoseconds; null on the monotonic clock.
  std::shared_ptr<int64_t> fixedClock;
  // The scripted input by frame, fed to pointer.
  std::multimap<long, InputEvent> input;
  tarvo::window::WindowInput* pointer = nullptr;
  // The window, titled with the page's <title> once the page has one.
  tarvo::window::LinuxWindow* window = nullptr;
  bool titled = false;
  bool done = false;

  void frameWillRun() override;
  void frameDidRun() override;
};

// The scripted events of the frame, as the window's mouse gives them.
void playInput(RunState* driver) {
  if (driver->pointer == nullptr) return;
  const auto range = driver->input.equal_range(driver->frames);
  // The event time in milliseconds, as the window's events carry it: the
  // frame's time at 60 frames a second, so taps are told apart the same way
  // in every run.
  const uint32_t time = static_cast<uint32_t>(driver->frames * 1000 / 60);
  for (auto it = range.first; it != range.second; ++it) {
    const InputEvent& event = it->second;
    switch (event.kind) {
      case InputEvent::DOWN:
        driver->pointer->buttonPressed(1, event.x, event.y, 1, time);
        break;
      case InputEvent::MOVE:
        driver->pointer->pointerMoved(event.x, event.y);
        break;
      case InputEvent::UP:
        driver->pointer->buttonReleased(1, event.x, event.y, time);
        break;
    }
  }
}

// Frame 0 is the first after the load, whose tick runs the page's first
// animation frames.
void RunState::frameWillRun() {
  if (!view->started || done) return;
  if (fixedClock) *fixedClock = frames * FIXED_FRAME_NANOSECONDS;
  playInput(this);
}

void RunState::frameDidRun() {
  if (!view->started || done) return;
  if (window != nullptr && !titled) {
    tarvo::js::WebKitContext* page = tarvo::js::WebKitContext::getExistingInstance();
    const std::string title = page != nullptr ? page->getTitle() : std::string();
    if (!title.empty()) {
      window->setTitle(title);
      titled = true;
    }
  }
  if (++frames >= framesWanted && framesWanted > 0) {
    done = true;
    if (tarvo::framework::FrameDriver* driver = tarvo::mirethjs::MirethJSView::getFrameDriver()) driver->stop();
    g_main_loop_quit(loop);
  }
}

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
    fprintf(stderr, "mirethjs: cannot read the screen: %s\n", e.what());
    return false;
  }
  if (!written) fprintf(stderr, "mirethjs: cannot write the screenshot to '%s'\n", file.c_str());
  return written;
}

// Reads "WIDTHxHEIGHT" of two whole numbers from 1 to 16384.
bool parseSize(const char* text, int32_t& width, int32_t& height) {
  char* end = nullptr;
  const long w = strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  const long h = strtol(second, &end, 10);
  if (end == second || *end != '\0' || !isdigit(static_cast<unsigned char>(*text)) ||
      !isdigit(static_cast<unsigned char>(*second))) {
    return false;
  }
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

// Before games had ids of their own, every game kept its storages under
// the one id "mirethjs". A game whose folder is new starts with a copy of
// that shared local storage, so what a player had saved is not lost; the
// shared store stays for the other games.
void inheritSharedLocalStorage(const std::string& appId) {
  const char* const sharedId = "mirethjs";
  const std::string folder = tarvo::io::LinuxFileSystem::dataFolderFor(appId);
  const std::string shared = tarvo::io::LinuxFileSystem::dataFolderFor(sharedId);
  if (folder.empty() || appId == sharedId) return;
  struct stat status;
  if (lstat(folder.c_str(), &status) == 0 || errno != ENOENT) return;
  const std::string store = shared + "/internal/ls.cdf";
  if (lstat(store.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  try {
    tarvo::io::AbstractFileSystem::saveFile(folder + "/internal/ls.cdf",
                                            tarvo::io::AbstractFileSystem::loadFile(store));
    VREK_LOG_INFO("The local storage kept for every game was copied to the game's own ('%s')", appId.c_str());
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the local storage kept for every game could not be copied to the game's own: %s\n",
            e.what());
  }
}

}  // namespace

void printRunUsage(FILE* stream) {
  fprintf(stream,
          "usage: mirethjs run <folder|page.html|script.js|http(s)://...> [--window] [--frames N]\n"
          "                   [--size WIDTHxHEIGHT] [--samples N] [--screenshot <file.png>]\n"
          "                   [--fixed-clock]\n"
          "                   [--input <events.json>] [--app-id <id>] [--debug] [--webview] [--verbose]\n"
          "  Loads the page (a folder's start page or scripts, an HTML file, a script\n"
          "  file, or a page or script at an http or https address) in the JavaScript\n"
          "  runtime and runs it for N frames (60 by default), headless. The page's\n"
          "  console.log, info and debug go to standard output, console.warn and error\n"
          "  and the host's own messages to standard error.\n"
          "  --window: shows the page in a window (X11) at the display's rate until the\n"
          "  window is closed (or for N frames when --frames is given), titled with the\n"
          "  page's <title>. Ctrl+Up, Ctrl+Down, Ctrl+Left and Ctrl+Right turn the game\n"
          "  to portrait, portrait upside down, landscape left and landscape right.\n"
          "  --webview: shows the page in the platform web view (WebKitGTK) in a window\n"
          "  instead, with the native extensions as ext.<name> once it has loaded; the\n"
          "  page's console goes to standard output. Needs a display (X11); --size,\n"
          "  --frames and --app-id apply; --screenshot, --fixed-clock, --input and\n"
          "  --samples are refused.\n"
          "  --size: the screen's (and window's) size in pixels, 800x600 by default.\n"
          "  --samples: antialiases the screen with N samples a pixel (multisampling; at\n"
          "  most what OpenGL ES offers); 0 or 1: none, the default.\n"
          "  --screenshot: writes the screen as it is after the last frame to a PNG file.\n"
          "  --fixed-clock: frame K (from 0, the frame that loads the page) is at exactly\n"
          "  K/60 s on the page's clocks (animation frames, performance.now, timers, and\n"
          "  Date.now from 2026-01-01 00:00 UTC).\n"
          "  --input: plays a JSON array of {\"frame\": K, \"type\": \"down\"|\"move\"|\"up\",\n"
          "  \"x\": X, \"y\": Y} as the mouse's primary button before frame K's callbacks.\n"
          "  --app-id: the id the game's storages are kept under (letters, digits, '.',\n"
          "  '_', '-'); by default one derived from the page's folder or address.\n"
          "  --debug: shows the debug overlay in the top left corner: the frame rate and\n"
          "  a sign for the page's warnings and errors; a tap on it opens the console of\n"
          "  the page's messages (a window with --window, else its text on standard\n"
          "  error).\n"
          "  --verbose: also prints the runtime's information and debug messages.\n"
          "  Options take their value as \"--frames 5\" or \"--frames=5\".\n"
          "Exit status: 0 when the page ran its frames; 1 when it could not be loaded,\n"
          "threw an exception no script caught or left a promise rejection unhandled,\n"
          "or the screenshot could not be written; 2 for a wrong command line; 130 on\n"
          "SIGINT (Ctrl+C) and 143 on SIGTERM; 3 when the page ran but its data could\n"
          "not be saved at the end.\n");
}

bool readRunCommandLine(int argc, char** argv, RunSettings& settings, std::string& error) {
  const std::vector<commandline::Option> options = {
      {"--frames", true,
       [&](const std::string& value, std::string& reason) {
         char* end = nullptr;
         const long frames = strtol(value.c_str(), &end, 10);
         if (value.empty() || *end != '\0' || frames < 1) {
           reason = "--frames needs a whole number above 0";
           return false;
         }
         settings.framesWanted = frames;
         settings.framesGiven = true;
         return true;
       }},
      {"--size", true,
       [&](const std::string& value, std::string& reason) {
         if (parseSize(value.c_str(), settings.width, settings.height)) return true;
         reason = "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384";
         return false;
       }},
      {"--samples", true,
       [&](const std::string& value, std::string& reason) {
         char* end = nullptr;
         const long samples = strtol(value.c_str(), &end, 10);
         if (value.empty() || !isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' ||
             samples > RunSettings::MAX_SAMPLES) {
           reason = "--samples needs a whole number from 0 to " + std::to_string(RunSettings::MAX_SAMPLES);
           return false;
         }
         settings.samples = static_cast<int32_t>(samples);
         return true;
       }},
      {"--screenshot", true,
       [&](const std::string& value, std::string&) {
         settings.screenshot = value;
         return true;
       }},
      {"--fixed-clock", false,
       [&](const std::string&, std::string&) {
         settings.fixedClock = true;
         return true;
       }},
      {"--input", true,
       [&](const std::string& value, std::string&) {
         settings.inputFile = value;
         return true;
       }},
      {"--app-id", true,
       [&](const std::string& value, std::string& reason) {
         if (!tarvo::io::LinuxFileSystem::isValidAppId(value)) {
           reason = "--app-id needs 1 to " + std::to_string(tarvo::io::LinuxFileSystem::MAX_APP_ID_LENGTH) +
                    " letters, digits, '.', '_' or '-', starting with a letter or a digit";
           return false;
         }
         settings.appId = value;
         return true;
       }},
      {"--window", false,
       [&](const std::string&, std::string&) {
         settings.windowed = true;
         return true;
       }},
      {"--debug", false,
       [&](const std::string&, std::string&) {
         settings.debug = true;
         return true;
       }},
      {"--webview", false,
       [&](const std::string&, std::string&) {
         settings.webview = true;
         return true;
       }},
      {"--verbose", false,
       [&](const std::string&, std::string&) {
         settings.verbose = true;
         return true;
       }},
      {"--help", false,
       [&](const std::string&, std::string&) {
         settings.help = true;
         return true;
       }},
      {"-h", false,
       [&](const std::string&, std::string&) {
         settings.help = true;
         return true;
       }},
  };
  const bool read = commandline::parse(
      argc, argv, 2, options,
      [&](const std::string& argument, std::string& reason) {
        if (!settings.script.empty()) {
          reason = "one page at a time: '" + settings.script + "' and '" + argument + "'";
          return false;
        }
        settings.script = argument;
        return true;
      },
      error);
  if (!read) return false;
  // The web view draws the page itself: nothing of the accelerated
  // runtime's screen or clock applies to it.
  if (settings.webview && (!settings.screenshot.empty() || settings.fixedClock || !settings.inputFile.empty() ||
                           settings.samples != RunSettings::DEFAULT_SAMPLES)) {
    error = "--webview does not take --screenshot, --fixed-clock, --input or --samples";
    return false;
  }
  return true;
}

int runScriptCommand(const RunSettings& run) {
  if (run.webview) return runWebViewCommand(run);
  const std::string& script = run.script;
  long framesWanted = run.framesWanted;
  const bool windowed = run.windowed;
  const bool framesGiven = run.framesGiven;
  const std::string& screenshot = run.screenshot;
  const bool fixedClock = run.fixedClock;
  const std::string& inputFile = run.inputFile;
  const int32_t width = run.width;
  const int32_t height = run.height;
  std::multimap<long, InputEvent> inputEvents;
  if (!inputFile.empty()) {
    std::string error;
    if (!readInputScript(inputFile, inputEvents, error)) {
      fprintf(stderr, "mirethjs: %s\n", error.c_str());
      return 2;
    }
  }
  const bool remotePage = commandline::isRemotePage(script);
  std::string path = remotePage ? script : commandline::absolutePath(script);
  struct stat entry = {};
  if (!remotePage && (stat(path.c_str(), &entry) != 0 || access(path.c_str(), R_OK) != 0)) {
    fprintf(stderr, "mirethjs: cannot find or read '%s'\n", script.c_str());
    return 1;
  }
  // The page's folder is the bundle storage; a folder loads as a whole
  // (the empty path names the storage's root). A remote page has no bundle
  // storage: every resource it names is fetched.
  const bool folder = !remotePage && S_ISDIR(entry.st_mode);
  while (folder && path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = remotePage ? 0 : folder ? path.size() : path.find_last_of('/');

  // The page's view: a widget in the game's window, or headless. The window
  // and the view outlive the application: the GL context's surface is on
  // the view.
  LinuxApplication::Settings settings;
  // Each game keeps its storages apart from every other game's.
  std::string appId = run.appId;
  if (appId.empty()) {
    appId = remotePage ? tarvo::io::LinuxFileSystem::appIdForAddress(path)
                       : tarvo::io::LinuxFileSystem::appIdForFolder(path.substr(0, slash));
  }
  inheritSharedLocalStorage(appId);
  settings.applicationId = appId;
  settings.applicationVersion = VREK_VERSION;
  if (!remotePage) settings.bundlePath = path.substr(0, slash);
  // The screen and the page's 2D canvases are antialiased alike.
  settings.samples = run.samples;
  tarvo::graphics::GraphicsContext::setDefaultMultiSampling(run.samples);
  MirethJSView::Options viewOptions;
  viewOptions.configuration =
      std::make_shared<tarvo::Data>(runFrameworkConfiguration, runFrameworkConfiguration_size, true);
  viewOptions.application = settings;
  viewOptions.headless = !windowed;

  HostViewDelegate delegate;
  std::unique_ptr<MirethJSView> view;
  std::unique_ptr<tarvo::window::LinuxWindow> window;
  int status = 0;
  long uncaught = 0;
  long unhandled = 0;
  try {
    if (windowed) {
      std::string error;
      if (!tarvo::window::LinuxWindow::openDisplay(error)) {
        fprintf(stderr, "mirethjs: cannot open a window: %s\n", error.c_str());
        return 1;
      }
      // WebKit (the page's web dialogs) starts before the page's runtime,
      // so that both do their main-thread work on the program's main loop.
      tarvo::gui::LinuxWebView::startEngine();
      // Until closed, unless a number of frames is asked for.
      if (!framesGiven) framesWanted = -1;
      view.reset(new MirethJSView(width, height, viewOptions));
      view->setDelegate(&delegate);
      try {
        // Shown, the view starts the application.
        window.reset(new tarvo::window::LinuxWindow("MirethJS", width, height, view->getWidget()));
      } catch (const std::exception& e) {
        fprintf(stderr, "mirethjs: cannot open a window: %s\n", e.what());
        view.reset();
        return 1;
      }
    } else {
      // Headless, nothing is shown on a display: the page's web dialogs
      // fail as without one.
      tarvo::gui::LinuxWebView::setDisplayAllowed(false);
      view.reset(new MirethJSView(width, height, viewOptions));
      view->setDelegate(&delegate);
    }
    const std::shared_ptr<LinuxApplication> application = MirethJSView::getApplication();
    tarvo::mirethjs::LinuxMirethJSView* launcher = MirethJSView::getLauncher();
    if (!application || launcher == nullptr) VREK_THROW(tarvo::IllegalStateException, "The runtime did not start");
    // A desktop window may turn to any orientation.
    launcher->setPreferredOrientation(tarvo::framework::ORIENTATION_PORTRAIT |
                                      tarvo::framework::ORIENTATION_PORTRAIT_UPSIDE_DOWN |
                                      tarvo::framework::ORIENTATION_LANDSCAPE_LEFT |
                                      tarvo::framework::ORIENTATION_LANDSCAPE_RIGHT);
    view->setSettings(viewSettingsFor(run));
    // Windowed, the user answers the page's dialogs (and sees progress) in
    // GTK dialogs over the game's window instead of the headless responder.
    if (window) {
      tarvo::window::LinuxWindow* owner = window.get();
      tarvo::util::MessageBox::setMaker(
          tarvo::window::GtkMessageBox::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
      tarvo::util::ProgressDialog::setMaker(
          tarvo::window::GtkProgressDialog::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
      tarvo::util::TextDialog::setMaker(
          tarvo::window::GtkTextDialog::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
      // The page's web dialogs show over the game's view.
      tarvo::gui::LinuxWebView::setHostOverlay(window->getOverlay());
    }
    RunState driver;
    driver.view = &delegate;
    driver.framesWanted = framesWanted;
    if (run.debug && !launcher->getDebugService()) {
      fprintf(stderr, "mirethjs: warning: no debug service in this program; --debug shows nothing\n");
    }
    driver.input = std::move(inputEvents);
    driver.window = window.get();
    // Set before the page loads: the global context the service made when
    // it started takes them at once, its clocks starting on the fixed one.
    tarvo::js::WebKitContext* page = tarvo::js::WebKitContext::getInstance();
    if (fixedClock) {
      std::shared_ptr<int64_t> reading = std::make_shared<int64_t>(0);
      driver.fixedClock = reading;
      page->setClock([reading] { return *reading; });
      page->setWallClock([reading] { return FIXED_CLOCK_ORIGIN_MS + std::floor(static_cast<double>(*reading) / 1e6); });
    }
    page->setUncaughtExceptionHandler([&uncaught, &unhandled](const tarvo::js::WebKitContext::UncaughtError& error) {
      // The script a signal ended is not the page's fault.
      if (hostsignals::received() != 0) return;
      const bool rejection = error.kind == tarvo::js::WebKitContext::UncaughtError::REJECTION;
      ++(rejection ? unhandled : uncaught);
      std::string report = std::string("mirethjs: ") +
                           (rejection ? "unhandled promise rejection: " : "uncaught exception: ") + error.message;
      if (error.stack.empty()) {
        report += error.location;
      } else {
        size_t start = 0;
        while (start < error.stack.size()) {
          size_t end = error.stack.find('\n', start);
          if (end == std::string::npos) end = error.stack.size();
          if (end > start) report += "\n    " + error.stack.substr(start, end - start);
          start = end + 1;
        }
      }
      fprintf(stderr, "%s\n", report.c_str());
      fflush(stderr);
    });
    // A page stuck in a script still ends on SIGINT or SIGTERM.
    page->setInterruptCheck([] { return hostsignals::received() != 0; });
    driver.loop = g_main_loop_new(nullptr, FALSE);
    delegate.loop = driver.loop;
    // SIGINT and SIGTERM quit the loop (at once when one came earlier).
    const guint signalWatch = g_unix_fd_add(
        hostsignals::descriptor(), G_IO_IN,
        [](gint, GIOCondition, gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        driver.loop);
    auto context = std::dynamic_pointer_cast<tarvo::util::LinuxGLContext>(application->getGLContext());
    std::unique_ptr<tarvo::window::WindowLifecycle> lifecycle;
    std::unique_ptr<tarvo::window::WindowInput> scriptedInput;
    std::unique_ptr<tarvo::window::WindowScreen> windowScreen;
    // The scripted input goes through the same path as the window's mouse.
    auto input = std::dynamic_pointer_cast<tarvo::input::LinuxInput>(application->getInput());
    if (!driver.input.empty() && input) {
      scriptedInput.reset(new tarvo::window::WindowInput(*input));
      driver.pointer = scriptedInput.get();
    }
    // Windowed, the page's soft keyboard is an entry over the game's view.
    std::unique_ptr<tarvo::window::WindowKeyboard> windowKeyboard;
    if (window && input) windowKeyboard.reset(new tarvo::window::WindowKeyboard(*input, *window));
    if (window && MirethJSView::getFrameDriver() != nullptr) {
      windowScreen.reset(new tarvo::window::WindowScreen(*application));
      windowScreen->connect(*window);
      lifecycle.reset(new tarvo::window::WindowLifecycle(*application, *MirethJSView::getFrameDriver(), driver.loop));
      lifecycle->connect(*window);
    }
    MirethJSView::setFrameObserver(&driver);
    // A local page's folder is the bundle storage; a folder loads as a
    // whole. A remote page has no bundle storage: every resource it names
    // is fetched.
    view->loadUrl(remotePage ? path : tarvo::mirethjs::fileURLForPath(path));
    if (hostsignals::received() == 0) g_main_loop_run(driver.loop);
    MirethJSView::setFrameObserver(nullptr);
    if (tarvo::framework::FrameDriver* frames = MirethJSView::getFrameDriver()) frames->stop();
    GSource* watch = g_main_context_find_source_by_id(nullptr, signalWatch);
    if (watch != nullptr && !g_source_is_destroyed(watch)) g_source_remove(signalWatch);
    if (hostsignals::received() == 0 && !screenshot.empty() && application->isInitialized() &&
        !writeScreenshot(context, commandline::absolutePath(screenshot))) {
      status = 1;
    }
    lifecycle.reset();
    driver.pointer = nullptr;
    windowKeyboard.reset();
    scriptedInput.reset();
    windowScreen.reset();
    delegate.loop = nullptr;
    g_main_loop_unref(driver.loop);
    context.reset();
    // The page ran: what fails now is the end's saves (preferences, local
    // storage), reported as such below.
    try {
      MirethJSView::endApplication();
    } catch (const std::exception& e) {
      fprintf(stderr, "mirethjs: the application's data could not be saved at its end: %s\n", e.what());
      if (status == 0) status = DATA_NOT_SAVED_STATUS;
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the application did not run: %s\n", e.what());
    status = 1;
    try {
      MirethJSView::endApplication();
    } catch (const std::exception& failure) {
      fprintf(stderr, "mirethjs: the application did not end cleanly: %s\n", failure.what());
    }
  }
  MirethJSView::setFrameObserver(nullptr);
  if (delegate.failed) status = 1;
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
  if (tarvo::js::WebKitContext* page = tarvo::js::WebKitContext::getExistingInstance()) {
    page->setUncaughtExceptionHandler(tarvo::js::WebKitContext::UncaughtExceptionHandler());
    page->setInterruptCheck(tarvo::js::WebKitContext::InterruptCheck());
    page->setClock(tarvo::util::Timer::Clock());
    page->setWallClock(tarvo::js::WebKitContext::WallClock());
  }
  tarvo::gui::LinuxWebView::setHostOverlay(nullptr);
  view.reset();
  window.reset();
  // Interrupted, the status says by what.
  return hostsignals::received() != 0 ? hostsignals::exitStatus() : status;
}

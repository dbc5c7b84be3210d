// One run of a page in the accelerated runtime, for the host's "run"
// command.
//
// It finds the page (a folder, an HTML file, a script file, or an http or
// https address), starts the Linux application with the run configuration
// (the JavaScript service alone) behind the page's view (headless, or a
// widget in the game's window), has the view load the page and drives the
// wanted frames on the GLib main loop. The host's hooks on the page (the
// fixed clock, the uncaught-error report, the interrupt on a signal) are set
// before the page loads and taken off at the end. What the script writes
// with the console and its uncaught exceptions (with file and line) reach
// standard output through the service and the console; an uncaught
// exception or an unhandled rejection is also written to standard error and
// fails the run.
//
// For playing a page the same way twice, --fixed-clock makes every frame
// last exactly FIXED_FRAME_NANOSECONDS on the page's clock (animation-frame
// stamps, performance.now, Date.now from FIXED_CLOCK_ORIGIN_MS), whatever
// the frames take, and --input plays a script of pointer presses, moves and
// releases at given frames through the same path as a window's mouse.
#pragma once

#include <glib.h>

#include <map>
#include <memory>
#include <string>

#include "HostWindow.h"
#include "RunCommand.h"
#include "linux/embed/MirethJSView.h"
#include "linux/framework/LinuxApplication.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace util {
class LinuxGLContext;
}
namespace window {
class WindowInput;
}  // namespace window
}  // namespace tarvo

class PageRun {
 public:
  explicit PageRun(const RunSettings& settings);
  ~PageRun();
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  // Runs the page; the exit status (see printRunUsage).
  int execute();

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
  static bool readInputScript(const std::string& file, std::multimap<long, InputEvent>& events, std::string& error);

 private:
  struct Driver;
  class ViewDelegate;

  // Reads the input script and finds the page; false, with the exit
  // status, when the run cannot start.
  bool preparePage(int& status);
  // The view and, windowed, its window; false, with the exit status, when
  // they cannot be made. The view starts the application.
  bool openView(int& status);
  // The launcher's orientations and settings, and windowed, the dialogs
  // over the game's window.
  void configureLauncher();
  // The host's hooks on the page, before it loads.
  void attachToPage();
  void reportUncaught(const tarvo::js::PageHost::UncaughtError& error);
  // Loads the page and runs the main loop until the frames ran, the page
  // or the window ended the run, or a signal came.
  void playFrames();
  // The window's helpers and the main loop go; the frames stop.
  void releaseFrameHelpers();
  // Ends the application; what fails there is the end's saves.
  void endApplication(int& status);
  // The run's status from what the page did, the hooks taken off.
  int finish(int status);

  const RunSettings& run;
  long framesWanted;
  std::multimap<long, InputEvent> inputEvents;
  std::string path;
  bool remotePage = false;
  tarvo::framework::LinuxApplication::Settings applicationSettings;
  std::unique_ptr<ViewDelegate> delegate;
  std::unique_ptr<Driver> driver;
  std::unique_ptr<tarvo::mirethjs::MirethJSView> view;
  // The game's window (the window module's), windowed only.
  std::shared_ptr<HostWindow> window;
  std::shared_ptr<tarvo::util::LinuxGLContext> glContext;
  std::unique_ptr<tarvo::window::WindowInput> scriptedInput;
  GMainLoop* loop = nullptr;
  guint signalWatch = 0;
  bool screenshotFailed = false;
  long uncaught = 0;
  long unhandled = 0;
  // A script of the page ran past the time limit: the run ended.
  bool timedOut = false;
};

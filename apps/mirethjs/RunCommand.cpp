// The host's "run" command line: its options, its usage text, and the run
// it starts (PageRun, or the web-view run for --webview).
#include "RunCommand.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostSignals.h"
#include "HostWindow.h"
#include "PageRun.h"
#include "PageTarget.h"
#include "linux/io/LinuxFileSystem.h"

namespace {

// Reads "WIDTHxHEIGHT" of two whole numbers from 1 to 16384.
bool parseSize(const char* text, int32_t& width, int32_t& height) {
  // strtol leaves end at the first character it did not use, and the parse walks along on that:
  // for "640x480" it stops at the 'x', second points at "480", and the second call must then reach
  // the end of the text.
  char* end = nullptr;
  const long w = strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  const long h = strtol(second, &end, 10);
  // strtol by itself skips leading spaces and takes a sign, so the first character of each number
  // must be a digit: " 640x480", "+640x480" and "640x 480" are refused here.
  if (end == second || *end != '\0' || !isdigit(static_cast<unsigned char>(*text)) ||
      !isdigit(static_cast<unsigned char>(*second))) {
    return false;
  }
  // The range is checked while the values are still long, so a number too large for int32_t cannot
  // wrap into a valid size. Width and height are written only after every check, and a refused
  // text leaves them as they were.
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

// The whole text is printf's format string with no arguments, so a percent sign added to it must
// be doubled. The defaults it names (60 frames, 800x600, no antialiasing) repeat the initial
// values in RunSettings and have to change together with them.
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

// Builds a table of options, each with its name, whether it takes a value, and a handler that
// stores into settings or fills in the reason for a refusal. The handlers write straight into
// settings, so after a false return it may hold the options read before the refused one.
bool readRunCommandLine(int argc, char** argv, RunSettings& settings, std::string& error) {
  const std::vector<commandline::Option> options = {
      {"--frames", true,
       [&](const std::string& value, std::string& reason) {
         char* end = nullptr;
         const long frames = strtol(value.c_str(), &end, 10);
         // The number must use up the whole value: "5x" stops at the 'x' and is refused, while "0"
         // and "-3" fail the lower bound.
         if (value.empty() || *end != '\0' || frames < 1) {
           reason = "--frames needs a whole number above 0";
           return false;
         }
         settings.framesWanted = frames;
         // Tells an explicit --frames 60 from the default of 60: the web-view run counts frames
         // only when this is set, and otherwise goes on until something else ends it.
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
         // Requiring a leading digit rules out "-1", so no lower bound is needed. The upper bound
         // also catches a number too long for strtol, which comes back as the largest long, and
         // makes the cast below lossless.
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
         // Checked here because findPageTarget uses a given id as it stands, and would take an
         // empty one as a request to derive the id from the page.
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
         // Only sets the flag; the usage text is not printed from here.
         settings.help = true;
         return true;
       }},
      {"-h", false,
       [&](const std::string&, std::string&) {
         settings.help = true;
         return true;
       }},
  };
  // Reading starts at index 2, past the program's name and the word "run".
  const bool read = commandline::parse(
      argc, argv, 2, options,
      [&](const std::string& argument, std::string& reason) {
        // An empty script stands for "no page yet", so a second page argument is refused with both
        // names in the message.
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
    // Tested once the whole command line is read, so it does not matter whether --webview comes
    // before or after the options it excludes.
    error = "--webview does not take --screenshot, --fixed-clock, --input or --samples";
    return false;
  }
  return true;
}

// Only the web-view branch looks up the page here, since PageRun finds its own while it prepares.
// A page that cannot be read and a missing host window both give status 1 before anything is
// started.
int runScriptCommand(const RunSettings& run) {
  if (!run.webview) return PageRun(run).execute();
  PageTarget page;
  if (!findPageTarget(run.script, run.appId, page)) return 1;
  const std::shared_ptr<HostWindow> windows = newHostWindow();
  if (!windows) return 1;
  // The web-view run reaches the host's signals through these three hooks alone: it watches the
  // descriptor in its main loop, asks received before entering the loop so that an earlier signal
  // is not missed, and returns exitStatus in place of its own status when a signal came.
  HostSignalHooks signals;
  signals.descriptor = hostsignals::descriptor();
  signals.received = &hostsignals::received;
  signals.exitStatus = &hostsignals::exitStatus;
  return windows->runWebView(run, page, signals);
}

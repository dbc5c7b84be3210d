// The host's "run" command: mirethjs run <folder|page.html|script.js> [options]
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What the command line of "run" asks for.
struct RunSettings {
  std::string script;
  long framesWanted = 60;
  bool framesGiven = false;
  bool verbose = false;
  bool windowed = false;
  // Shows the debug overlay (frame rate, log sign) over the page.
  bool debug = false;
  // The page runs in the platform web view (always in a window).
  bool webview = false;
  bool help = false;
  std::string screenshot;
  bool fixedClock = false;
  std::string inputFile;
  // The id the game's storages are kept under; empty: derived from the page.
  std::string appId;
  int32_t width = 800;
  int32_t height = 600;
  // Samples of the screen's multisampled framebuffer; 0 or 1: none.
  int32_t samples = DEFAULT_SAMPLES;
  // The most samples --samples takes (OpenGL ES may offer fewer: the
  // screen then gets as many as it offers).
  static constexpr int32_t MAX_SAMPLES = 32;
  static constexpr int32_t DEFAULT_SAMPLES = 0;
  // Seconds one call into the page's script may run; 0: no limit.
  double scriptTimeLimit = DEFAULT_SCRIPT_TIME_LIMIT;
  static constexpr double DEFAULT_SCRIPT_TIME_LIMIT = 10;
  static constexpr double MAX_SCRIPT_TIME_LIMIT = 86400;
  // Megabytes of native memory the page may hold; -1: the runtime's
  // default (a share of the machine's memory), 0: no limit.
  long long memoryLimitMegabytes = -1;
  static constexpr long long MAX_MEMORY_LIMIT_MB = 1LL << 30;
};

// Reads the command line of "run" (argv[1] is "run") into settings; false,
// with the reason, when an argument is refused.
bool readRunCommandLine(int argc, char** argv, RunSettings& settings, std::string& error);
void printRunUsage(FILE* stream);
// Runs the page; returns the exit status.
int runScriptCommand(const RunSettings& settings);

/*
 * Times the outermost call into a page's script and reports it once when it runs too long. Entry
 * objects keep the nesting depth and the start time, pastDeadline compares the clock with them,
 * and overrun builds the description and hands it to the handler.
 */
#include "tarvo/js/page/ScriptTimeLimit.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "tarvo/util/Timer.h"

extern "C" {
// The engine's backtrace of the script running on ctx, one "#N name() at
// place" line a frame, at most maxStackSize frames.
JS_EXPORT JSStringRef JSContextCreateBacktrace(JSContextRef ctx, unsigned maxStackSize);
}

namespace tarvo {
namespace js {

namespace {

const unsigned BACKTRACE_FRAMES = 8;

std::string stringOf(JSStringRef text) {
  // The maximum size has room for the terminating null.
  const size_t size = JSStringGetMaximumUTF8CStringSize(text);
  std::vector<char> buffer(size > 0 ? size : 1);
  JSStringGetUTF8CString(text, buffer.data(), buffer.size());
  return std::string(buffer.data());
}

std::string secondsText(double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

ScriptTimeLimit::Entry::Entry(ScriptTimeLimit* limit, const std::string& call) : limit(limit) {
  if (limit == nullptr) return;
  // Only the outermost entry starts the clock, so a nested call can't extend the deadline or clear
  // the report.
  if (limit->depth++ == 0) {
    limit->entryStart = util::Timer::getMonotonicNanoseconds();
    limit->entryCall = call;
    limit->reported = false;
  }
}

ScriptTimeLimit::Entry::~Entry() {
  if (limit != nullptr) --limit->depth;
}

bool ScriptTimeLimit::pastDeadline() const {
  // Outside any entry the start time is left over from the last one and means nothing.
  if (limitSeconds <= 0 || depth == 0) return false;
  const double elapsed = static_cast<double>(util::Timer::getMonotonicNanoseconds() - entryStart) / 1e9;
  return elapsed > limitSeconds;
}

bool ScriptTimeLimit::overrun(JSContextRef ctx) {
  if (!pastDeadline()) return false;
  if (reported) return true;
  // Set before the handler runs, so a check made from within it answers true without a second
  // report.
  reported = true;
  Overrun overrun;
  overrun.limitSeconds = limitSeconds;
  overrun.call = entryCall;
  if (ctx != nullptr) {
    JSStringRef backtrace = JSContextCreateBacktrace(ctx, BACKTRACE_FRAMES);
    if (backtrace != nullptr) {
      innermostScriptFrame(stringOf(backtrace), overrun.function, overrun.location);
      JSStringRelease(backtrace);
    }
  }
  std::string message = "the page's script ran longer than the time limit of " + secondsText(limitSeconds) +
                        " s and was stopped";
  if (!overrun.function.empty()) message += " in " + overrun.function;
  if (!overrun.location.empty()) message += " (" + overrun.location + ")";
  if (!overrun.call.empty()) message += ", called for " + overrun.call;
  overrun.message = message;
  if (handler) handler(overrun);
  return true;
}

// Given "#0 forEach() at [native code]" and then "#1 draw() at game.js:12", it skips the native
// frame and yields "draw" and "game.js:12". Without a script frame the outputs stay untouched.
bool ScriptTimeLimit::innermostScriptFrame(const std::string& backtrace, std::string& function,
                                           std::string& location) {
  std::istringstream lines(backtrace);
  std::string line;
  while (std::getline(lines, line)) {
    // "#0 name() at place"
    const size_t space = line.find(' ');
    // The last " at " is the separator, as a function's name may contain one.
    const size_t at = line.rfind(" at ");
    if (line.empty() || line[0] != '#' || space == std::string::npos || at == std::string::npos || at < space) {
      continue;
    }
    std::string name = line.substr(space + 1, at - space - 1);
    const std::string place = line.substr(at + 4);
    if (place == "[native code]") continue;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) name.resize(name.size() - 2);
    function = name.empty() ? "an anonymous function" : name;
    location = place;
    return true;
  }
  return false;
}

}  // namespace js
}  // namespace tarvo

// The time limit of one page's script.
//
// Every call from the runtime into the page's script (the page's scripts
// as they load, an animation frame, a timer, an event) is an entry; the
// outermost one starts the clock, and calls the script makes back into the
// runtime that call the script again belong to it. When the entry has run
// for longer than the limit, the engine's periodic check (see
// WebKitContext) asks overrun(), which answers true: the engine ends the
// script with an exception no script can catch. The first overrun of an
// entry is described (the innermost script function with its file and
// line, from the engine's backtrace, and what the runtime was calling) and
// handed to the handler once.
//
// Native work that the script asks for and that may last long (a draw call
// of millions of vertices) asks overrun() between its pieces and stops, so
// the limit also holds across it: the overrun is reported from there, and
// the engine ends the script at its next check.
//
// A limit of 0 (the default) lets scripts run as long as they like. Main
// thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {
namespace js {

class ScriptTimeLimit {
 public:
  struct Overrun {
    double limitSeconds = 0;
    // What the runtime called: "requestAnimationFrame", "timer", an event's
    // tag, or the file of a script as it loaded.
    std::string call;
    // The innermost script function running ("global code" for a script's
    // top level) and "file:line" of where it ran; empty when the engine
    // gave none.
    std::string function;
    std::string location;
    // One line saying all of it.
    std::string message;
  };
  typedef std::function<void(const Overrun&)> Handler;

  void setLimit(double seconds) { limitSeconds = seconds > 0 ? seconds : 0; }
  double getLimit() const { return limitSeconds; }
  bool isSet() const { return limitSeconds > 0; }
  void setHandler(const Handler& value) { handler = value; }

  // The span of one call into the page's script.
  class Entry {
   public:
    Entry(ScriptTimeLimit* limit, const std::string& call);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    ScriptTimeLimit* limit;
  };

  // From the engine's check, within the script on ctx: true when the
  // current entry has run past the limit (the first time, the overrun is
  // described and handed to the handler).
  bool overrun(JSContextRef ctx);
  // Whether the current entry has run past the limit.
  bool pastDeadline() const;
  // Whether the current entry was ended for running too long.
  bool endedCurrentEntry() const { return depth > 0 && reported; }

  // "#0 name() at file:line" lines of the engine's backtrace: the first
  // frame of script (not native code), split into function and location.
  static bool innermostScriptFrame(const std::string& backtrace, std::string& function, std::string& location);

 private:
  double limitSeconds = 0;
  Handler handler;
  int depth = 0;
  int64_t entryStart = 0;
  std::string entryCall;
  bool reported = false;
};

}  // namespace js
}  // namespace tarvo

// What a page does with the errors its scripts leave to nobody.
//
// An exception that no script caught (thrown while a script runs or in a
// callback: animation frame, timer, event listener) or a promise rejected
// without a handler by the end of the script's turn reaches the host's
// uncaught-error handler (reports, exit status); an uncaught exception is
// raised as the window's "error" event too, through the dispatcher the
// window installs with its events. Each page has one (WebKitContext owns
// it); a binding reaches the one of the page it was called from with
// of(ctx). Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <string>

namespace tarvo {
namespace js {

class PageErrors {
 public:
  // The window's "error" event: (context, exception value, file, line).
  typedef std::function<void(JSContextRef, JSValueRef, const std::string&, const std::string&)> ErrorDispatcher;

  // An error the page left to nobody.
  struct UncaughtError {
    enum Kind { EXCEPTION, REJECTION };
    Kind kind = EXCEPTION;
    // The value as a string ("TypeError: null is not an object ...").
    std::string message;
    // The engine's stack of an Error ("function@file:line:column" a line),
    // empty for other values.
    std::string stack;
    // " (Line: L File: 'F')" when the engine gave a place, else empty.
    std::string location;
  };
  // Called with every such error. Empty: nothing is called (the log still
  // has the error).
  typedef std::function<void(const UncaughtError&)> UncaughtExceptionHandler;

  // The errors of the page whose global context ctx is (or belongs to);
  // null for a context of no page and for a null ctx.
  static PageErrors* of(JSContextRef ctx);

  void setUncaughtExceptionHandler(const UncaughtExceptionHandler& handler) { uncaughtExceptionHandler = handler; }
  // Whether a host handler took it.
  bool noteUncaughtException(const UncaughtError& error) {
    if (!uncaughtExceptionHandler) return false;
    uncaughtExceptionHandler(error);
    return true;
  }

  // Who raises the window's "error" event; none until the window's events
  // exist, and none again once the global context ends.
  void setErrorDispatcher(const ErrorDispatcher& dispatcher) { errorDispatcher = dispatcher; }
  // Nothing without a dispatcher.
  void dispatchWindowError(JSContextRef ctx, JSValueRef exception, const std::string& file,
                           const std::string& line) const {
    if (errorDispatcher) errorDispatcher(ctx, exception, file, line);
  }

 private:
  UncaughtExceptionHandler uncaughtExceptionHandler;
  ErrorDispatcher errorDispatcher;
};

}  // namespace js
}  // namespace tarvo

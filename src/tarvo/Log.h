// The process-wide log.
//
// Every message carries a level (0 debug, 1 info, 2 warning, 3 error), the
// level's name, a tag ("VREK" unless given), the calling function's signature
// and source line. A message at or above the minimum level is written as one
// line to the system log and to standard output:
//   <level name> ": [" <tag> "] Invoked in " <function name> " line " <line> ": " <message>
// Every message, whatever its level, is handed to each registered LogListener.
//
// Logging is safe from any thread: one lock covers composing and dispatching
// a message, and listeners are called with it held (a listener may log again
// from the same thread). The caller's format is the only printf format used.
//
// A host may take the written lines over: setOutput sends them to another
// stream in a short form ("<program>: <level>: <message>"), and holdLevel
// fixes the level they are written from, whatever the application and its
// configuration set later.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class LogListener {
 public:
  virtual ~LogListener();
  // function is the full signature as the caller gave it; message is the
  // formatted message alone. Called with the log's lock held.
  virtual void messageLogged(int level, const std::string& levelName, const std::string& tag,
                             const std::string& function, int line, const std::string& message) = 0;
};

typedef std::shared_ptr<LogListener> SPLogListener;

class Log {
 public:
  // Formatted messages longer than this are cut to it.
  static constexpr size_t MAX_MESSAGE_LENGTH = 499999;

  static void log(int level, const std::string& levelName, const std::string& function, int line,
                  const char* format, ...) __attribute__((format(printf, 5, 6)));
  static void logWithTag(int level, const std::string& levelName, const std::string& tag,
                         const std::string& function, int line, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

  static void setMinimumLevel(int level);
  static int getMinimumLevel();

  // Where the lines are written besides the system log: standard output
  // with the full line until a host says otherwise. With a program name the
  // line is "<program>: <debug|info|warning|error>: <message>" (the
  // message's leading blanks dropped, and the framework's throw sites and
  // exception class names within it: Exception::forPeople); without one it
  // is the full line.
  // A null stream is standard output.
  static void setOutput(FILE* stream, const std::string& program);
  // The level a host holds: while it is 0 or more, messages at or above it
  // are written and setMinimumLevel no longer decides that (its value is
  // still kept and answered). A negative level lets go.
  static void holdLevel(int level);
  // The level that decides which messages are written now.
  static int getWrittenLevel();

  // The word of a level in written lines: "debug", "info", "warning",
  // "error" for 0 to 3, "log" for any other level.
  static const char* levelWord(int level);

  // Hands a message to the listeners only, for callers that write their text
  // themselves (the page's console).
  static void notifyListeners(int level, const std::string& levelName, const std::string& tag,
                              const std::string& function, int line, const std::string& message);

  // NullPointerException for a null listener.
  static void addLogListener(const SPLogListener& listener);
  static void removeLogListener(const SPLogListener& listener);

  // The name written in the line for a signature. With a return type (or a
  // specifier such as "static") before the name: the text after the first
  // blank, cut before its first "(". Without one (constructors, destructors,
  // conversion operators, lambdas): the text before the parameter list.
  static std::string functionNameOf(const std::string& signature);
  // The system-log priority of a level.
  static int systemPriorityOf(int level);

  // text with its control characters written as escapes, so that text a
  // page gave cannot drive a terminal (set its title, clear the screen,
  // move the cursor): the C0 controls but line feed and tab, DEL ("\x1B",
  // "\x7F") and the C1 controls ("\u009B"). Everything else, invalid
  // UTF-8 included, is kept as it is.
  static std::string escapeControls(const std::string& text);
  // Writes text and a line feed to stream and flushes it; escaped
  // (escapeControls) when stream is a terminal.
  static void writeLine(FILE* stream, const std::string& text);
};

}  // namespace tarvo

#define VREK_LOG_LEVEL_DEBUG 0
#define VREK_LOG_LEVEL_INFO 1
#define VREK_LOG_LEVEL_WARNING 2
#define VREK_LOG_LEVEL_ERROR 3

#define VREK_LOG_DEBUG(...) ::tarvo::Log::log(0, "VREK_LOG_DEBUG", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_INFO(...) ::tarvo::Log::log(1, "VREK_LOG_INFO", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_WARNING(...) ::tarvo::Log::log(2, "VREK_LOG_WARNING", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_ERROR(...) ::tarvo::Log::log(3, "VREK_LOG_ERROR", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

#define VREK_LOG_DEBUG_TAG(tag, ...) \
  ::tarvo::Log::logWithTag(0, "VREK_LOG_DEBUG", tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_INFO_TAG(tag, ...) \
  ::tarvo::Log::logWithTag(1, "VREK_LOG_INFO", tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_WARNING_TAG(tag, ...) \
  ::tarvo::Log::logWithTag(2, "VREK_LOG_WARNING", tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VREK_LOG_ERROR_TAG(tag, ...) \
  ::tarvo::Log::logWithTag(3, "VREK_LOG_ERROR", tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

#include "tarvo/js/core/JSConsole.h"

#include <cstdio>

#include "tarvo/Log.h"
#include "tarvo/js/core/JSConsoleFormatter.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The page's output, written once: warnings and errors to standard error,
// the rest to standard output; the log's listeners get it as a message.
void write(int level, const char* levelName, const char* function, int line, const std::string& text) {
  // Escaped when it reaches a terminal: a page's text cannot drive it.
  tarvo::Log::writeLine(level >= VREK_LOG_LEVEL_WARNING ? stderr : stdout, text);
  tarvo::Log::notifyListeners(level, levelName, "JS", function, line, text);
}

// Any `this` reaches the console.
JSConsole* consoleOf(JSContextRef, JSValueRef) { return JSConsole::existingInstance(); }

// What a console function writes at: the log level, its name and the
// function's name that the log's listeners are given.
struct Level {
  int level;
  const char* levelName;
  const char* function;
};

constexpr Level CONSOLE_LOG{VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO", "console.log"};
constexpr Level CONSOLE_INFO{VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO", "console.info"};
constexpr Level CONSOLE_DEBUG{VREK_LOG_LEVEL_DEBUG, "VREK_LOG_DEBUG", "console.debug"};
constexpr Level CONSOLE_WARN{VREK_LOG_LEVEL_WARNING, "VREK_LOG_WARNING", "console.warn"};
constexpr Level CONSOLE_ERROR{VREK_LOG_LEVEL_ERROR, "VREK_LOG_ERROR", "console.error"};

// Writes the arguments' text at the level and answers undefined.
template <const Level& at>
JSValueRef Write(JSContextRef ctx, JSConsole&, size_t argc, const JSValueRef argv[], JSValueRef*) {
  write(at.level, at.levelName, at.function, __LINE__, JSConsole::composeText(ctx, argc, argv));
  return nullptr;
}

VREK_JS_FUNCTION(LogEntry, console, consoleOf, log, Write<CONSOLE_LOG>, 0, SILENT)
VREK_JS_FUNCTION(InfoEntry, console, consoleOf, info, Write<CONSOLE_INFO>, 0, SILENT)
VREK_JS_FUNCTION(DebugEntry, console, consoleOf, debug, Write<CONSOLE_DEBUG>, 0, SILENT)
VREK_JS_FUNCTION(WarnEntry, console, consoleOf, warn, Write<CONSOLE_WARN>, 0, SILENT)
VREK_JS_FUNCTION(ErrorEntry, console, consoleOf, error, Write<CONSOLE_ERROR>, 0, SILENT)

const JSStaticFunction staticFunctions[] = {
    {"log", LogEntry, kJSPropertyAttributeNone},
    {"info", InfoEntry, kJSPropertyAttributeNone},
    {"debug", DebugEntry, kJSPropertyAttributeNone},
    {"warn", WarnEntry, kJSPropertyAttributeNone},
    {"error", ErrorEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

std::string JSConsole::composeText(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[]) {
  std::string text;
  JSConsoleFormatter formatter(ctx);
  for (size_t i = 0; i < argumentCount; ++i) {
    if (i > 0) text += ' ';
    text += formatter.format(arguments[i]);
  }
  for (char& c : text) {
    if (c == '\0') c = '\1';
  }
  return text;
}

void JSConsole::exposeConstructor(JSContextRef ctx) {
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "console", makeObject(ctx), false);
}

void JSConsole::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Console";
  definition.staticFunctions = staticFunctions;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

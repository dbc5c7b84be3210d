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
  FILE* stream = level >= VREK_LOG_LEVEL_WARNING ? stderr : stdout;
  fwrite(text.data(), 1, text.size(), stream);
  fputc('\n', stream);
  fflush(stream);
  tarvo::Log::notifyListeners(level, levelName, "JS", function, line, text);
}

// Any `this` reaches the console.
JSConsole* consoleOf(JSContextRef, JSValueRef) { return JSConsole::existingInstance(); }

// The console functions: the page's name and the level they write at.
#define VREK_CONSOLE_FUNCTIONS(X)                                                                                      \
  X(log, Log, VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO")                                                                    \
  X(info, Info, VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO")                                                                  \
  X(debug, Debug, VREK_LOG_LEVEL_DEBUG, "VREK_LOG_DEBUG")                                                              \
  X(warn, Warn, VREK_LOG_LEVEL_WARNING, "VREK_LOG_WARNING")                                                            \
  X(error, Error, VREK_LOG_LEVEL_ERROR, "VREK_LOG_ERROR")

// Each writes its arguments' text at its level and answers undefined.
#define VREK_CONSOLE_ENTRY(name, Function, level, levelName)                                                           \
  JSValueRef Function##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                       \
                             const JSValueRef argv[], JSValueRef* exception) {                                         \
    return utils::invoke<JSConsole>(                                                                                   \
        "console." #name, 0, utils::Arity::SILENT, consoleOf, ctx, thisObject, argc, exception, [&](JSConsole&) {      \
          write(level, levelName, "console." #name, __LINE__, JSConsole::composeText(ctx, argc, argv));                \
          return nullptr;                                                                                              \
        });                                                                                                            \
  }
VREK_CONSOLE_FUNCTIONS(VREK_CONSOLE_ENTRY)
#undef VREK_CONSOLE_ENTRY

#define VREK_CONSOLE_TABLE_ROW(name, Function, level, levelName) {#name, Function##Entry, kJSPropertyAttributeNone},
const JSStaticFunction staticFunctions[] = {VREK_CONSOLE_FUNCTIONS(VREK_CONSOLE_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_CONSOLE_TABLE_ROW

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

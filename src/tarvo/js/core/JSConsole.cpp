#include "tarvo/js/core/JSConsole.h"

#include <cstdio>

#include "tarvo/Log.h"
#include "tarvo/js/core/JSConsoleFormatter.h"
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

// The body of every console method: writes the arguments' text at the
// method's level and returns undefined.
JSValueRef print(int level, const char* levelName, const char* function, int line, JSContextRef ctx,
                 size_t argumentCount, const JSValueRef arguments[]) {
  write(level, levelName, function, line, JSConsole::composeText(ctx, argumentCount, arguments));
  return JSValueMakeUndefined(ctx);
}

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

JSValueRef JSConsole::Log(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  return print(VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO", __PRETTY_FUNCTION__, __LINE__, ctx, argumentCount, arguments);
}

JSValueRef JSConsole::Debug(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef*) {
  return print(VREK_LOG_LEVEL_DEBUG, "VREK_LOG_DEBUG", __PRETTY_FUNCTION__, __LINE__, ctx, argumentCount, arguments);
}

JSValueRef JSConsole::Warn(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef*) {
  return print(VREK_LOG_LEVEL_WARNING, "VREK_LOG_WARNING", __PRETTY_FUNCTION__, __LINE__, ctx, argumentCount,
               arguments);
}

JSValueRef JSConsole::Error(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef*) {
  return print(VREK_LOG_LEVEL_ERROR, "VREK_LOG_ERROR", __PRETTY_FUNCTION__, __LINE__, ctx, argumentCount, arguments);
}

void JSConsole::exposeConstructor(JSContextRef ctx) {
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "console", makeObject(ctx), false);
}

namespace {

const JSStaticFunction staticFunctions[] = {
    {"log", JSConsole::Log, kJSPropertyAttributeNone},
    {"info", JSConsole::Log, kJSPropertyAttributeNone},
    {"debug", JSConsole::Debug, kJSPropertyAttributeNone},
    {"warn", JSConsole::Warn, kJSPropertyAttributeNone},
    {"error", JSConsole::Error, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

void JSConsole::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Console";
  definition.staticFunctions = staticFunctions;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo

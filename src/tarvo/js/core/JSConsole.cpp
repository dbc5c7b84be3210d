#include "tarvo/js/core/JSConsole.h"

#include <cstdio>

#include "tarvo/Log.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

void write(int level, const char* levelName, const char* function, int line, const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
  tarvo::Log::logWithTag(level, levelName, "JS", function, line, "%s", text.c_str());
}

}  // namespace

std::string JSConsole::composeText(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[]) {
  std::string text;
  for (size_t i = 0; i < argumentCount; ++i) {
    if (i > 0) text += ' ';
    text += JSUtilities::ValueToString(ctx, arguments[i]);
  }
  for (char& c : text) {
    if (c == '\0') c = '\1';
  }
  return text;
}

JSValueRef JSConsole::Log(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  write(VREK_LOG_LEVEL_INFO, "VREK_LOG_INFO", __PRETTY_FUNCTION__, __LINE__,
        composeText(ctx, argumentCount, arguments));
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSConsole::Debug(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef*) {
  write(VREK_LOG_LEVEL_DEBUG, "VREK_LOG_DEBUG", __PRETTY_FUNCTION__, __LINE__,
        composeText(ctx, argumentCount, arguments));
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSConsole::Warn(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef*) {
  write(VREK_LOG_LEVEL_WARNING, "VREK_LOG_WARNING", __PRETTY_FUNCTION__, __LINE__,
        composeText(ctx, argumentCount, arguments));
  return JSValueMakeUndefined(ctx);
}

JSValueRef JSConsole::Error(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef*) {
  write(VREK_LOG_LEVEL_ERROR, "VREK_LOG_ERROR", __PRETTY_FUNCTION__, __LINE__,
        composeText(ctx, argumentCount, arguments));
  return JSValueMakeUndefined(ctx);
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

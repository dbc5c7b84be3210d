// The JavaScript class "Console" behind the global `console`.
//
// Each function joins its arguments' texts (JSConsoleFormatter) with single
// spaces (NUL bytes become byte 1), writes the text once as a line, to
// standard error for warn and error and to standard output for the others,
// and hands it to the log's listeners with the tag "JS" at its level: log
// and info 1, debug 0, warn 2, error 3. Nothing is ever raised.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSConsole : public JSClassSingleton<JSConsole> {
 public:
  void init() override;
  // Sets a new Console object as the global property "console".
  void exposeConstructor(JSContextRef ctx) override;

  // The text a console function writes for these arguments.
  static std::string composeText(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[]);

  // The static functions of the class table.
  static JSValueRef Log(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Debug(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Warn(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                         const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef Error(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

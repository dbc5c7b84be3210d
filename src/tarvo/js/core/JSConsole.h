// The JavaScript class "Console" behind the global `console`.
//
// Each function joins its arguments' texts (JSConsoleFormatter) with single
// spaces (NUL bytes become byte 1), writes the text once as a line, to
// standard error for warn and error and to standard output for the others,
// and hands it to the log's listeners with the tag "JS" at its level: log
// and info 1, debug 0, warn 2, error 3. The functions work whatever `this`
// is, as pages hand them round unbound (`list.forEach(console.log)`). Nothing
// is raised but a failure of the runtime itself (out of memory), which
// reaches the page as its exception.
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
};

}  // namespace core
}  // namespace js
}  // namespace tarvo

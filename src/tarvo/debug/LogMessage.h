// One log message as the debug service collects it. Never changed once
// made, so that collected messages can be shared with any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {
namespace debug {

class LogMessage : public Object {
 public:
  LogMessage(int32_t level, const std::string& tag, const std::string& function, int32_t line,
             const std::string& text)
      : level(level), tag(tag), function(function), line(line), text(text) {}

  // The log level: 0 debug, 1 info, 2 warning, 3 error.
  const int32_t level;
  // The log tag ("JS", "VREK", ...).
  const std::string tag;
  // The signature that logged.
  const std::string function;
  const int32_t line;
  // At most AbstractDebugService::MAX_MESSAGE_BYTES bytes.
  const std::string text;
};

typedef std::shared_ptr<LogMessage> SPLogMessage;

}  // namespace debug
}  // namespace tarvo

// Collects the messages logged at one level while a scope lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Log.h"

namespace tarvo {
namespace testing {

class LogCapture : public LogListener {
 public:
  explicit LogCapture(int level) : level(level) {}
  void messageLogged(int messageLevel, const std::string&, const std::string&, const std::string&, int,
                     const std::string& message) override {
    if (messageLevel == level) messages.push_back(message);
  }
  const int level;
  std::vector<std::string> messages;
};

class LogCaptureScope {
 public:
  explicit LogCaptureScope(int level) : capture(std::make_shared<LogCapture>(level)) {
    Log::addLogListener(capture);
  }
  ~LogCaptureScope() { Log::removeLogListener(capture); }
  const std::vector<std::string>& messages() const { return capture->messages; }

 private:
  std::shared_ptr<LogCapture> capture;
};

}  // namespace testing
}  // namespace tarvo

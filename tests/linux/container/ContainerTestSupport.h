// What the container's tests share: a display for GTK and a record of
// logged errors.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "linux/window/LinuxWindow.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace container {
namespace testing {

// Opens the X display once; false (with the reason) without one.
inline bool openDisplay(std::string& error) {
  if (std::getenv("DISPLAY") == nullptr) {
    error = "no DISPLAY";
    return false;
  }
  return window::LinuxWindow::openDisplay(error);
}

// Records the errors (or the messages from another level up) logged while
// it is added.
class ErrorRecorder : public LogListener {
 public:
  explicit ErrorRecorder(int minimumLevel = 3) : minimumLevel(minimumLevel) {}
  void messageLogged(int level, const std::string&, const std::string&, const std::string&, int,
                     const std::string& message) override {
    if (level < minimumLevel) return;
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(message);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(errors);
    return taken;
  }

 private:
  const int minimumLevel;
  std::mutex mutex;
  std::vector<std::string> errors;
};

// Adds a recorder for the scope.
class RecordedErrors {
 public:
  explicit RecordedErrors(int minimumLevel = 3) : recorder(std::make_shared<ErrorRecorder>(minimumLevel)) {
    Log::addLogListener(recorder);
  }
  ~RecordedErrors() { Log::removeLogListener(recorder); }
  std::vector<std::string> take() { return recorder->take(); }

 private:
  std::shared_ptr<ErrorRecorder> recorder;
};

}  // namespace testing
}  // namespace container
}  // namespace tarvo

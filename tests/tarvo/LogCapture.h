// Collects logged messages while registered: those of one level, or of every
// level. Messages may arrive on any thread; every read takes a copy under the
// capture's lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvo/Log.h"

namespace tarvo {
namespace testing {

class LogCapture : public LogListener {
 public:
  static constexpr int ALL_LEVELS = -1;

  struct Entry {
    int level;
    std::string message;
  };

  explicit LogCapture(int level = ALL_LEVELS) : level(level) {}

  void messageLogged(int messageLevel, const std::string&, const std::string&, const std::string&, int,
                     const std::string& message) override {
    if (level != ALL_LEVELS && messageLevel != level) return;
    std::function<void(const Entry&)> observer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      captured.push_back(Entry{messageLevel, message});
      observer = onMessage;
    }
    if (observer) observer(Entry{messageLevel, message});
  }

  // Called with each captured message, on the logging thread.
  void setObserver(std::function<void(const Entry&)> observer) {
    std::lock_guard<std::mutex> lock(mutex);
    onMessage = std::move(observer);
  }

  std::vector<Entry> entries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const Entry& entry : entries()) texts.push_back(entry.message);
    return texts;
  }

  // Whether a message at messageLevel starts with prefix.
  bool has(int messageLevel, const std::string& prefix) const {
    for (const Entry& entry : entries()) {
      if (entry.level == messageLevel && entry.message.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

  // Whether any captured message holds text.
  bool mentions(const std::string& text) const {
    for (const Entry& entry : entries()) {
      if (entry.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    captured.clear();
  }

  const int level;

 private:
  mutable std::mutex mutex;
  std::vector<Entry> captured;
  std::function<void(const Entry&)> onMessage;
};

// A LogCapture registered for the life of the scope.
class LogCaptureScope {
 public:
  explicit LogCaptureScope(int level = LogCapture::ALL_LEVELS) : capture(std::make_shared<LogCapture>(level)) {
    Log::addLogListener(capture);
  }
  ~LogCaptureScope() { Log::removeLogListener(capture); }
  LogCaptureScope(const LogCaptureScope&) = delete;
  LogCaptureScope& operator=(const LogCaptureScope&) = delete;

  std::vector<std::string> messages() const { return capture->messages(); }
  std::vector<LogCapture::Entry> entries() const { return capture->entries(); }
  bool has(int level, const std::string& prefix) const { return capture->has(level, prefix); }
  bool mentions(const std::string& text) const { return capture->mentions(text); }
  void clear() { capture->clear(); }
  LogCapture& operator*() const { return *capture; }
  LogCapture* operator->() const { return capture.get(); }

 private:
  std::shared_ptr<LogCapture> capture;
};

}  // namespace testing
}  // namespace tarvo

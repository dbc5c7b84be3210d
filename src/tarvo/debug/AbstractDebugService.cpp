/*
 * Collects log messages in a bounded queue and keeps the debug buttons, texts and frame counter on
 * which a platform class builds its overlay. Messages come in through messageLogged on whichever
 * thread logs and go out as shared pointers through getLogMessagesByTag, both under one lock.
 * Buttons, texts and the counter switch are plain members without that lock, so they belong to a
 * single thread. attachToLog and detachFromLog decide when messages flow, and logSink records
 * which of the two came last.
 */
#include "tarvo/debug/AbstractDebugService.h"

#include <algorithm>
#include <cmath>

#include "tarvo/Log.h"
#include "tarvo/Number.h"

namespace tarvo {
namespace debug {

DebugService::~DebugService() = default;

AbstractDebugService::AbstractDebugService(LogListening listening) : timer(util::Timer::New()) {
  if (listening == LISTEN_FROM_START) attachToLog();
}

AbstractDebugService::~AbstractDebugService() { detachFromLog(); }

void AbstractDebugService::attachToLog() {
  if (logSink) return;
  // The empty deleter keeps this pointer from deleting the service when its last copy goes.
  logSink = SPLogListener(static_cast<LogListener*>(this), [](LogListener*) {});
  Log::addLogListener(logSink);
}

void AbstractDebugService::detachFromLog() {
  if (!logSink) return;
  // Removal comes before the reset because the log has to be given the pointer it was registered
  // with.
  Log::removeLogListener(logSink);
  logSink.reset();
}

void AbstractDebugService::applicationTick(const framework::ApplicationEvent&) {
  if (!fpsCounterEnabled) return;
  timer->update();
  const double seconds = timer->getElapsedTime().getSeconds();
  // A frame of 0.017 s gives 58.8, reported as 59; the test avoids dividing by zero.
  double perSecond = seconds > 0 ? std::round(1.0 / seconds) : 0.0;
  // Converting a double beyond the range of uint32_t is undefined, so a tiny frame time is capped
  // before the cast.
  perSecond = std::min(perSecond, 4294967295.0);
  setProperty("fps", UInt32::New(static_cast<uint32_t>(perSecond)));
}

void AbstractDebugService::setPropertiesLocation(int32_t corner) { propertiesLocation = corner; }

int32_t AbstractDebugService::getPropertiesLocation() { return propertiesLocation; }

void AbstractDebugService::setExtraText(const std::string& text) { extraText = text; }

std::string AbstractDebugService::getExtraText() { return extraText; }

void AbstractDebugService::setMaxLogMessages(uint32_t count) { maxLogMessages.store(count); }

uint32_t AbstractDebugService::getMaxLogMessages() { return maxLogMessages.load(); }

void AbstractDebugService::enableFPSCounter() { fpsCounterEnabled = true; }

void AbstractDebugService::disableFPSCounter() { fpsCounterEnabled = false; }

bool AbstractDebugService::isFPSCounterEnabled() { return fpsCounterEnabled; }

void AbstractDebugService::addButton(const std::string& name, const Action& action) {
  for (const SPButtonCallbackData& button : buttons) {
    if (button->name == name) return;
  }
  buttons.push_back(std::make_shared<ButtonCallbackData>(name, action));
}

void AbstractDebugService::removeButton(const std::string& name) {
  const auto found = std::find_if(buttons.begin(), buttons.end(),
                                  [&name](const SPButtonCallbackData& button) { return button->name == name; });
  if (found != buttons.end()) buttons.erase(found);
}

void AbstractDebugService::pressButton(const std::string& name) {
  for (const SPButtonCallbackData& button : buttons) {
    if (button->name != name) continue;
    // Held for the call: the action may remove its own button.
    const SPButtonCallbackData pressed = button;
    // addButton accepts an empty action, and calling one would throw std::bad_function_call.
    if (pressed->callback) pressed->callback();
    // Returning at once matters: the action may have added or removed buttons, which invalidates
    // the loop's iterators.
    return;
  }
}

void AbstractDebugService::clear() {
  std::lock_guard<std::mutex> guard(lock);
  messages.clear();
}

void AbstractDebugService::setWarningMessage(const std::string& text) { warningMessage = text; }

std::string AbstractDebugService::getWarningMessage() { return warningMessage; }

void AbstractDebugService::messageLogged(int level, const std::string&, const std::string& tag,
                                         const std::string& function, int line, const std::string& message) {
  // The console lists messages with their control characters escaped: its
  // text goes to a terminal headless.
  const std::string text =
      Log::escapeControls(message.size() > MAX_MESSAGE_BYTES ? message.substr(0, MAX_MESSAGE_BYTES) : message);
  SPLogMessage collected = std::make_shared<LogMessage>(level, tag, function, line, text);
  std::lock_guard<std::mutex> guard(lock);
  // Read once, so that both tests below see the same value. With 512 messages held and the limit
  // lowered to 100, each new message takes one out and puts one in, so 512 remain until clear.
  const uint32_t limit = maxLogMessages.load();
  // One out per message in: a lowered limit does not shrink the queue.
  if (limit != 0 && messages.size() >= limit) messages.pop_front();
  messages.push_back(std::move(collected));
}

std::shared_ptr<std::vector<SPLogMessage>> AbstractDebugService::getLogMessagesByTag(const std::string& tag) {
  // The result shares ownership of its messages, so they outlive a later clear or their removal
  // from the queue.
  auto found = std::make_shared<std::vector<SPLogMessage>>();
  std::lock_guard<std::mutex> guard(lock);
  for (const SPLogMessage& message : messages) {
    if (message->tag == tag) found->push_back(message);
  }
  return found;
}

size_t AbstractDebugService::getLogMessageCount() {
  std::lock_guard<std::mutex> guard(lock);
  return messages.size();
}

}  // namespace debug
}  // namespace tarvo

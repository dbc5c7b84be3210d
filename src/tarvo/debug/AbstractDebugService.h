// The half of the debug service that needs no screen: the log sink with its
// bounded queue of messages, the overlay's corner, the debug buttons, the
// frame counter switch and the kept texts. A platform class derives from it
// and adds the overlay and the console (show, hide, the properties, refresh,
// dismissConsole and the Service operations stay open).
//
// The log sink. From construction to destruction the service is one of the
// log's listeners, registered through a pointer that does not own it, so the
// log never keeps it alive. Every message of every level reaches
// messageLogged, on the thread that logs (the main thread, the audio thread,
// the thread pool's workers, the sockets' threads); it keeps the message's
// first MAX_MESSAGE_BYTES bytes and, when the queue holds the limit
// (getMaxLogMessages, 512 at start, 0 for none) or more, drops the oldest one
// message before it appends the new one. One lock guards the queue:
// messageLogged, clear and getLogMessagesByTag take it, and the messages are
// never changed once made, so what getLogMessagesByTag returns is read
// without it. The limit is read by logging threads and is atomic. Nothing
// logs while the lock is held (the log calls its listeners under its own
// lock, which is always taken first).
//
// A subclass that overrides messageLogged calls detachFromLog first in its
// own destructor, so that no logging thread calls into it once its members
// start to go; the base destructor detaches too, for the others. A subclass
// whose filter drops every message for a while (an overlay not shown) may
// be made with LISTEN_LATER and attach and detach as its filter opens and
// closes: the log then skips formatting messages that nobody would keep.
//
// Everything else (properties, buttons, texts, the counter, the tick) runs
// on the main thread and takes no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/debug/DebugService.h"
#include "tarvo/debug/LogMessage.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace debug {

class AbstractDebugService : public framework::ApplicationAdapter,
                             public framework::Service,
                             public DebugService,
                             public LogListener {
 public:
  // Registered as "tarvo::debug::AbstractDebugService" (not instantiable).
  static SPClass classObject;

  // The longest text a collected message keeps.
  static constexpr size_t MAX_MESSAGE_BYTES = 512;
  static constexpr uint32_t DEFAULT_MAX_LOG_MESSAGES = 512;

  // One debug action under its name.
  class ButtonCallbackData : public Object {
   public:
    ButtonCallbackData(const std::string& name, const Action& callback) : name(name), callback(callback) {}
    const std::string name;
    const Action callback;
  };
  typedef std::shared_ptr<ButtonCallbackData> SPButtonCallbackData;

  // Whether the service joins the log's listeners as it is made.
  enum LogListening { LISTEN_FROM_START, LISTEN_LATER };

  explicit AbstractDebugService(LogListening listening = LISTEN_FROM_START);
  ~AbstractDebugService() override;

  AbstractDebugService(const AbstractDebugService&) = delete;
  AbstractDebugService& operator=(const AbstractDebugService&) = delete;

  // ApplicationListener: with the frame counter on, advances its timer and
  // sets the property "fps" to the frames a second of the last frame (a
  // UInt32, rounded; 0 when no time passed).
  void applicationTick(const framework::ApplicationEvent& event) override;

  // DebugService
  // Stored as given; the overlay ignores a value outside 0 to 3.
  void setPropertiesLocation(int32_t corner) override;
  int32_t getPropertiesLocation() override;
  void setExtraText(const std::string& text) override;
  std::string getExtraText() override;
  void setMaxLogMessages(uint32_t count) override;
  uint32_t getMaxLogMessages() override;
  void enableFPSCounter() override;
  void disableFPSCounter() override;
  bool isFPSCounterEnabled() override;
  // A name already taken keeps its first action; the action is not checked.
  void addButton(const std::string& name, const Action& action) override;
  // Removes the first button of the name, the others keeping their order.
  void removeButton(const std::string& name) override;
  // Empties the queue of messages.
  void clear() override;
  void setWarningMessage(const std::string& text) override;
  std::string getWarningMessage() override;

  // Runs the action of the first button of the name on the calling thread;
  // nothing for a name without a button.
  virtual void pressButton(const std::string& name);

  // LogListener: collects the message (see the header comment). Any thread.
  void messageLogged(int level, const std::string& levelName, const std::string& tag, const std::string& function,
                     int line, const std::string& message) override;

  // The collected messages whose tag is the given one, byte for byte,
  // oldest first. The messages are shared, not copied. Any thread.
  std::shared_ptr<std::vector<SPLogMessage>> getLogMessagesByTag(const std::string& tag);
  // The number of messages collected now. Any thread.
  size_t getLogMessageCount();
  // The debug buttons in the order of adding.
  const std::vector<SPButtonCallbackData>& getButtons() const { return buttons; }

 protected:
  // Joins the log's listeners; idempotent. Main thread.
  void attachToLog();
  // Leaves the log's listeners; when it returns, no logging thread is in
  // messageLogged any more (the log calls listeners under its lock).
  // Idempotent. Main thread.
  void detachFromLog();

 private:
  // The pointer the log holds: this service, not owned.
  SPLogListener logSink;
  std::mutex lock;
  std::deque<SPLogMessage> messages;
  std::string warningMessage;
  int32_t propertiesLocation = TOP_LEFT;
  std::string extraText;
  std::atomic<uint32_t> maxLogMessages{DEFAULT_MAX_LOG_MESSAGES};
  bool fpsCounterEnabled = false;
  util::SPTimer timer;
  std::vector<SPButtonCallbackData> buttons;
};

typedef std::shared_ptr<AbstractDebugService> SPAbstractDebugService;

}  // namespace debug
}  // namespace tarvo

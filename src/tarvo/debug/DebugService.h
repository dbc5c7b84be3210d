// The debug service's interface: what every other part of the system asks
// of the optional developer service that collects the log, shows named live
// values ("properties", such as the frame rate under "fps") in an overlay on
// the game, keeps debug actions ("buttons") and offers a console of the
// collected messages.
//
// The runtimes and hosts hold it as an SPDebugService and may be given none.
// Every operation runs on the main thread; the log reaches the service's
// collection from any thread through its own listener (AbstractDebugService).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tarvo/Object.h"

namespace tarvo {
namespace debug {

class DebugService;
typedef std::shared_ptr<DebugService> SPDebugService;

class DebugService {
 public:
  // Registered as "tarvo::debug::DebugService" (not instantiable).
  static SPClass classObject;

  // A debug action or a completion: no arguments, no result.
  typedef std::function<void()> Action;

  // The corners of the overlay.
  enum PropertiesLocation : int32_t {
    TOP_LEFT = 0,
    TOP_RIGHT = 1,
    BOTTOM_LEFT = 2,
    BOTTOM_RIGHT = 3,
  };

  virtual ~DebugService();

  // Shows or hides the properties overlay.
  virtual void show() = 0;
  virtual void hide() = 0;
  // Creates or updates the property name with the value's text.
  virtual void setProperty(const std::string& name, const SPObject& value) = 0;
  virtual void removeProperty(const std::string& name) = 0;
  // The overlay's corner (PropertiesLocation); another value is kept and
  // leaves the overlay where it is.
  virtual void setPropertiesLocation(int32_t corner) = 0;
  virtual int32_t getPropertiesLocation() = 0;
  // A text kept for getExtraText; nothing shows it.
  virtual void setExtraText(const std::string& text) = 0;
  virtual std::string getExtraText() = 0;
  // A debug action under a name; a name already taken keeps its first action.
  virtual void addButton(const std::string& name, const Action& action) = 0;
  virtual void removeButton(const std::string& name) = 0;
  // Forgets the collected messages.
  virtual void clear() = 0;
  // Shows the console again with what is collected now.
  virtual void refresh() = 0;
  // Closes the console; completion (may be empty) runs once it is closed.
  virtual void dismissConsole(bool animated, const Action& completion) = 0;
  // The console's reminder for warnings and errors; empty shows none.
  virtual void setWarningMessage(const std::string& text) = 0;
  virtual std::string getWarningMessage() = 0;
  // How many messages are kept; 0 keeps every one.
  virtual void setMaxLogMessages(uint32_t count) = 0;
  virtual uint32_t getMaxLogMessages() = 0;
  // The service's own frame counter, reported as the property "fps".
  virtual void enableFPSCounter() = 0;
  virtual void disableFPSCounter() = 0;
  virtual bool isFPSCounterEnabled() = 0;
};

}  // namespace debug
}  // namespace tarvo

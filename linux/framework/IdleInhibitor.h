// Keeps the desktop from locking or blanking the screen while a game asks
// it to: the session's screen-saver service ("org.freedesktop.ScreenSaver"
// on the session bus, which desktops and their portals provide) is asked to
// inhibit its idle action, and told again when the game lets it go. Without
// a session bus or the service, nothing is held and the reason is logged.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// GIO's bus connection; only the source includes GIO.
typedef struct _GDBusConnection GDBusConnection;

namespace tarvo {
namespace framework {

class IdleInhibitor {
 public:
  // applicationName is what the desktop shows as holding the inhibition;
  // busAddress names a bus to use instead of the session's (tests).
  explicit IdleInhibitor(std::string applicationName, std::string busAddress = std::string());
  ~IdleInhibitor();

  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

  // Asks the service to inhibit the idle lock for reason; true when it is
  // held (also when it already was).
  bool inhibit(const std::string& reason);
  // Lets the idle lock act again; nothing when none is held.
  void release();
  bool isHeld() const { return held; }

 private:
  GDBusConnection* connect();

  const std::string applicationName;
  const std::string busAddress;
  GDBusConnection* connection = nullptr;
  uint32_t cookie = 0;
  bool held = false;
};

}  // namespace framework
}  // namespace tarvo

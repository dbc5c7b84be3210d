// The location service of the Linux platform.
//
// There is no positioning hardware to ask: fixes come from a provider, which
// is a replay file, the host, or both.
// - The replay file is named by the MIRETHJS_LOCATION_REPLAY environment
//   variable when the service is made, or by setReplayFile. Each start plays
//   it from its beginning (see SensorReplay.h): a line holds numbers "t",
//   "longitude" and "latitude" (degrees), and may hold "altitude" (metres),
//   "speed" (metres per second), "horizontalAccuracy" and "verticalAccuracy"
//   (metres), each 0 when absent; or it holds "t" and an "error" text, with
//   an optional integer "code", which reaches the listeners as a location
//   error. A file that cannot be read is reported to the listeners as a
//   location error during start.
// - The host, once it called setHostFeed(true), hands fixes and errors over
//   with feedLocation and feedLocationError.
// Only a started service passes fixes on; a fix becomes the last location
// and reaches the listeners stamped with the time it arrived. Its accuracy
// is the horizontal accuracy plus half the vertical one. Without a provider
// a started service reports nothing.
//
// Authorisation: there is no permission system here. The service counts as
// authorised while in use when it has a provider, and as not yet determined
// otherwise.
//
// Life cycle: init, then start and stop any number of times, then end; end
// stops a started service. Fixes and the last location belong to one
// init-end span.
//
// Threads: main thread only, the thread of the scheduler given at
// construction, on whose main loop the replay plays.
#pragma once

#include <memory>
#include <string>

#include "tarvo/location/AbstractLocationManager.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace location {

class SensorReplay;

class LinuxLocationManager : public AbstractLocationManager {
 public:
  // A fix as a provider reports it.
  struct Fix {
    double longitude = 0;
    double latitude = 0;
    double altitude = 0;
    double speed = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
  };

  // The environment variable naming the replay file.
  static constexpr const char* REPLAY_VARIABLE = "MIRETHJS_LOCATION_REPLAY";

  explicit LinuxLocationManager(const util::SPScheduler& scheduler);
  // Logs an error when the service was not stopped and ended first.
  ~LinuxLocationManager() override;

  LinuxLocationManager(const LinuxLocationManager&) = delete;
  LinuxLocationManager& operator=(const LinuxLocationManager&) = delete;

  void init() override;
  void end() override;
  bool isInitialized() override;
  void start() override;
  void stop() override;
  bool isStarted() override;
  SPLocation getLastLocation() override;
  int32_t getAuthorizationStatus() override;

  // The replay file played from the next start on; empty for none.
  void setReplayFile(const std::string& path);
  const std::string& getReplayFile() const { return replayFile; }
  // Whether the host provides fixes through feedLocation.
  void setHostFeed(bool enabled);
  bool hasProvider() const;

  // The host's fix and error. Passed on only while the service is started
  // and the host feed is on; ignored otherwise (a warning when the host
  // feed is off).
  void feedLocation(const Fix& fix);
  void feedLocationError(const SPError& error);

 private:
  void deliverFix(const Fix& fix);
  bool acceptsHostFeed();

  const std::unique_ptr<SensorReplay> replay;
  std::string replayFile;
  bool hostFeed = false;
  bool initialized = false;
  bool running = false;
  SPLocation lastLocation;
};

typedef std::shared_ptr<LinuxLocationManager> SPLinuxLocationManager;

}  // namespace location
}  // namespace tarvo

// The compass service of the Linux platform.
//
// There is no magnetometer to ask: headings come from a provider, which is
// a replay file, the host, or both.
// - The replay file is named by the MIRETHJS_HEADING_REPLAY environment
//   variable when the service is made, or by setReplayFile. Each start plays
//   it from its beginning (see SensorReplay.h): a line holds numbers "t",
//   "trueHeading" and "magneticHeading", and may hold "headingAccuracy"
//   (degrees, 0 when absent).
// - The host, once it called setHostFeed(true), hands headings over with
//   feedHeading.
// Only a started compass passes headings on; a heading reaches the
// listeners stamped with the time it arrived.
//
// Without a provider the compass is not available: every start tells the
// listeners "Compass not available on this device" and leaves it stopped. A
// replay file that cannot be read is told to the listeners the same way,
// with its own message, and the compass stays stopped. There is no
// calibration screen to show, so the calibration switch is only kept.
//
// Threads: main thread only, the thread of the scheduler given at
// construction, on whose main loop the replay plays.
#pragma once

#include <memory>
#include <string>

#include "tarvo/location/AbstractCompassManager.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace location {

class SensorReplay;

class LinuxCompassManager : public AbstractCompassManager {
 public:
  // A heading as a provider reports it, in degrees.
  struct Reading {
    double trueHeading = 0;
    double magneticHeading = 0;
    double headingAccuracy = 0;
  };

  // The environment variable naming the replay file.
  static constexpr const char* REPLAY_VARIABLE = "MIRETHJS_HEADING_REPLAY";

  explicit LinuxCompassManager(const util::SPScheduler& scheduler);
  // Stops a started compass.
  ~LinuxCompassManager() override;

  LinuxCompassManager(const LinuxCompassManager&) = delete;
  LinuxCompassManager& operator=(const LinuxCompassManager&) = delete;

  void start() override;
  void stop() override;
  bool isStarted() override;
  // Whether there is a provider.
  bool isAvailable() override;

  // The replay file played from the next start on; empty for none.
  void setReplayFile(const std::string& path);
  const std::string& getReplayFile() const { return replayFile; }
  // Whether the host provides headings through feedHeading.
  void setHostFeed(bool enabled);

  // The host's heading. Passed on only while the compass is started and the
  // host feed is on; ignored otherwise (a warning when the host feed is off).
  void feedHeading(const Reading& reading);

 private:
  void deliver(const Reading& reading);

  const std::unique_ptr<SensorReplay> replay;
  std::string replayFile;
  bool hostFeed = false;
  bool running = false;
};

typedef std::shared_ptr<LinuxCompassManager> SPLinuxCompassManager;

}  // namespace location
}  // namespace tarvo

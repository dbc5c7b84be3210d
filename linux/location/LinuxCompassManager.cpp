/*
 * Turns headings from a replay file or from the host into Heading objects for the compass
 * listeners. Both routes end in deliver: replayed lines arrive through the handler that start
 * gives to SensorReplay, host readings through feedHeading. The running flag gates the host's
 * readings, while replayed ones end because stop withdraws them from the replay. Unlike in the
 * location manager, a stop without a start simply returns instead of throwing.
 */
#include "linux/location/LinuxCompassManager.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "linux/location/SensorReplay.h"
#include "linux/util/LinuxDateTime.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace location {

namespace {

// What the listeners are told when the replay file cannot be read; the log
// names the file.
const char* const REPLAY_UNREADABLE = "The heading replay cannot be read";

bool isFiniteNumber(const Json::Value& value) { return value.isNumeric() && std::isfinite(value.asDouble()); }

// Why a replay line is not a heading, or the empty string.
std::string checkReplayLine(const Json::Value& line) {
  // A missing key reads as a null value, which is not numeric, so an absent heading is refused
  // just like one given as text.
  for (const char* key : {"trueHeading", "magneticHeading"}) {
    if (!isFiniteNumber(line[key])) return std::string("no number \"") + key + "\"";
  }
  if (line.isMember("headingAccuracy") && !isFiniteNumber(line["headingAccuracy"])) {
    return "\"headingAccuracy\" is not a number";
  }
  return std::string();
}

util::SPDateTime now() {
  struct timespec time;
  clock_gettime(CLOCK_REALTIME, &time);
  return std::make_shared<util::LinuxDateTime>(time);
}

}  // namespace

LinuxCompassManager::LinuxCompassManager(const util::SPScheduler& scheduler) : replay(new SensorReplay(scheduler)) {
  const char* path = std::getenv(REPLAY_VARIABLE);
  if (path != nullptr) replayFile = path;
}

LinuxCompassManager::~LinuxCompassManager() {
  if (running) stop();
}

void LinuxCompassManager::start() {
  if (!isAvailable()) {
    notifyCompassError(Error::New("Compass not available on this device"));
    return;
  }
  if (running) return;
  if (!replayFile.empty()) {
    std::string error;
    const bool playing = replay->play(
        replayFile, &checkReplayLine,
        [this](const Json::Value& line) {
          Reading reading;
          reading.trueHeading = line["trueHeading"].asDouble();
          reading.magneticHeading = line["magneticHeading"].asDouble();
          reading.headingAccuracy = line.get("headingAccuracy", 0).asDouble();
          deliver(reading);
        },
        error);
    // The compass is still stopped at this point, even when the host feed is on, so a later start
    // tries the file again.
    if (!playing) {
      VREK_LOG_ERROR("%s", error.c_str());
      notifyCompassError(Error::New(REPLAY_UNREADABLE));
      return;
    }
  }
  // Set only once playing has begun. Replayed headings cannot come before this, because play hands
  // nothing over during its own call.
  running = true;
}

void LinuxCompassManager::stop() {
  if (!running) return;
  running = false;
  replay->stop();
}

bool LinuxCompassManager::isStarted() { return running; }

// Only asks whether a path is set; whether the file can be read shows when start plays it.
bool LinuxCompassManager::isAvailable() { return hostFeed || !replayFile.empty(); }

void LinuxCompassManager::setReplayFile(const std::string& path) { replayFile = path; }

void LinuxCompassManager::setHostFeed(bool enabled) { hostFeed = enabled; }

void LinuxCompassManager::feedHeading(const Reading& reading) {
  if (!hostFeed) {
    VREK_LOG_WARNING("A heading from the host is ignored: the host feed is off");
    return;
  }
  // A stopped compass drops the reading without a warning.
  if (running) deliver(reading);
}

void LinuxCompassManager::deliver(const Reading& reading) {
  SPHeading heading = std::make_shared<Heading>();
  heading->trueHeading = reading.trueHeading;
  heading->magneticHeading = reading.magneticHeading;
  heading->headingAccuracy = reading.headingAccuracy;
  heading->timestamp = now();
  notifyHeadingUpdated(heading);
}

}  // namespace location
}  // namespace tarvo

/*
 * Runs the location service as a small state machine and passes fixes and errors from a replay
 * file or the host to the listeners. The initialized and running flags hold the state, and init,
 * end, start and stop throw when called out of order. Replayed lines are checked while the file is
 * read, then turned into a Fix or an error by the handler given in start; host input passes
 * acceptsHostFeed first. Fixes from both routes meet in deliverFix, which also records the last
 * location.
 */
#include "linux/location/LinuxLocationManager.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "linux/location/SensorReplay.h"
#include "linux/util/LinuxDateTime.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace location {

namespace {

const char* const NOT_INITIALIZED = "The location manager has not been initialized yet";
// What the listeners are told when the replay file cannot be read; the log
// names the file.
const char* const REPLAY_UNREADABLE = "The location replay cannot be read";

bool isFiniteNumber(const Json::Value& value) { return value.isNumeric() && std::isfinite(value.asDouble()); }

// Why a replay line is neither a fix nor an error, or the empty string.
std::string checkReplayLine(const Json::Value& line) {
  // An "error" key decides the kind of the line: any coordinates beside it are neither checked nor
  // used.
  if (line.isMember("error")) {
    if (!line["error"].isString()) return "\"error\" is not a text";
    // Ensures that the handler's asInt can convert the value: 2147483648, one past the largest
    // int, is refused here.
    if (line.isMember("code") && !line["code"].isInt()) return "\"code\" is not a 32-bit integer";
    return std::string();
  }
  for (const char* key : {"longitude", "latitude"}) {
    if (!isFiniteNumber(line[key])) return std::string("no number \"") + key + "\"";
  }
  // Optional keys are judged by presence, so "altitude": null is refused and not read as 0.
  for (const char* key : {"altitude", "speed", "horizontalAccuracy", "verticalAccuracy"}) {
    if (line.isMember(key) && !isFiniteNumber(line[key])) return std::string("\"") + key + "\" is not a number";
  }
  return std::string();
}

// Relies on checkReplayLine having accepted the line, so a key that is present holds a finite
// number.
double numberOr0(const Json::Value& line, const char* key) { return line.isMember(key) ? line[key].asDouble() : 0; }

util::SPDateTime now() {
  struct timespec time;
  clock_gettime(CLOCK_REALTIME, &time);
  return std::make_shared<util::LinuxDateTime>(time);
}

}  // namespace

LinuxLocationManager::LinuxLocationManager(const util::SPScheduler& scheduler)
    : replay(new SensorReplay(scheduler)) {
  const char* path = std::getenv(REPLAY_VARIABLE);
  if (path != nullptr) replayFile = path;
}

// Only reports the misuse. Playing still ends, because destroying the replay member stops it, so
// its handler cannot reach this object afterwards.
LinuxLocationManager::~LinuxLocationManager() {
  if (initialized || running) {
    VREK_LOG_ERROR("The location manager is destroyed without being stopped and ended");
  }
}

void LinuxLocationManager::init() {
  if (initialized) {
    VREK_THROW(IllegalStateException, "Trying to initialize an already initialized LocationManager instance.");
  }
  lastLocation.reset();
  initialized = true;
}

void LinuxLocationManager::end() {
  if (!initialized) {
    VREK_THROW(IllegalStateException, "Trying to finalize a non initialized LocationManager instance.");
  }
  // A service ended while started would otherwise stay started for good:
  // the next init could not start it again.
  if (running) stop();
  lastLocation.reset();
  initialized = false;
}

bool LinuxLocationManager::isInitialized() { return initialized; }

void LinuxLocationManager::start() {
  if (!initialized) VREK_THROW(IllegalStateException, NOT_INITIALIZED);
  if (running) VREK_THROW(IllegalStateException, "Trying to start an already started location manager");
  // Set before the replay is tried and kept when that fails: the host can still feed fixes, and a
  // matching stop is still due. A listener told of the failure below already sees a started
  // service.
  running = true;
  if (replayFile.empty()) {
    // Not an error, because the host feed is looked at for each fix: switching it on later takes
    // effect without a new start. A replay file set later waits for the next start.
    if (!hostFeed) VREK_LOG_INFO("No location provider: the location manager reports no position");
    return;
  }
  std::string error;
  const bool playing = replay->play(
      replayFile, &checkReplayLine,
      [this](const Json::Value& line) {
        if (line.isMember("error")) {
          notifyLocationError(Error::New(line["error"].asString(), line.get("code", 0).asInt()));
          return;
        }
        Fix fix;
        fix.longitude = line["longitude"].asDouble();
        fix.latitude = line["latitude"].asDouble();
        fix.altitude = numberOr0(line, "altitude");
        fix.speed = numberOr0(line, "speed");
        fix.horizontalAccuracy = numberOr0(line, "horizontalAccuracy");
        fix.verticalAccuracy = numberOr0(line, "verticalAccuracy");
        deliverFix(fix);
      },
      error);
  if (!playing) {
    VREK_LOG_ERROR("%s", error.c_str());
    // Called from within start, before it returns to its caller.
    notifyLocationError(Error::New(REPLAY_UNREADABLE));
  }
}

void LinuxLocationManager::stop() {
  if (!initialized) VREK_THROW(IllegalStateException, NOT_INITIALIZED);
  if (!running) VREK_THROW(IllegalStateException, "Trying to stop a non running location manager");
  replay->stop();
  running = false;
}

bool LinuxLocationManager::isStarted() { return running; }

SPLocation LinuxLocationManager::getLastLocation() { return lastLocation; }

// Worked out from the providers at each call, whether or not the service is initialized or
// started, so it changes as soon as a provider is set or withdrawn.
int32_t LinuxLocationManager::getAuthorizationStatus() {
  // Authorised while in use counts as granted: it is what the service asks
  // for, and fixes arrive under it.
  return hasProvider() ? AUTHORIZATION_GRANTED : AUTHORIZATION_NOT_DETERMINED;
}

void LinuxLocationManager::setReplayFile(const std::string& path) { replayFile = path; }

void LinuxLocationManager::setHostFeed(bool enabled) { hostFeed = enabled; }

bool LinuxLocationManager::hasProvider() const { return hostFeed || !replayFile.empty(); }

void LinuxLocationManager::feedLocation(const Fix& fix) {
  if (acceptsHostFeed()) deliverFix(fix);
}

void LinuxLocationManager::feedLocationError(const SPError& error) {
  if (acceptsHostFeed()) notifyLocationError(error);
}

// The feed switch is tested first, so the warning appears even on a stopped service; with the feed
// on, a stopped service drops the input silently.
bool LinuxLocationManager::acceptsHostFeed() {
  if (!hostFeed) {
    VREK_LOG_WARNING("A location from the host is ignored: the host feed is off");
    return false;
  }
  return running;
}

void LinuxLocationManager::deliverFix(const Fix& fix) {
  SPLocation location = std::make_shared<Location>();
  location->longitude = fix.longitude;
  location->latitude = fix.latitude;
  location->altitude = fix.altitude;
  location->timestamp = now();
  location->speed = fix.speed;
  // For example, 10 m horizontal and 6 m vertical give 10 + 0.5 * 6 = 13.
  location->accuracy = fix.horizontalAccuracy + 0.5 * fix.verticalAccuracy;
  // Stored before the listeners are told, so one that calls getLastLocation gets this fix and not
  // the previous one.
  lastLocation = location;
  notifyLocationUpdated(location);
}

}  // namespace location
}  // namespace tarvo

// Plays a replay file of sensor readings on the main loop.
//
// A replay file holds one JSON object per line, each a reading stamped with
// "t", the seconds from the start of the playing at which it is due, for
// example {"t": 0.5, "latitude": 48.85, "longitude": 2.35}. The sensor
// service checks what else a line must hold. Blank lines are skipped; a line
// that is not such an object, or that the service refuses, is skipped with a
// warning naming the file, the line number and the reason. Readings play in
// file order: each is handed to the handler by a delayed call of the
// scheduler at its due time (at once when that has passed, as for a line
// stamped earlier than the one before it), never inside play itself.
//
// Threads: main thread only, the scheduler's main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace location {

class SensorReplay {
 public:
  // Answers why a line cannot be played, or the empty string when it can.
  typedef std::function<std::string(const Json::Value& line)> Check;
  typedef std::function<void(const Json::Value& line)> Handler;

  explicit SensorReplay(const util::SPScheduler& scheduler);
  // Stops the playing.
  ~SensorReplay();

  SensorReplay(const SensorReplay&) = delete;
  SensorReplay& operator=(const SensorReplay&) = delete;

  // Stops any playing, reads path and starts playing its readings to
  // handler. False, with why in error and nothing playing, when the file
  // cannot be read.
  bool play(const std::string& path, const Check& check, const Handler& handler, std::string& error);
  // Withdraws the pending reading; nothing more is handed to the handler,
  // also when stop is called from inside it.
  void stop();

 private:
  struct Reading {
    double t = 0;
    Json::Value line;
  };
  // Shared with the pending delayed call, which holds it weakly: a call
  // that outlives its playing finds it gone or stopped and does nothing.
  struct Playback {
    util::SPScheduler scheduler;
    std::vector<Reading> readings;
    size_t next = 0;
    Handler handler;
    // Monotonic microseconds at which the playing started.
    int64_t startTime = 0;
    uint64_t pendingTask = 0;
    bool stopped = false;
  };

  static void scheduleNext(const std::shared_ptr<Playback>& playback);
  static void playNext(const std::weak_ptr<Playback>& weakPlayback);

  const util::SPScheduler scheduler;
  std::shared_ptr<Playback> current;
};

}  // namespace location
}  // namespace tarvo

/*
 * Reads a whole replay file up front, keeps the usable lines in a Playback and hands them out one
 * at a time through delayed calls. play builds the Playback and calls scheduleNext; playNext then
 * schedules the following reading before calling the handler, so at most one call is pending. Each
 * play has its own Playback, so a late call from an earlier one cannot disturb the current one.
 */
#include "linux/location/SensorReplay.h"

#include <glib.h>
#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "tarvo/Log.h"

namespace tarvo {
namespace location {

namespace {

// The longest wait the scheduler is asked for, in milliseconds (about 49
// days).
constexpr double LONGEST_DELAY_MILLISECONDS = 4294967295.0;

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

// Parses one line into a playable reading, or answers why it is not one.
std::string parseLine(const std::string& text, const SensorReplay::Check& check, Json::Value& line, double& t) {
  Json::CharReaderBuilder builder;
  // Strict mode also refuses comments, repeated keys and text after the object.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &line, &errors) || !line.isObject()) {
    return "not a JSON object";
  }
  const Json::Value& stamp = line["t"];
  if (!stamp.isNumeric()) return "no number \"t\"";
  t = stamp.asDouble();
  if (!std::isfinite(t) || t < 0) return "\"t\" is not a time from 0 on";
  return check ? check(line) : std::string();
}

}  // namespace

SensorReplay::SensorReplay(const util::SPScheduler& scheduler) : scheduler(scheduler) {}

SensorReplay::~SensorReplay() { stop(); }

bool SensorReplay::play(const std::string& path, const Check& check, const Handler& handler, std::string& error) {
  // Comes before the file is opened, so a failed play also ends the earlier playing.
  stop();
  std::ifstream file(path);
  if (!file) {
    error = "Cannot open the replay file " + path;
    return false;
  }
  std::shared_ptr<Playback> playback = std::make_shared<Playback>();
  playback->scheduler = scheduler;
  playback->handler = handler;
  std::string text;
  // Blank and skipped lines count too, so the number in a warning is the line's place in the file.
  for (size_t number = 1; std::getline(file, text); ++number) {
    if (isBlank(text)) continue;
    Reading reading;
    const std::string refusal = parseLine(text, check, reading.line, reading.t);
    if (!refusal.empty()) {
      VREK_LOG_WARNING("Skipping line %zu of the replay file %s: %s", number, path.c_str(), refusal.c_str());
      continue;
    }
    playback->readings.push_back(std::move(reading));
  }
  // Reaching the end of the file sets other flags; bad tells of a real read error, which discards
  // the readings gathered so far.
  if (file.bad()) {
    error = "Cannot read the replay file " + path;
    return false;
  }
  VREK_LOG_DEBUG("Playing %zu readings of the replay file %s", playback->readings.size(), path.c_str());
  playback->startTime = g_get_monotonic_time();
  current = playback;
  // With no usable readings this schedules nothing, and play still succeeds.
  scheduleNext(playback);
  return true;
}

void SensorReplay::stop() {
  if (!current) return;
  const std::shared_ptr<Playback> playback = current;
  current.reset();
  playback->stopped = true;
  // Zero means that no call is pending. Inside a handler this is already the call for the next
  // reading.
  if (playback->pendingTask != 0) playback->scheduler->cancelFunctionCallAfterDelay(playback->pendingTask);
  playback->pendingTask = 0;
}

void SensorReplay::scheduleNext(const std::shared_ptr<Playback>& playback) {
  if (playback->stopped || playback->next >= playback->readings.size()) return;
  // Due times count from the start of the playing, not from the previous reading, so delays do not
  // add up.
  const double due = static_cast<double>(playback->startTime) + playback->readings[playback->next].t * 1e6;
  // Rounded up so that a reading is not early: 498.8 ms left becomes a wait of 499.
  const double waitMilliseconds = std::ceil((due - static_cast<double>(g_get_monotonic_time())) / 1000.0);
  // The cap is applied before the conversion, which would be undefined for a value too large for
  // the integer.
  const uint64_t delay =
      waitMilliseconds <= 0 ? 0 : static_cast<uint64_t>(std::min(waitMilliseconds, LONGEST_DELAY_MILLISECONDS));
  const std::weak_ptr<Playback> weakPlayback = playback;
  playback->pendingTask =
      playback->scheduler->scheduleFunctionCallAfterDelay([weakPlayback] { playNext(weakPlayback); }, delay);
}

void SensorReplay::playNext(const std::weak_ptr<Playback>& weakPlayback) {
  // Holding the Playback here keeps the handler and the reading alive even if the handler calls
  // stop or play.
  const std::shared_ptr<Playback> playback = weakPlayback.lock();
  if (!playback || playback->stopped) return;
  playback->pendingTask = 0;
  // Advances first, so scheduleNext looks at the following reading; the list no longer changes, so
  // the reference stays valid.
  const Reading& reading = playback->readings[playback->next++];
  // Scheduled first, so that a handler's exception (which the scheduler
  // logs) does not end the playing, and a stop inside the handler withdraws
  // the next reading.
  scheduleNext(playback);
  playback->handler(reading.line);
}

}  // namespace location
}  // namespace tarvo

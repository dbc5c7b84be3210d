/*
 * Loads a replay file into a list of readings and finds the one in force at a given time. load
 * parses line by line and raises any time that runs backwards, because readingAt's binary search
 * needs times in ascending order. The public constructor takes its list as it is, so a caller that
 * bypasses load must pass sorted times.
 */
#include "linux/input/MotionReplay.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <utility>

#include "tarvo/Log.h"

namespace tarvo {
namespace input {

namespace {

bool isBlank(const std::string& line) {
  // A file with CRLF line ends leaves '\r' on its empty lines, so it counts as blank; an empty
  // string is blank too.
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// A finite number under key, or false.
bool readNumber(const Json::Value& object, const char* key, double& number) {
  // A missing key yields a null value, which is not numeric, so it fails just like a wrong type.
  const Json::Value& value = object[key];
  if (!value.isNumeric()) return false;
  number = value.asDouble();
  return std::isfinite(number);
}

// The reading on line, or the reason it is not one.
bool parseLine(const std::string& line, const MotionReplay::Fields& fields, MotionReplay::Reading& reading,
               std::string& reason) {
  Json::CharReaderBuilder builder;
  // Strict mode also rejects comments, repeated keys and text after the object.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value object;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &object, &errors)) {
    reason = "not JSON";
    return false;
  }
  if (!object.isObject()) {
    reason = "not a JSON object";
    return false;
  }
  if (!readNumber(object, "t", reading.time) || reading.time < 0) {
    reason = "\"t\" is not a finite number of seconds from the start";
    return false;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!readNumber(object, fields[i], reading.values[i])) {
      reason = std::string("\"") + fields[i] + "\" is not a finite number";
      return false;
    }
  }
  return true;
}

}  // namespace

SPMotionReplay MotionReplay::load(const std::string& path, const Fields& fields) {
  std::ifstream file(path);
  if (!file) {
    VREK_LOG_WARNING("The motion replay file %s cannot be read", path.c_str());
    return SPMotionReplay();
  }
  std::vector<Reading> readings;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Counted before blank lines are skipped, so that warnings give the line's real place in the
    // file.
    ++number;
    if (isBlank(line)) continue;
    Reading reading{};
    std::string reason;
    if (parseLine(line, fields, reading, reason)) {
      // A reading stamped before the previous one follows it at once.
      if (!readings.empty() && reading.time < readings.back().time) reading.time = readings.back().time;
      readings.push_back(reading);
    } else {
      VREK_LOG_WARNING("Skipping line %d of the motion replay file %s: %s", number, path.c_str(), reason.c_str());
    }
  }
  VREK_LOG_INFO("Motion replay file %s: %zu readings", path.c_str(), readings.size());
  // A file without one usable line still gives a replay, not null; its readingAt then answers null
  // for every time.
  return std::make_shared<MotionReplay>(std::move(readings));
}

MotionReplay::MotionReplay(std::vector<Reading> readings) : readings(std::move(readings)) {}

const MotionReplay::Reading* MotionReplay::readingAt(double seconds) const {
  // Finds the first reading later than seconds; the one before it is in force. With times 0, 0.5,
  // 0.5 and 2, asking for 0.5 stops at 2 and returns the second 0.5.
  auto after = std::upper_bound(readings.begin(), readings.end(), seconds,
                                [](double time, const Reading& reading) { return time < reading.time; });
  if (after == readings.begin()) return nullptr;
  return &*(after - 1);
}

}  // namespace input
}  // namespace tarvo

// Readings of a motion sensor replayed from a file, standing in for the
// device's sensor.
//
// The file holds one JSON object per line: "t", the reading's time in
// seconds from the start of the replay, and one number for each of the
// sensor's three values, for instance
//   {"t": 0.016, "x": 0.1, "y": 0, "z": -1}
// Readings take effect in file order: one stamped before the reading above
// it takes effect at that reading's time, replacing it. Empty lines are
// ignored; a line that is not such an object (bad JSON, a missing or
// non-numeric value, a negative or non-finite time) is skipped with a
// warning naming the file and the line. A reading stays in force from its
// time until the next one's; the last one stays in force after the file
// ends, as a device at rest keeps reporting its state.
//
// Immutable once loaded; any thread may read it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace input {

class MotionReplay;
typedef std::shared_ptr<const MotionReplay> SPMotionReplay;

class MotionReplay {
 public:
  typedef std::array<double, 3> Values;
  // The names of the three values on each line, in the order of Values.
  typedef std::array<const char*, 3> Fields;

  struct Reading {
    double time;
    Values values;
  };

  // The readings of the file at path; null, with a warning, when the file
  // cannot be read.
  static SPMotionReplay load(const std::string& path, const Fields& fields);

  explicit MotionReplay(std::vector<Reading> readings);

  // The reading in force at the given time: the last one whose time is not
  // after it; null before the first reading and for a file without one.
  const Reading* readingAt(double seconds) const;

  size_t size() const { return readings.size(); }

 private:
  std::vector<Reading> readings;
};

}  // namespace input
}  // namespace tarvo

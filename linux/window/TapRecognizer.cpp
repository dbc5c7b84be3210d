/*
 * Turns the phases of fingers into taps by following one candidate finger. began makes a lone
 * finger the candidate and settles at once whether its tap would complete a pair; movement,
 * another finger or a cancel spoils it, and ended hands out the taps. The last single tap's place
 * and time link one press to the next.
 */
#include "linux/window/TapRecognizer.h"

#include <cmath>

namespace tarvo {
namespace window {

namespace {

float distance(const Point2D& a, const Point2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TapRecognizer::TapRecognizer() = default;

TapRecognizer::TapRecognizer(const Settings& settings) : settings(settings) {}

void TapRecognizer::began(uintptr_t finger, const Point2D& location, uint32_t time) {
  // A repeated press of a finger already down changes nothing.
  if (!down.insert(finger).second) return;
  if (down.size() > 1) {
    // Lifting the extra finger does not restore the candidate; that takes a press with no other
    // finger down.
    candidate = false;
    hasLastTap = false;
    return;
  }
  candidate = true;
  candidateFinger = finger;
  pressedAt = location;
  // Unsigned difference: wraps correctly, and a time that went backwards
  // is far in the past.
  candidateSecond = hasLastTap && static_cast<uint32_t>(time - lastTapTime) <= settings.doubleTapInterval &&
                    distance(location, lastTapAt) <= settings.doubleTapDistance;
}

void TapRecognizer::moved(uintptr_t finger, const Point2D& location) {
  if (candidate && finger == candidateFinger && distance(location, pressedAt) > settings.maximumMovement) {
    candidate = false;
    hasLastTap = false;
  }
}

std::vector<TapRecognizer::Tap> TapRecognizer::ended(uintptr_t finger, const Point2D& location, uint32_t time) {
  std::vector<Tap> taps;
  if (down.erase(finger) == 0) return taps;
  if (!candidate || finger != candidateFinger) return taps;
  candidate = false;
  // The release may lie at a place that moved was never told about.
  if (distance(location, pressedAt) > settings.maximumMovement) {
    hasLastTap = false;
    return taps;
  }
  Tap tap;
  tap.location = location;
  taps.push_back(tap);
  if (candidateSecond) {
    tap.isDouble = true;
    taps.push_back(tap);
    hasLastTap = false;
  } else {
    hasLastTap = true;
    lastTapAt = location;
    // Kept unadjusted for began's wrapping difference: a release at 4294967290 and a press at 10
    // are 16 ms apart.
    lastTapTime = time;
  }
  return taps;
}

void TapRecognizer::cancelled(uintptr_t finger) {
  if (down.erase(finger) == 0) return;
  if (candidate && finger == candidateFinger) candidate = false;
  hasLastTap = false;
}

}  // namespace window
}  // namespace tarvo

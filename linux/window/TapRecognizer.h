// Recognises taps and double taps in the touches of one view.
//
// A tap is one finger pressed and released without moving further than
// maximumMovement from where it was pressed, while no other finger is down
// (a second finger spoils the taps of both). A double tap is a tap whose
// press begins within doubleTapInterval of the release of the tap before it
// and within doubleTapDistance of it; the tap after a double tap starts a
// new pair. Recognition never holds touches back: a double tap also gives
// both single taps, as the page's click-click-dblclick expects.
//
// The caller feeds every finger's phases with the event times of the
// platform (milliseconds; only differences count, and they may wrap).
// Fingers that were never seen to begin are ignored. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace window {

class TapRecognizer {
 public:
  struct Settings {
    // Points a finger may move between its press and its release.
    float maximumMovement = 10;
    // Milliseconds from a tap's release to the next press of a double tap.
    uint32_t doubleTapInterval = 400;
    // Points between a tap and the next press of a double tap.
    float doubleTapDistance = 20;
  };

  struct Tap {
    bool isDouble = false;
    // Where the finger was released, in the view's points.
    Point2D location;
  };

  TapRecognizer();
  explicit TapRecognizer(const Settings& settings);

  void began(uintptr_t finger, const Point2D& location, uint32_t time);
  void moved(uintptr_t finger, const Point2D& location);
  // The taps the release completes, in order: none, a single tap, or a
  // single tap and then a double tap.
  std::vector<Tap> ended(uintptr_t finger, const Point2D& location, uint32_t time);
  void cancelled(uintptr_t finger);

  const Settings& getSettings() const { return settings; }

 private:
  Settings settings;
  std::set<uintptr_t> down;
  // The finger that may become a tap.
  bool candidate = false;
  uintptr_t candidateFinger = 0;
  Point2D pressedAt;
  bool candidateSecond = false;
  // The last single tap that may start a double tap.
  bool hasLastTap = false;
  Point2D lastTapAt;
  uint32_t lastTapTime = 0;
};

}  // namespace window
}  // namespace tarvo

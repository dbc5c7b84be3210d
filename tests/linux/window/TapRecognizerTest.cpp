// Tap and double-tap recognition over synthetic finger sequences.
#include "linux/window/TapRecognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace window {
namespace {

// Replays scripted finger sequences through a TapRecognizer and compares the taps it reports,
// written as text, with an expected list. A table of rows holds the sequences, and recognise()
// turns each step into one call: began, moved, ended or cancelled. Taps are collected only from
// what ended() returns, so a tap can appear only at a release. Times are part of the data and no
// clock is read, so a press held for 3000 ms costs the test no waiting.
enum Phase { DOWN, MOVE, UP, CANCEL };

struct Step {
  Phase phase;
  // Tells apart fingers that are down together; a later touch may reuse the number or bring a new
  // one.
  uintptr_t finger;
  // Not read for CANCEL, which passes on the finger alone.
  float x, y;
  // Milliseconds in 32 bits, so they may wrap past 4294967295 to 0. Only DOWN and UP hand the time
  // on.
  uint32_t time;
};

// Runs the steps and writes each recognised tap as "single x,y" or
// "double x,y".
std::vector<std::string> recognise(const std::vector<Step>& steps) {
  // A fresh recognizer for each sequence, so half a double tap left by one row cannot pair up with
  // the first tap of the next.
  TapRecognizer recognizer;  // 10 points of movement, 400 ms, 20 points
  std::vector<std::string> taps;
  for (const Step& step : steps) {
    const Point2D at(step.x, step.y);
    switch (step.phase) {
      case DOWN:
        recognizer.began(step.finger, at, step.time);
        break;
      case MOVE:
        recognizer.moved(step.finger, at);
        break;
      case UP:
        // One release can yield two taps: the release that completes a pair gives the single tap
        // first and then the double. The order is kept, since the rows compare it.
        for (const TapRecognizer::Tap& tap : recognizer.ended(step.finger, at, step.time)) {
          // The cast drops any fraction, so the rows use whole coordinates.
          taps.push_back(std::string(tap.isDouble ? "double " : "single ") +
                         std::to_string(static_cast<int>(tap.location.x)) + "," +
                         std::to_string(static_cast<int>(tap.location.y)));
        }
        break;
      case CANCEL:
        recognizer.cancelled(step.finger);
        break;
    }
  }
  return taps;
}

TEST(TapRecognizerTest, RecognisesTapsAndDoubleTaps) {
  struct Row {
    const char* label;
    std::vector<Step> steps;
    // Compared in order and in full; an empty list means that no tap may be reported.
    std::vector<std::string> taps;
  };
  // The limits are inclusive. Jitter from 10,10 to 16,18 is 6 and 8 points, a distance of exactly
  // 10, and still a tap. The pair interval runs from the first release to the second press: 50 to
  // 450 is 400 ms and pairs, 50 to 451 does not. In the wrapping row, 4294967100 to 50 is 246 ms
  // in unsigned arithmetic, so it pairs; 1050 back to 900 must not.
  const Row rows[] = {
      {"a press and release in place is a tap", {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 80}}, {"single 10,10"}},
      {"a tap held long is still a tap", {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 3000}}, {"single 10,10"}},
      {"jitter within 10 points is still a tap, at the release",
       {{DOWN, 1, 10, 10, 0}, {MOVE, 1, 16, 18, 20}, {UP, 1, 16, 18, 40}},
       {"single 16,18"}},
      {"a drag is no tap, even when it comes back",
       {{DOWN, 1, 10, 10, 0}, {MOVE, 1, 40, 10, 20}, {MOVE, 1, 10, 10, 40}, {UP, 1, 10, 10, 60}},
       {}},
      {"a release away from the press is no tap", {{DOWN, 1, 10, 10, 0}, {UP, 1, 30, 10, 40}}, {}},
      {"two quick taps in place: two single taps, then the double tap",
       {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 50}, {DOWN, 1, 12, 11, 200}, {UP, 1, 12, 11, 250}},
       {"single 10,10", "single 12,11", "double 12,11"}},
      {"the second press just inside the interval",
       {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 50}, {DOWN, 1, 10, 10, 450}, {UP, 1, 10, 10, 500}},
       {"single 10,10", "single 10,10", "double 10,10"}},
      {"the second press too late", {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 50}, {DOWN, 1, 10, 10, 451}, {UP, 1, 10, 10, 500}},
       {"single 10,10", "single 10,10"}},
      {"the second press too far away",
       {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 50}, {DOWN, 1, 40, 10, 100}, {UP, 1, 40, 10, 150}},
       {"single 10,10", "single 40,10"}},
      {"a third tap starts a new pair; the fourth completes it",
       {{DOWN, 1, 5, 5, 0}, {UP, 1, 5, 5, 10}, {DOWN, 1, 5, 5, 100}, {UP, 1, 5, 5, 110},
        {DOWN, 1, 5, 5, 200}, {UP, 1, 5, 5, 210}, {DOWN, 1, 5, 5, 300}, {UP, 1, 5, 5, 310}},
       {"single 5,5", "single 5,5", "double 5,5", "single 5,5", "single 5,5", "double 5,5"}},
      {"a drag between two taps breaks the pair",
       {{DOWN, 1, 5, 5, 0}, {UP, 1, 5, 5, 10}, {DOWN, 1, 5, 5, 100}, {MOVE, 1, 50, 5, 110}, {UP, 1, 50, 5, 120},
        {DOWN, 1, 5, 5, 200}, {UP, 1, 5, 5, 210}},
       {"single 5,5", "single 5,5"}},
      {"different fingers may make a double tap (a touch screen's taps)",
       {{DOWN, 7, 10, 10, 0}, {UP, 7, 10, 10, 50}, {DOWN, 8, 11, 10, 150}, {UP, 8, 11, 10, 200}},
       {"single 10,10", "single 11,10", "double 11,10"}},
      {"a second finger spoils the taps of both",
       {{DOWN, 1, 10, 10, 0}, {DOWN, 2, 50, 50, 10}, {UP, 2, 50, 50, 20}, {UP, 1, 10, 10, 30}},
       {}},
      {"after a two-finger touch a single finger taps again",
       {{DOWN, 1, 10, 10, 0}, {DOWN, 2, 50, 50, 10}, {UP, 2, 50, 50, 20}, {UP, 1, 10, 10, 30},
        {DOWN, 1, 10, 10, 100}, {UP, 1, 10, 10, 120}},
       {"single 10,10"}},
      {"a cancelled touch is no tap and breaks the pair",
       {{DOWN, 1, 10, 10, 0}, {UP, 1, 10, 10, 10}, {DOWN, 1, 10, 10, 100}, {CANCEL, 1, 0, 0, 110},
        {DOWN, 1, 10, 10, 200}, {UP, 1, 10, 10, 210}},
       {"single 10,10", "single 10,10"}},
      {"ends and moves of fingers never seen are ignored",
       {{MOVE, 9, 0, 0, 0}, {UP, 9, 0, 0, 0}, {CANCEL, 9, 0, 0, 0}, {DOWN, 1, 10, 10, 5}, {UP, 9, 10, 10, 8},
        {UP, 1, 10, 10, 10}},
       {"single 10,10"}},
      {"event times that wrap around still make a double tap",
       {{DOWN, 1, 10, 10, 4294967000u}, {UP, 1, 10, 10, 4294967100u}, {DOWN, 1, 10, 10, 50}, {UP, 1, 10, 10, 60}},
       {"single 10,10", "single 10,10", "double 10,10"}},
      {"a time that went backwards makes no double tap",
       {{DOWN, 1, 10, 10, 1000}, {UP, 1, 10, 10, 1050}, {DOWN, 1, 10, 10, 900}, {UP, 1, 10, 10, 950}},
       {"single 10,10", "single 10,10"}},
  };
  for (const Row& row : rows) {
    // Adds the row's label to a failure message. As EXPECT_EQ does not stop the test, the
    // remaining rows still run.
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.taps, recognise(row.steps));
  }
}

}  // namespace
}  // namespace window
}  // namespace tarvo

// The frame driver of the Linux platform: it calls the application's frame
// once every frame interval, counted in refreshes of a 60 Hz display.
//
// The frame interval comes from the application's update interval in
// seconds: 60 divided, in unsigned integer division, by the ceiling of
// 1/interval, and 1 when that quotient is 0 (1/60 gives 1, 1/30 gives 2,
// 0.1 gives 6, one second or more gives 60). An interval that is zero,
// negative or not a number leaves the driver stopped.
//
// Two frame sources call tick:
// - Headless, a GLib main-loop source whose ready time is an absolute
//   monotonic deadline. Each deadline is the previous one plus the period
//   (frame interval / 60 s), so frames do not drift with the time a frame
//   takes; deadlines already past when a frame ends are skipped, so a slow
//   frame never causes a burst of frames to catch up.
// - Windowed, the window's frame clock: the host calls refresh once per
//   display refresh with the frame clock's time (monotonic microseconds).
//   The same absolute deadlines decide: a refresh whose time has reached
//   the deadline, less half a display refresh (the frame clock's times
//   jitter around the refresh grid), is a frame, and the deadline moves on
//   as above. On a 60 Hz display that is every frame-interval-th refresh;
//   on a faster display the frames keep the same rate.
// The first deadline is one period after start. bringFirstFrameForward
// makes it due at once while no frame has come since start: the view calls
// it once a page has loaded, so that the page's first frame is drawn at the
// next turn of the main loop (or the next refresh) rather than after what
// is left of a whole interval; the deadlines after it follow on from it.
// The clock is injected (monotonic microseconds) so that tests drive time.
//
// start while running and stop while stopped do nothing. Main thread only;
// a frame runs synchronously and never overlaps another.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>

namespace tarvo {
namespace framework {

class FrameDriver {
 public:
  // Monotonic time in microseconds.
  typedef std::function<int64_t()> Clock;
  // How frames are produced: by a main-loop timer or by the host's
  // refresh calls (the window's frame clock).
  enum Source { TIMER, REFRESH };

  static const uint32_t REFRESH_RATE = 60;

  // frame is called once per frame. clock defaults to g_get_monotonic_time.
  explicit FrameDriver(std::function<void()> frame, Clock clock = Clock(), Source source = TIMER);
  ~FrameDriver();

  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  // The frame interval in refreshes of a display of refreshRate Hz for an
  // update interval in seconds; 0 when the interval is not above 0 (or NaN).
  static uint32_t computeFrameInterval(double interval, uint32_t refreshRate);

  // Starts producing frames at the given update interval; false (stopped)
  // when it is not above 0. Running already: nothing, answers true.
  bool start(double interval);
  void stop();
  bool isAnimating() const { return animating; }
  uint32_t getFrameInterval() const { return frameInterval; }

  // One refresh of the display at frameTime (REFRESH source), the display
  // refreshing every refreshInterval microseconds (0: a 60 Hz display).
  // Answers whether a frame ran.
  bool refresh(int64_t frameTime, int64_t refreshInterval = 0);
  // A refresh at the clock's time.
  bool refresh();
  // Runs the frame when the deadline has come (TIMER source; the main-loop
  // source calls it) and moves the deadline on. Answers whether a frame ran.
  bool poll();
  // While no frame has come since start, the first becomes due now (see
  // above); nothing when stopped or once a frame has come.
  void bringFirstFrameForward();
  // The absolute monotonic time of the next frame.
  int64_t getDeadline() const { return deadline; }

 private:
  static gboolean dispatch(GSource* source, GSourceFunc callback, gpointer data);
  // Runs the frame and moves the deadline on its grid past now (the
  // refresh's time; negative: the clock's time after the frame).
  void runFrame(int64_t now);

  std::function<void()> frame;
  Clock clock;
  Source source;
  bool animating = false;
  uint32_t frameInterval = 0;
  int64_t period = 0;
  int64_t deadline = 0;
  // A frame has come (run, or skipped inside a nested wait) since start.
  bool frameCame = false;
  GSource* timerSource = nullptr;
};

}  // namespace framework
}  // namespace tarvo

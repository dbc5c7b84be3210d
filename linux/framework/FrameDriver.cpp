#include "linux/framework/FrameDriver.h"

#include "linux/framework/NestedWait.h"

#include <cmath>
#include <utility>

namespace tarvo {
namespace framework {

namespace {

// A GLib source that becomes ready at its ready time, an absolute monotonic
// deadline, and calls back its driver.
struct DriverSource {
  GSource base;
  FrameDriver* driver;
};

}  // namespace

FrameDriver::FrameDriver(std::function<void()> frame, Clock clock, Source source)
    : frame(std::move(frame)), clock(clock ? std::move(clock) : Clock(&g_get_monotonic_time)), source(source) {}

FrameDriver::~FrameDriver() { stop(); }

uint32_t FrameDriver::computeFrameInterval(double interval, uint32_t refreshRate) {
  if (!(interval > 0.0)) return 0;
  const double perSecond = std::ceil(1.0 / interval);
  // An infinite interval is once a second, like any of a second or more;
  // intervals so short that 1/interval overflows are every refresh.
  if (!(perSecond >= 1.0)) return refreshRate == 0 ? 1 : refreshRate;
  if (perSecond > 4294967295.0) return 1;
  const uint32_t quotient = refreshRate / static_cast<uint32_t>(perSecond);
  return quotient == 0 ? 1 : quotient;
}

bool FrameDriver::start(double interval) {
  if (animating) return true;
  frameInterval = computeFrameInterval(interval, REFRESH_RATE);
  if (frameInterval == 0) return false;
  period = static_cast<int64_t>(frameInterval) * 1000000 / REFRESH_RATE;
  deadline = clock() + period;
  frameCame = false;
  animating = true;
  if (source == TIMER) {
    // Never changed: GLib takes the table by a non-const pointer.
    static GSourceFuncs funcs = {nullptr, nullptr, &FrameDriver::dispatch, nullptr, nullptr, nullptr};
    timerSource = g_source_new(&funcs, sizeof(DriverSource));
    reinterpret_cast<DriverSource*>(timerSource)->driver = this;
    g_source_set_name(timerSource, "mirethjs frame driver");
    g_source_set_ready_time(timerSource, deadline);
    g_source_attach(timerSource, nullptr);
  }
  return true;
}

void FrameDriver::stop() {
  if (!animating) return;
  animating = false;
  if (timerSource != nullptr) {
    g_source_destroy(timerSource);
    g_source_unref(timerSource);
    timerSource = nullptr;
  }
}

void FrameDriver::bringFirstFrameForward() {
  if (!animating || frameCame) return;
  const int64_t now = clock();
  if (deadline <= now) return;
  deadline = now;
  if (timerSource != nullptr) g_source_set_ready_time(timerSource, deadline);
}

bool FrameDriver::refresh(int64_t frameTime, int64_t refreshInterval) {
  if (!animating) return false;
  if (refreshInterval <= 0) refreshInterval = 1000000 / REFRESH_RATE;
  if (frameTime < deadline - refreshInterval / 2) return false;
  runFrame(frameTime);
  return true;
}

bool FrameDriver::refresh() { return refresh(clock()); }

bool FrameDriver::poll() {
  if (!animating || clock() < deadline) return false;
  runFrame(-1);
  return true;
}

void FrameDriver::runFrame(int64_t now) {
  GSource* running = timerSource;
  const int64_t due = deadline;
  frameCame = true;
  // A frame never runs inside a call that waits on the main loop: it is
  // skipped, and the next deadline comes as usual.
  if (!NestedWait::active()) frame();
  // The frame may have stopped (or stopped and restarted) the driver.
  if (!animating || timerSource != running || deadline != due) return;
  deadline += period;
  if (now < 0) now = clock();
  if (deadline <= now) deadline += ((now - deadline) / period + 1) * period;
  if (timerSource != nullptr) g_source_set_ready_time(timerSource, deadline);
}

gboolean FrameDriver::dispatch(GSource* source, GSourceFunc, gpointer) {
  FrameDriver* driver = reinterpret_cast<DriverSource*>(source)->driver;
  // The source may go while its frame runs; keep it alive until dispatch ends.
  g_source_ref(source);
  driver->poll();
  g_source_unref(source);
  return G_SOURCE_CONTINUE;
}

}  // namespace framework
}  // namespace tarvo

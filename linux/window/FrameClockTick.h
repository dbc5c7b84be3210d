// A widget's frame-clock tick handed to a refresh handler: the frame time
// and the display's refresh interval as GTK reports them, in microseconds
// (the interval 0 when GTK does not know it). Shared by the window and the
// embeddable view, whose tick callbacks do nothing else. Main thread (GTK's).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

namespace tarvo {

// Calls handler (when set) with the clock's present frame; the tick callback
// then answers G_SOURCE_CONTINUE.
inline gboolean tickFromFrameClock(GdkFrameClock* clock, const std::function<void(int64_t, int64_t)>& handler) {
  if (!handler) return G_SOURCE_CONTINUE;
  gint64 refreshInterval = 0;
  gint64 presentationTime = 0;
  const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
  gdk_frame_clock_get_refresh_info(clock, frameTime, &refreshInterval, &presentationTime);
  handler(frameTime, refreshInterval);
  return G_SOURCE_CONTINUE;
}

}  // namespace tarvo

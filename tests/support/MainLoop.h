// Runs the GLib main loop in tests, as the application's main thread does.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include "Patience.h"

namespace tarvo {
namespace testing {

// Iterates the default main context on this thread until condition holds.
// Answers false when it still does not hold after a generous while, so that
// a fault fails the test instead of hanging it.
inline bool iterateMainLoopUntil(const std::function<bool()>& condition) {
  const auto giveUp = patienceEnds();
  // Wakes blocking iterations, so that the deadline is checked. At the
  // lowest priority: an iteration dispatches only the most urgent sources
  // that are ready, so a waker at the default priority that is due again
  // whenever an iteration (with the condition) takes longer than its period
  // - a slow machine, a sanitizer build - would starve the idle sources
  // that widgets redraw from.
  const guint wakeUp = g_timeout_add_full(
      G_PRIORITY_LOW, 10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() < giveUp) {
    g_main_context_iteration(nullptr, TRUE);
    held = condition();
  }
  g_source_remove(wakeUp);
  return held;
}

}  // namespace testing
}  // namespace tarvo

/*
 * Wraps work in one-shot GLib sources on the default main context. Each source owns a heap copy of
 * its function, which GLib frees through destroyWork whether the work ran or was cancelled.
 */
#include "linux/container/MainQueue.h"

#include <glib.h>

#include <thread>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace container {

namespace {

struct Work {
  std::function<void()> run;
};

gboolean runOnce(gpointer data) {
  Work* work = static_cast<Work*>(data);
  // Exceptions must not unwind through GLib's C frames, so a std::exception ends here in the log.
  try {
    work->run();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Work posted to the main thread failed: %s", e.what());
  }
  return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data) { delete static_cast<Work*>(data); }

// The thread that loaded the library: the program's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

}  // namespace

void MainQueue::post(const std::function<void()>& work) {
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority; at the default one, busy main loop traffic does not
  // hold the work back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runOnce, new Work{work}, destroyWork);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

uint32_t MainQueue::postDelayed(int32_t milliseconds, const std::function<void()>& work) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds > 0 ? static_cast<guint>(milliseconds) : 0, runOnce,
                            new Work{work}, destroyWork);
}

void MainQueue::cancel(uint32_t id) {
  if (id == 0) return;
  GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id);
  if (source && !g_source_is_destroyed(source)) g_source_destroy(source);
}

bool MainQueue::isMainThread() {
  // Ownership holds only while a thread has acquired the context, as a running loop does; the
  // thread id covers the time outside it.
  return g_main_context_is_owner(g_main_context_default()) || std::this_thread::get_id() == mainThreadId;
}

}  // namespace container
}  // namespace tarvo

#include "linux/util/LinuxScheduler.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "linux/framework/NestedWait.h"
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace util {

struct LinuxScheduler::DelayedCalls {
  struct Entry {
    Function function;
    uint64_t delayMilliseconds = 0;
    // The source that will lead to the call, one reference owned here: the
    // post to the main context until it arrives, then the timeout.
    GSource* source = nullptr;
    // Set when the call begins to run; from then on it is no longer pending.
    bool started = false;
  };

  std::mutex mutex;
  std::map<uint64_t, Entry> entries;
};

namespace {

typedef LinuxScheduler::DelayedCalls DelayedCalls;

// Ids are process-wide: they stay distinct across schedulers and threads.
std::atomic<uint64_t> nextTaskId{1};

// The callback data of a delayed call's sources.
struct DelayedCallData {
  std::shared_ptr<DelayedCalls> delayedCalls;
  uint64_t taskId;
};

void deleteDelayedCallData(gpointer data) { delete static_cast<DelayedCallData*>(data); }

void callCatchingExceptions(const Scheduler::Function& function) {
  try {
    function();
  } catch (const std::exception& exception) {
    VREK_LOG_ERROR("Exception calling function from scheduler: %s", exception.what());
  } catch (...) {
    VREK_LOG_ERROR("Unknown exception (not a std::exception) calling function from scheduler");
  }
}

// Runs a call that ends on the main thread: inside the OpenGL ES context,
// with nothing thrown out of it, not even by the context runner.
void callInGLContext(const Scheduler::Function& function) {
  try {
    framework::runInGLContext([&function] { callCatchingExceptions(function); });
  } catch (const std::exception& exception) {
    VREK_LOG_ERROR("Exception calling function from scheduler: %s", exception.what());
  } catch (...) {
    VREK_LOG_ERROR("Unknown exception (not a std::exception) calling function from scheduler");
  }
}

// A source that fires once after delayMilliseconds. Delays beyond the
// millisecond timeout's 32-bit range are counted in whole seconds instead of
// being cut to their low bits.
GSource* newTimeoutSource(uint64_t delayMilliseconds) {
  if (delayMilliseconds <= G_MAXUINT) return g_timeout_source_new(static_cast<guint>(delayMilliseconds));
  const uint64_t seconds = delayMilliseconds / 1000 + (delayMilliseconds % 1000 != 0 ? 1 : 0);
  return g_timeout_source_new_seconds(seconds <= G_MAXUINT ? static_cast<guint>(seconds) : G_MAXUINT);
}

// A source that is ready at the next iteration of the main context, at the
// priority of ordinary timeouts so that posts keep their order among them.
GSource* newPostSource() {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  return source;
}

gboolean runDelayedCall(gpointer data);

// Posts a due call again, to run at the next turn of the main loop.
void repostDelayedCall(const std::shared_ptr<DelayedCalls>& delayedCalls, uint64_t taskId) {
  GSource* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(delayedCalls->mutex);
    auto it = delayedCalls->entries.find(taskId);
    if (it == delayedCalls->entries.end() || it->second.started) return;
    GSource* post = newPostSource();
    g_source_set_callback(post, runDelayedCall, new DelayedCallData{delayedCalls, taskId}, deleteDelayedCallData);
    old = it->second.source;
    it->second.source = post;
    g_source_attach(post, g_main_context_default());
  }
  if (old) g_source_unref(old);
}

gboolean runDelayedCall(gpointer data) {
  const DelayedCallData& call = *static_cast<DelayedCallData*>(data);
  DelayedCalls& delayedCalls = *call.delayedCalls;
  // Inside a call that waits on the main loop the call waits too, and runs
  // once the wait has ended.
  if (framework::NestedWait::active()) {
    const std::shared_ptr<DelayedCalls> calls = call.delayedCalls;
    const uint64_t taskId = call.taskId;
    framework::NestedWait::defer([calls, taskId] { repostDelayedCall(calls, taskId); });
    return G_SOURCE_REMOVE;
  }
  Scheduler::Function function;
  {
    std::lock_guard<std::mutex> lock(delayedCalls.mutex);
    auto it = delayedCalls.entries.find(call.taskId);
    // Cancelled between the source becoming ready and this lock.
    if (it == delayedCalls.entries.end() || it->second.started) return G_SOURCE_REMOVE;
    it->second.started = true;
    function = std::move(it->second.function);
  }
  callInGLContext(function);
  GSource* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(delayedCalls.mutex);
    auto it = delayedCalls.entries.find(call.taskId);
    if (it != delayedCalls.entries.end()) {
      source = it->second.source;
      delayedCalls.entries.erase(it);
    }
  }
  // The main context holds its own reference while it dispatches.
  if (source) g_source_unref(source);
  return G_SOURCE_REMOVE;
}

// The post of a delayed call scheduled from another thread has reached the
// main context: start the delay there.
gboolean startDelay(gpointer data) {
  const DelayedCallData& call = *static_cast<DelayedCallData*>(data);
  DelayedCalls& delayedCalls = *call.delayedCalls;
  GSource* post = nullptr;
  {
    std::lock_guard<std::mutex> lock(delayedCalls.mutex);
    auto it = delayedCalls.entries.find(call.taskId);
    if (it == delayedCalls.entries.end()) return G_SOURCE_REMOVE;
    GSource* timeout = newTimeoutSource(it->second.delayMilliseconds);
    g_source_set_callback(timeout, runDelayedCall, new DelayedCallData{call.delayedCalls, call.taskId},
                          deleteDelayedCallData);
    g_source_attach(timeout, g_main_context_default());
    post = it->second.source;
    it->second.source = timeout;
  }
  g_source_unref(post);
  return G_SOURCE_REMOVE;
}

// A call posted to the main thread by a caller that waits until it has run.
struct WaitedCall {
  explicit WaitedCall(const Scheduler::Function& function) : function(function) {}

  const Scheduler::Function function;
  std::mutex mutex;
  std::condition_variable condition;
  bool done = false;
};

gboolean runWaitedCall(gpointer data) {
  WaitedCall& call = **static_cast<std::shared_ptr<WaitedCall>*>(data);
  callInGLContext(call.function);
  {
    std::lock_guard<std::mutex> lock(call.mutex);
    call.done = true;
  }
  call.condition.notify_all();
  return G_SOURCE_REMOVE;
}

void deleteWaitedCall(gpointer data) { delete static_cast<std::shared_ptr<WaitedCall>*>(data); }

}  // namespace

LinuxScheduler::LinuxScheduler()
    : mainThread(std::this_thread::get_id()), delayedCalls(std::make_shared<DelayedCalls>()) {}

LinuxScheduler::~LinuxScheduler() = default;

bool LinuxScheduler::isMainThread() const { return std::this_thread::get_id() == mainThread; }

uint64_t LinuxScheduler::scheduleFunctionCallAfterDelay(const Function& function, uint64_t delayMilliseconds) {
  const uint64_t taskId = nextTaskId.fetch_add(1);
  DelayedCalls::Entry entry;
  entry.function = function;
  entry.delayMilliseconds = delayMilliseconds;
  // On the main thread the delay starts now; from elsewhere the scheduling
  // is posted to the main context first and the delay starts there.
  const bool onMainThread = isMainThread();
  entry.source = onMainThread ? newTimeoutSource(delayMilliseconds) : newPostSource();
  g_source_set_callback(entry.source, onMainThread ? runDelayedCall : startDelay,
                        new DelayedCallData{delayedCalls, taskId}, deleteDelayedCallData);
  std::lock_guard<std::mutex> lock(delayedCalls->mutex);
  GSource* source = delayedCalls->entries.emplace(taskId, std::move(entry)).first->second.source;
  // Attached only once the entry that its callback looks up is in place.
  g_source_attach(source, g_main_context_default());
  return taskId;
}

bool LinuxScheduler::cancelFunctionCallAfterDelay(uint64_t taskId) {
  if (taskId == 0) return false;
  GSource* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(delayedCalls->mutex);
    auto it = delayedCalls->entries.find(taskId);
    if (it != delayedCalls->entries.end() && !it->second.started) {
      source = it->second.source;
      delayedCalls->entries.erase(it);
    }
  }
  if (!source) {
    VREK_LOG_WARNING("trying to remove task id: %lld and did not exist.", static_cast<long long>(taskId));
    return false;
  }
  // The entry is gone, so the call cannot run even if the source fires before
  // it is destroyed.
  g_source_destroy(source);
  g_source_unref(source);
  return true;
}

void LinuxScheduler::scheduleFunctionCallInMainThread(const Function& function) {
  if (isMainThread()) {
    callInGLContext(function);
    return;
  }
  const std::shared_ptr<WaitedCall> call = std::make_shared<WaitedCall>(function);
  GSource* source = newPostSource();
  g_source_set_callback(source, runWaitedCall, new std::shared_ptr<WaitedCall>(call), deleteWaitedCall);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  std::unique_lock<std::mutex> lock(call->mutex);
  call->condition.wait(lock, [&call] { return call->done; });
}

void LinuxScheduler::scheduleFunctionCallInUIThread(const Function& function) {
  scheduleFunctionCallInMainThread(function);
}

void LinuxScheduler::scheduleFunctionCallInRenderThread(const Function& function) {
  scheduleFunctionCallInMainThread(function);
}

void LinuxScheduler::scheduleFunctionCallInBackground(const Function& function) {
  std::thread([function] { callCatchingExceptions(function); }).detach();
}

}  // namespace util
}  // namespace tarvo

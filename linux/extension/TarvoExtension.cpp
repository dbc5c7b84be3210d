/*
 * Dispatches page calls to the functions a host registered, and brings the host's own calls from
 * other threads to the main thread. runOnMainThread and joinThread meet in one process-wide record
 * under one lock: the first lists a waiting caller there, the second refuses the callers it is
 * about to join, so that wait and join do not block each other. Posted work holds the native half
 * weakly and finds out only when it runs whether it still exists.
 */
#include "linux/extension/TarvoExtension.h"

#include <glib.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <set>

#include "linux/extension/LinuxExtension.h"
#include "linux/extension/TarvoFunctionImplementation.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/ext/ExtensionService.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {

namespace {

// Calls posted to the main thread by other threads, and the threads the
// main thread is joining.
struct MainThreadCalls {
  // The state of one posted call, shared by the waiting caller and the posted function and changed
  // only under lock. started and refused exclude each other: whichever is set first decides
  // whether the work runs.
  struct Call {
    std::thread::id caller;
    bool started = false;
    bool done = false;
    bool refused = false;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::list<std::shared_ptr<Call>> pending;
  std::multiset<std::thread::id> joining;
};

// Process-wide by nature: there is one main thread, and every other thread
// of the process queues its calls to it here.
MainThreadCalls& mainThreadCalls() {
  static MainThreadCalls* calls = new MainThreadCalls();  // outlives every thread that waits on it
  return *calls;
}

const char* const REFUSED = "The main thread is joining this thread: a call that waits for the main thread would "
                            "never return.";

}  // namespace

// The constructing thread is taken as the main thread from here on; runOnMainThread compares
// against it.
TarvoExtension::TarvoExtension() : mainThread(std::this_thread::get_id()) {}

TarvoExtension::~TarvoExtension() {}

void TarvoExtension::registerWithService() {
  auto native = std::make_shared<LinuxExtension>(shared_from_this());
  ExtensionService::registerExtension(native);
  // Set only once the service has accepted the native half. If registration throws, this stays
  // empty and native goes with the scope.
  extension = native;
}

void TarvoExtension::registerMethod(const std::string& name, uint32_t argumentCount, const Method& method) {
  if (name.empty()) throw IllegalArgumentException("The name of a method cannot be empty.");
  if (!method) throw IllegalArgumentException("The method '" + name + "' has no body.");
  for (const Entry& entry : methods) {
    if (entry.name == name && entry.argumentCount == argumentCount) {
      throw IllegalArgumentException("The method '" + name + "' with " + std::to_string(argumentCount) +
                                     " arguments has already been registered.");
    }
  }
  methods.push_back(Entry{name, argumentCount, method});
}

GVariant* TarvoExtension::makeCall(const std::string& functionName, const std::vector<GVariant*>& arguments,
                                   GError** error) {
  std::vector<std::string> errors;
  for (const Entry& entry : methods) {
    if (entry.name != functionName) continue;
    // Mismatches are collected, not logged at once, because a later entry may fit. With "add"
    // registered for 3 and then 2 arguments, a call with 2 drops the line made for 3; a call with
    // 1 logs both.
    if (entry.argumentCount == arguments.size()) return entry.method(arguments, error);
    gchar* line = g_strdup_printf(
        "ERROR: The number of arguments '%u' in the selector '%s' is not equal to the the number of arguments "
        "passed '%zu' in the makeCall.",
        entry.argumentCount, entry.name.c_str(), arguments.size());
    errors.push_back(line);
    g_free(line);
  }
  VREK_LOG_WARNING("WARNING: No method that exactly matches the given '%s' function was found in the TarvoExtension.",
                   functionName.c_str());
  for (const std::string& line : errors) VREK_LOG_ERROR("%s", line.c_str());
  return nullptr;
}

void TarvoExtension::notifyEvent(const std::string& name, GVariant* arguments) {
  // Converting before posting means that a conversion that throws reaches the caller, whereas a
  // failure inside the work is only logged.
  std::vector<SPObject> objects =
      PlatformObjectUtils::fromGVariantToSPObjectVector(arguments, SPPlatformObjectToObjectConverter());
  std::weak_ptr<LinuxExtension> target = extension;
  runOnMainThread([target, name, objects]() {
    std::shared_ptr<LinuxExtension> native = target.lock();
    if (!native) throw IllegalStateException("The extension is not registered.");
    native->notifyEvent(name, objects);
  });
}

void TarvoExtension::eval(const std::string& script) {
  std::weak_ptr<LinuxExtension> target = extension;
  runOnMainThread([target, script]() {
    std::shared_ptr<LinuxExtension> native = target.lock();
    if (!native) throw IllegalStateException("The extension is not registered.");
    native->eval(script);
  });
}

SPTarvoFunctionImplementation TarvoExtension::newTarvoFunction(GClosure* block) {
  return std::make_shared<TarvoFunctionImplementation>(std::make_shared<VREKFunction>(block));
}

void TarvoExtension::runOnMainThread(const std::function<void()>& work) {
  // An exception must not leave the work: it would pass through the scheduler, and done would stay
  // false with the caller still waiting.
  auto guarded = [work]() {
    try {
      work();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("A call of an extension on the main thread failed: %s", e.what());
    } catch (...) {
      VREK_LOG_ERROR("A call of an extension on the main thread failed with an unknown exception");
    }
  };
  // Posting from the main thread and then waiting would block the very thread that has to run the
  // work.
  if (std::this_thread::get_id() == mainThread) {
    guarded();
    return;
  }
  framework::SPApplication application = framework::Application::getInstance();
  util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
  if (!scheduler) throw IllegalStateException("There is no application scheduler to reach the main thread through.");

  MainThreadCalls& calls = mainThreadCalls();
  auto call = std::make_shared<MainThreadCalls::Call>();
  call->caller = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(calls.lock);
    // Checking and listing under one lock leaves no gap: either this call sees the join, or
    // joinThread sees this call in pending.
    if (calls.joining.count(call->caller) != 0) throw IllegalStateException(REFUSED);
    calls.pending.push_back(call);
  }
  scheduler->scheduleFunctionCallAfterDelay(
      [call, guarded]() {
        MainThreadCalls& calls = mainThreadCalls();
        {
          std::lock_guard<std::mutex> guard(calls.lock);
          // The scheduler still runs the function of a refused call; its caller has already been
          // told of the failure, so the work must not happen.
          if (call->refused) return;
          call->started = true;
        }
        // Runs without the lock, so that other threads can post meanwhile and the work itself can
        // take it.
        guarded();
        {
          std::lock_guard<std::mutex> guard(calls.lock);
          call->done = true;
        }
        // All callers wait on the one condition variable; waking a single one could pick a caller
        // whose call is not done.
        calls.changed.notify_all();
      },
      0);
  std::unique_lock<std::mutex> guard(calls.lock);
  calls.changed.wait(guard, [&call] { return call->done || call->refused; });
  calls.pending.remove(call);
  if (!call->done) throw IllegalStateException(REFUSED);
}

void TarvoExtension::joinThread(std::thread& thread) {
  // Read before the join, since a joined thread object no longer has its id and the entry is
  // erased by it.
  const std::thread::id joined = thread.get_id();
  MainThreadCalls& calls = mainThreadCalls();
  {
    std::lock_guard<std::mutex> guard(calls.lock);
    calls.joining.insert(joined);
    // A call that has started runs on this (the main) thread, so none is
    // running now: every pending call of the thread is refused.
    for (const auto& call : calls.pending) {
      if (call->caller == joined && !call->started) call->refused = true;
    }
  }
  // Must come before the join: the refused callers have to wake and leave their wait for the
  // thread to end.
  calls.changed.notify_all();
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> guard(calls.lock);
  // Erasing by iterator removes one entry, where erasing by value would remove every equal one.
  // The entry must go because the system may give the id to a new thread.
  calls.joining.erase(calls.joining.find(joined));
}

std::shared_ptr<framework::LinuxApplication> TarvoExtension::getApplication() const {
  return std::dynamic_pointer_cast<framework::LinuxApplication>(framework::Application::getInstance());
}

GtkWidget* TarvoExtension::getMainWindow() const {
  const std::shared_ptr<framework::LinuxApplication> application = getApplication();
  return application ? application->getWindow() : nullptr;
}

}  // namespace tarvo

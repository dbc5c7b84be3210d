/*
 * Checks the scheduler's delayed, main-thread and background calls against a real GLib main loop.
 * The test thread is the main thread, so delayed calls and those posted by workers run only while
 * a test iterates the loop. Flags written on other threads are atomic, guarded by a mutex, or read
 * after a join. The fixture captures log output, which serves as evidence for failed cancels and
 * for exceptions caught by the scheduler. The last tests cover the GL context runner, a
 * process-wide hook that has to be removed before the locals it refers to are gone.
 */
#include "linux/util/LinuxScheduler.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "support/MainLoop.h"
#include "Patience.h"

namespace tarvo {
namespace util {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Far beyond any test's run: a call with this delay only ever ends cancelled.
constexpr uint64_t HOUR = 3600 * 1000;

class LinuxSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new capture for each test, so that exact entry counts are not disturbed by lines from an
    // earlier test.
    log = std::make_shared<tarvo::testing::LogCapture>();
    Log::addLogListener(log);
  }

  void TearDown() override {
    // The runner is global and may refer to a finished test's locals, so it must not survive into
    // the next test.
    framework::setGLContextRunner(nullptr);
    Log::removeLogListener(log);
  }

  static bool iterateUntil(const std::function<bool()>& condition) {
    return testing::iterateMainLoopUntil(condition);
  }

  // Runs body on a new thread and waits for it, iterating the main context
  // meanwhile, so that body may wait for the main thread.
  static void onWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      body();
      done = true;
    });
    // EXPECT rather than ASSERT, because a return from here would skip the join, and destroying a
    // joinable std::thread terminates the program.
    EXPECT_TRUE(iterateUntil([&] { return done.load(); }));
    worker.join();
  }

  const std::thread::id mainThread = std::this_thread::get_id();
  // Created on the test's thread, which is therefore its main thread.
  const SPLinuxScheduler scheduler = std::make_shared<LinuxScheduler>();
  // Log lines arrive from the main thread and from background threads.
  std::shared_ptr<tarvo::testing::LogCapture> log;
};

// The exact warning for cancelling an id that is no longer pending; for id 7 it reads "trying to
// remove task id: 7 and did not exist."
std::string missingTaskWarning(uint64_t taskId) {
  return "trying to remove task id: " + std::to_string(taskId) + " and did not exist.";
}

TEST_F(LinuxSchedulerTest, TaskIdsCountUpByOne) {
  // The long delay keeps each call pending, so the cancels at the end must all find their entry
  // and leave nothing behind in the main context.
  const uint64_t first = scheduler->scheduleFunctionCallAfterDelay([] {}, HOUR);
  // Ids are process-wide: another scheduler continues the same count.
  LinuxScheduler other;
  const uint64_t second = other.scheduleFunctionCallAfterDelay([] {}, HOUR);
  const uint64_t third = scheduler->scheduleFunctionCallAfterDelay([] {}, HOUR);
  EXPECT_GE(first, 1u);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, second + 1);
  EXPECT_TRUE(scheduler->cancelFunctionCallAfterDelay(first));
  EXPECT_TRUE(other.cancelFunctionCallAfterDelay(second));
  EXPECT_TRUE(scheduler->cancelFunctionCallAfterDelay(third));
}

TEST_F(LinuxSchedulerTest, CallsScheduledFromManyThreadsGetDistinctIdsAndRunOnTheMainThread) {
  constexpr int THREADS = 4;
  constexpr int CALLS = 25;
  std::mutex mutex;
  std::vector<uint64_t> ids;
  std::atomic<int> ran{0};
  std::atomic<int> ranElsewhere{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&] {
      for (int c = 0; c < CALLS; ++c) {
        const uint64_t id = scheduler->scheduleFunctionCallAfterDelay(
            [&] {
              if (std::this_thread::get_id() != mainThread) ++ranElsewhere;
              ++ran;
            },
            c % 3);
        // Guards only the shared vector; the scheduler is called outside the lock, so the workers
        // really do compete inside it.
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(id);
      }
    });
  }
  // The main loop is not iterated while joining. Scheduling a delayed call from a worker therefore
  // has to return without waiting for the main thread, or this would deadlock.
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(iterateUntil([&] { return ran.load() == THREADS * CALLS; })) << "ran " << ran.load();
  EXPECT_EQ(ranElsewhere.load(), 0);
  // A set drops duplicates, so equal sizes mean that all 100 ids, 25 from each of 4 threads, are
  // distinct.
  const std::set<uint64_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  EXPECT_EQ(distinct.count(0), 0u);
  // Each call's entry went when it had run.
  EXPECT_FALSE(scheduler->cancelFunctionCallAfterDelay(ids.front()));
}

TEST_F(LinuxSchedulerTest, ZeroDelayRunsAtALaterIterationNotInsideTheSchedulingCall) {
  bool ran = false;
  scheduler->scheduleFunctionCallAfterDelay([&] { ran = true; }, 0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(iterateUntil([&] { return ran; }));
}

TEST_F(LinuxSchedulerTest, CancelAnswersTrueOnceThenFalseWithAWarning) {
  bool cancelledRan = false;
  bool markerRan = false;
  // Even with no delay the call stays pending, because the loop is not iterated before the cancel.
  const uint64_t id = scheduler->scheduleFunctionCallAfterDelay([&] { cancelledRan = true; }, 0);
  EXPECT_TRUE(scheduler->cancelFunctionCallAfterDelay(id));
  EXPECT_TRUE(log->entries().empty());

  EXPECT_FALSE(scheduler->cancelFunctionCallAfterDelay(id));
  ASSERT_EQ(log->entries().size(), 1u);
  EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, missingTaskWarning(id)));

  // 0 never names a task, and is refused without a word.
  EXPECT_FALSE(scheduler->cancelFunctionCallAfterDelay(0));
  EXPECT_EQ(log->entries().size(), 1u);

  // A later call of the same delay runs after the cancelled one would have.
  scheduler->scheduleFunctionCallAfterDelay([&] { markerRan = true; }, 0);
  ASSERT_TRUE(iterateUntil([&] { return markerRan; }));
  EXPECT_FALSE(cancelledRan);
}

TEST_F(LinuxSchedulerTest, CancelledCallsNeverRunWhereverTheyWereScheduledOrCancelled) {
  struct Row {
    const char* label;
    bool scheduleOnWorker;
    bool letThePostArrive;
    bool cancelOnWorker;
  } rows[] = {
      {"scheduled and cancelled on the main thread", false, false, false},
      {"scheduled on a worker, cancelled before its post reached the main context", true, false, false},
      {"scheduled on a worker, cancelled while its delay runs", true, true, false},
      {"scheduled on the main thread, cancelled from a worker", false, false, true},
      {"scheduled and cancelled on workers", true, true, true},
  };
  // Each row schedules a call, cancels it at the chosen moment, and then lets a later marker run
  // to prove that the cancelled call had its chance and did not take it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    bool cancelledRan = false;
    bool markerRan = false;
    uint64_t id = 0;
    const auto schedule = [&] { id = scheduler->scheduleFunctionCallAfterDelay([&] { cancelledRan = true; }, 50); };
    if (row.scheduleOnWorker) {
      // Joining at once makes the plain id variable readable here. The worker's post still waits
      // in the main context, since nothing has iterated it yet.
      std::thread(schedule).join();
    } else {
      schedule();
    }
    bool cancelled = false;
    const auto cancel = [&] {
      if (row.cancelOnWorker) {
        // The main thread is blocked in this join, so a cancel from a worker must finish without
        // its help.
        std::thread([&] { cancelled = scheduler->cancelFunctionCallAfterDelay(id); }).join();
      } else {
        cancelled = scheduler->cancelFunctionCallAfterDelay(id);
      }
    };
    if (row.letThePostArrive) {
      // Ready together with the call's post and dispatched right after it in
      // the same iteration: the cancel comes just after the delay started,
      // whatever the speed of the machine.
      bool cancelRan = false;
      scheduler->scheduleFunctionCallAfterDelay(
          [&] {
            cancel();
            cancelRan = true;
          },
          0);
      ASSERT_TRUE(iterateUntil([&] { return cancelRan; }));
    } else {
      cancel();
    }
    EXPECT_TRUE(cancelled);

    // Due strictly after the cancelled call would have been, and dispatched
    // after it.
    scheduler->scheduleFunctionCallAfterDelay([&] { markerRan = true; }, 100);
    ASSERT_TRUE(iterateUntil([&] { return markerRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(scheduler->cancelFunctionCallAfterDelay(id));
  }
}

TEST_F(LinuxSchedulerTest, ExceptionsLeavingCallsAreLoggedAndGoNoFurther) {
  // Selects the scheduling method a row goes through, since each one must catch exceptions on its
  // own path.
  enum Kind { DELAYED, MAIN_THREAD, BACKGROUND };
  struct Row {
    const char* label;
    Kind kind;
    std::function<void()> thrower;
    const char* expected;  // null: a line naming an unknown exception
  } rows[] = {
      {"standard exception, delayed", DELAYED, [] { throw std::runtime_error("boom"); },
       "Exception calling function from scheduler: boom"},
      {"framework exception, delayed", DELAYED, [] { throw IllegalStateException("bad state"); },
       "Exception calling function from scheduler: bad state"},
      {"not a standard exception, delayed", DELAYED, [] { throw 42; }, nullptr},
      {"standard exception, main thread", MAIN_THREAD, [] { throw std::logic_error("inline"); },
       "Exception calling function from scheduler: inline"},
      {"standard exception, background", BACKGROUND, [] { throw std::runtime_error("far"); },
       "Exception calling function from scheduler: far"},
      {"not a standard exception, background", BACKGROUND, [] { throw 7; }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The old listener is removed while log still points to it. The new capture then keeps a
    // message from an earlier row from satisfying this one, as both unknown-exception rows look
    // for the same text.
    Log::removeLogListener(log);
    log = std::make_shared<tarvo::testing::LogCapture>();
    Log::addLogListener(log);

    std::atomic<bool> ran{false};
    const std::function<void()> function = [&] {
      ran = true;
      row.thrower();
    };
    uint64_t id = 0;
    switch (row.kind) {
      case DELAYED:
        id = scheduler->scheduleFunctionCallAfterDelay(function, 0);
        break;
      case MAIN_THREAD:
        // On the main thread the function runs inside this very call, so an exception that was not
        // caught would come out here.
        EXPECT_NO_THROW(scheduler->scheduleFunctionCallInMainThread(function));
        break;
      case BACKGROUND:
        scheduler->scheduleFunctionCallInBackground(function);
        break;
    }
    const auto logged = [&] {
      for (const tarvo::testing::LogCapture::Entry& line : log->entries()) {
        if (line.level != VREK_LOG_LEVEL_ERROR) continue;
        // A null expected text accepts any error line with this fragment. The first letter is left
        // out so that its case does not matter.
        if (row.expected ? line.message == row.expected : line.message.find("nknown exception") != std::string::npos) {
          return true;
        }
      }
      return false;
    };
    // The flag is set before the throw and the error is logged after it, so a background row has
    // to wait for both.
    ASSERT_TRUE(iterateUntil([&] { return ran.load() && logged(); }));
    if (row.kind == DELAYED) {
      // The delayed entry must be removed even when its function throws. Only delayed calls return
      // an id to test this with.
      EXPECT_FALSE(scheduler->cancelFunctionCallAfterDelay(id)) << "the entry outlived its call";
      EXPECT_TRUE(log->has(VREK_LOG_LEVEL_WARNING, missingTaskWarning(id)));
    }
  }
}

// A member pointer lets the two tests below apply the same checks to the main, UI and render
// thread calls.
typedef void (Scheduler::*MainThreadOperation)(const Scheduler::Function&);

struct MainThreadRow {
  const char* label;
  MainThreadOperation operation;
};

const MainThreadRow MAIN_THREAD_OPERATIONS[] = {
    {"main thread", &Scheduler::scheduleFunctionCallInMainThread},
    {"UI thread", &Scheduler::scheduleFunctionCallInUIThread},
    {"render thread", &Scheduler::scheduleFunctionCallInRenderThread},
};

TEST_F(LinuxSchedulerTest, MainThreadCallOnTheMainThreadRunsBeforeItReturns) {
  for (const MainThreadRow& row : MAIN_THREAD_OPERATIONS) {
    SCOPED_TRACE(row.label);
    bool ran = false;
    (scheduler.get()->*row.operation)([&] { ran = true; });
    // The loop is not iterated between the call and this check, so the flag can only be set if the
    // function ran inline.
    EXPECT_TRUE(ran);
  }
}

TEST_F(LinuxSchedulerTest, MainThreadCallFromAWorkerWaitsUntilTheMainThreadHasRunIt) {
  for (const MainThreadRow& row : MAIN_THREAD_OPERATIONS) {
    SCOPED_TRACE(row.label);
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    bool hadRunWhenReturned = false;
    // The worker blocks until the main thread has run its function, so the main context must be
    // iterated meanwhile, which onWorker does. Its final join also makes the plain variables above
    // readable here.
    onWorker([&] {
      (scheduler.get()->*row.operation)([&] {
        ranOn = std::this_thread::get_id();
        ran = true;
      });
      hadRunWhenReturned = ran.load();
    });
    EXPECT_TRUE(hadRunWhenReturned);
    EXPECT_EQ(ranOn, mainThread);
  }
}

TEST_F(LinuxSchedulerTest, TenBackgroundCallsRunOnTenNewThreads) {
  constexpr int CALLS = 10;
  // Guards the thread set and both counters, which all ten calls and the main thread use.
  std::mutex mutex;
  std::condition_variable allStarted;
  std::set<std::thread::id> threads;
  int started = 0;
  int finished = 0;
  for (int i = 0; i < CALLS; ++i) {
    scheduler->scheduleFunctionCallInBackground([&] {
      std::unique_lock<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++started;
      allStarted.notify_all();
      // Every call holds its thread until all of them run at once, so the ids
      // cannot be those of reused threads. A scheduler with fewer threads
      // gives up here and fails below.
      allStarted.wait_for(lock, tarvo::testing::PATIENCE, [&] { return started == CALLS; });
      ++finished;
    });
  }
  // Waits for finished rather than started, because the calls use this test's locals until their
  // last step.
  ASSERT_TRUE(iterateUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return finished == CALLS;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(started, CALLS);
  EXPECT_EQ(threads.size(), static_cast<size_t>(CALLS));
  EXPECT_EQ(threads.count(mainThread), 0u);
}

TEST_F(LinuxSchedulerTest, MainThreadCallsRunInsideTheGLContextAndBackgroundCallsOutsideIt) {
  std::atomic<bool> inside{false};
  std::atomic<int> runs{0};
  // The flag is true only while the runner executes a call, so a function that reads it learns
  // whether it was run through the runner.
  framework::setGLContextRunner([&](const std::function<void()>& call) {
    ++runs;
    inside = true;
    call();
    inside = false;
  });

  bool delayedInside = false;
  bool delayedRan = false;
  scheduler->scheduleFunctionCallAfterDelay(
      [&] {
        delayedInside = inside;
        delayedRan = true;
      },
      0);
  ASSERT_TRUE(iterateUntil([&] { return delayedRan; }));
  EXPECT_TRUE(delayedInside);

  bool inlineInside = false;
  scheduler->scheduleFunctionCallInMainThread([&] { inlineInside = inside; });
  EXPECT_TRUE(inlineInside);

  bool postedInside = false;
  onWorker([&] { scheduler->scheduleFunctionCallInMainThread([&] { postedInside = inside; }); });
  EXPECT_TRUE(postedInside);
  // One run each for the delayed, the inline and the posted call. The background call below must
  // leave the count at 3.
  EXPECT_EQ(runs.load(), 3);

  std::atomic<bool> backgroundRan{false};
  scheduler->scheduleFunctionCallInBackground([&] { backgroundRan = true; });
  ASSERT_TRUE(iterateUntil([&] { return backgroundRan.load(); }));
  EXPECT_EQ(runs.load(), 3);
}

// The trace records order as well as presence: "call" must fall between "enter" and "leave", while
// "direct" must stand alone after them.
TEST(PlatformAccess, RunInGLContextGoesThroughTheRunnerUntilItIsRemoved) {
  std::vector<std::string> trace;
  framework::setGLContextRunner([&](const std::function<void()>& call) {
    trace.push_back("enter");
    call();
    trace.push_back("leave");
  });
  framework::runInGLContext([&] { trace.push_back("call"); });
  // This test has no fixture to reset the runner, and the runner refers to the local trace, so it
  // has to be removed here.
  framework::setGLContextRunner(nullptr);
  framework::runInGLContext([&] { trace.push_back("direct"); });
  EXPECT_EQ(trace, (std::vector<std::string>{"enter", "call", "leave", "direct"}));
}

}  // namespace
}  // namespace util
}  // namespace tarvo

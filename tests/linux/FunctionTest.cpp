/*
 * Checks how a Function runs its body: on the spot through invokeSync, or through invokeAsync,
 * which calls an async body at once but defers a sync body to the scheduler. Deferred calls run
 * only while the test iterates the GLib main context, so a test can look at the state between the
 * request and the run. Outcomes land in a Completion, and a NamedListener shows when the Function
 * is destroyed. The fixture registers an application with a scheduler before each test, then runs
 * what is still pending and clears the registration afterwards.
 */
#include "tarvo/Function.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MessageForm.h"
#include "TestApplication.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Array.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/util/JSONUtils.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// One call of a completion callback.
struct Completion {
  // A count and not a flag, so that a callback called twice shows up as 2.
  int calls = 0;
  SPObject result;
  SPError error;
  std::thread::id thread;

  // The returned callback holds a bare pointer to this object, so the Completion must stay where
  // it is and outlive any call still pending.
  FunctionCallback callback() {
    return [this](const SPObject& value, const SPError& failure) {
      ++calls;
      result = value;
      error = failure;
      thread = std::this_thread::get_id();
    };
  }
};

// Records, in one shared list, which listeners were told.
class NamedListener : public FunctionListener {
 public:
  // The list is borrowed: it must outlive the listener, which may be told as late as the
  // Function's destruction.
  NamedListener(std::vector<std::string>* told, const std::string& name, bool fails = false)
      : told(told), name(name), fails(fails) {}
  // Writes the name before throwing, so a failing listener still leaves its mark in the list.
  void functionDestroyed() override {
    told->push_back(name);
    if (fails) throw std::runtime_error("listener failed");
  }

 private:
  std::vector<std::string>* const told;
  const std::string name;
  const bool fails;
};

// Returns the very object passed in, so tests can compare pointers; with no arguments it gives
// null and does not read past the end.
SPObject firstArgument(const std::vector<SPObject>& arguments) { return arguments.empty() ? SPObject() : arguments[0]; }

// A registered application whose scheduler is the real GLib scheduler; the
// test's thread is its main thread and iterates the main context itself.
class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application->setScheduler(scheduler);
    framework::Application::setInstance(application);
  }

  void TearDown() override {
    // Deferred calls still pending would run in a later test.
    iterateUntil([] { return !g_main_context_pending(nullptr); });
    // Comes after the loop above, so that calls still pending run while the test's own
    // registration stands.
    framework::Application::setInstance(framework::SPApplication());
  }

  // Deferred calls get their turn only in here, which is why tests can state that nothing has run
  // between invokeAsync and the first use of this.
  static bool iterateUntil(const std::function<bool()>& condition) {
    return testing::iterateMainLoopUntil(condition);
  }

  // Taken while the fixture is constructed, on the thread that later runs the test body and the
  // main context.
  const std::thread::id mainThread = std::this_thread::get_id();
  const util::SPLinuxScheduler scheduler = std::make_shared<util::LinuxScheduler>();
  const std::shared_ptr<testing::TestApplication> application = std::make_shared<testing::TestApplication>();
};

TEST_F(FunctionTest, InvokeSyncRunsTheBodyHereAndLetsItsExceptionsThrough) {
  Function function(firstArgument);
  const SPObject argument = String::New("a");
  // Compares pointers: the argument must come back as the same object, not as an equal copy.
  EXPECT_EQ(function.invokeSync({argument}), argument);

  Function failing([](const std::vector<SPObject>&) -> SPObject { throw IllegalArgumentException("bad argument"); });
  try {
    failing.invokeSync({});
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_STREQ(e.what(), "bad argument");
  }
}

TEST_F(FunctionTest, InvokeSyncWithoutBodyFails) {
  // Braces are needed: with parentheses this line would declare a function named function instead
  // of making an object.
  Function function{SyncFunctionWrapper()};
  try {
    function.invokeSync({});
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "The SPFunction object has not bound a SyncFunctionWrapper function"));
  }
}

TEST_F(FunctionTest, InvokeAsyncCallsTheAsyncBodyAtOnce) {
  bool syncRan = false;
  std::vector<SPObject> seenArguments;
  // Both bodies are bound, so the test also shows which one invokeAsync prefers; syncRan must stay
  // false.
  auto function = std::make_shared<Function>(
      [&](const std::vector<SPObject>&) -> SPObject {
        syncRan = true;
        return SPObject();
      },
      [&](const std::vector<SPObject>& arguments, const FunctionCallback& callback) {
        seenArguments = arguments;
        callback(Int32::New(7), SPError());
      });
  Completion completion;
  const SPObject argument = Int32::New(1);
  function->invokeAsync({argument}, completion.callback());

  // The main context has not been iterated since the call, so a count of 1 means that the callback
  // ran inside invokeAsync.
  EXPECT_EQ(completion.calls, 1);
  ASSERT_EQ(seenArguments.size(), 1u);
  EXPECT_EQ(seenArguments[0], argument);
  // Uses equals because the body made its own Int32; a pointer comparison with this new 7 would
  // fail.
  EXPECT_TRUE(completion.result->equals(Int32::New(7).get()));
  EXPECT_FALSE(syncRan);
}

TEST_F(FunctionTest, InvokeAsyncWithoutAsyncBodyReportsLaterOnTheMainThread) {
  struct Row {
    const char* label;
    SyncFunctionWrapper sync;
    SPObject expectedResult;
    // Empty when the call succeeds.
    std::string expectedError;
  };
  const SPObject value = String::New("done");
  // The rows cover the ways a sync body can end: a value, null, and three kinds of throw. A thrown
  // int carries no text, so a fixed message stands in for it.
  const Row rows[] = {
      {"a result", [value](const std::vector<SPObject>&) { return value; }, value, ""},
      {"a null result", [](const std::vector<SPObject>&) { return SPObject(); }, SPObject(), ""},
      // A framework exception arrives with its whole message.
      {"a framework exception",
       [](const std::vector<SPObject>&) -> SPObject {
         throw IllegalArgumentException("IllegalArgumentException: wrong at f():1");
       },
       SPObject(), "IllegalArgumentException: wrong at f():1"},
      {"a standard exception",
       [](const std::vector<SPObject>&) -> SPObject { throw std::runtime_error("runtime failure"); }, SPObject(),
       "runtime failure"},
      {"something that is not an exception", [](const std::vector<SPObject>&) -> SPObject { throw 42; }, SPObject(),
       "Unknown exception"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto function = std::make_shared<Function>(row.sync);
    Completion completion;
    function->invokeAsync({}, completion.callback());
    // The call is made on the main thread and is deferred all the same; the caller can rely on
    // invokeAsync returning first.
    EXPECT_EQ(completion.calls, 0) << "called before invokeAsync returned";

    ASSERT_TRUE(iterateUntil([&] { return completion.calls > 0; }));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.thread, mainThread);
    // A pointer comparison again: the first row expects the body's own object, and the failing
    // rows expect null beside their error.
    EXPECT_EQ(completion.result, row.expectedResult);
    if (row.expectedError.empty()) {
      EXPECT_EQ(completion.error, nullptr);
    } else {
      ASSERT_NE(completion.error, nullptr);
      EXPECT_EQ(completion.error->getMessage(), row.expectedError);
      // The code is 0 for each kind of failure, so only the message tells them apart.
      EXPECT_EQ(completion.error->getCode(), 0);
    }
  }
}

TEST_F(FunctionTest, InvokeAsyncWithoutAnyBodyReportsTheMissingBody) {
  auto function = std::make_shared<Function>(SyncFunctionWrapper());
  Completion completion;
  // Unlike invokeSync, which throws for a missing body, the deferred form must not throw here: the
  // same message reaches the callback later.
  EXPECT_NO_THROW(function->invokeAsync({}, completion.callback()));
  ASSERT_TRUE(iterateUntil([&] { return completion.calls > 0; }));
  EXPECT_EQ(completion.result, nullptr);
  ASSERT_NE(completion.error, nullptr);
  EXPECT_TRUE(testing::HasMessageForm(completion.error->getMessage(), "IllegalStateException",
                                      "The SPFunction object has not bound a SyncFunctionWrapper function"));
}

TEST_F(FunctionTest, DeferredCallKeepsTheFunctionAliveAndPassesItsArguments) {
  std::vector<std::string> told;
  std::vector<SPObject> seenArguments;
  auto function = std::make_shared<Function>([&](const std::vector<SPObject>& arguments) {
    seenArguments = arguments;
    return SPObject();
  });
  function->addFunctionListener(std::make_shared<NamedListener>(&told, "listener"));
  const SPObject argument = String::New("kept");
  // No callback: the body still runs.
  function->invokeAsync({argument}, FunctionCallback());
  // Gives up the test's only reference; from here on just the pending call can keep the Function
  // alive.
  function.reset();
  EXPECT_TRUE(told.empty()) << "destroyed before the deferred call ran";

  // The listener is told on destruction, which must follow the deferred run, so once told is
  // filled seenArguments has been set too.
  ASSERT_TRUE(iterateUntil([&] { return !told.empty(); }));
  ASSERT_EQ(seenArguments.size(), 1u);
  EXPECT_EQ(seenArguments[0], argument);
}

TEST_F(FunctionTest, DeferredCallAskedFromAnotherThreadRunsOnTheMainThread) {
  // Atomic because the worker writes it while the main thread polls it. The completion's plain
  // fields rely on the callback running on the main thread.
  std::atomic<bool> asked{false};
  std::thread::id bodyThread;
  auto function = std::make_shared<Function>([&](const std::vector<SPObject>&) {
    bodyThread = std::this_thread::get_id();
    return SPObject();
  });
  Completion completion;
  std::thread worker([&] {
    function->invokeAsync({}, completion.callback());
    asked = true;
  });
  // Waits for both conditions: the deferred call may finish here before the worker has returned
  // from invokeAsync and set asked.
  ASSERT_TRUE(iterateUntil([&] { return asked.load() && completion.calls > 0; }));
  worker.join();
  EXPECT_EQ(bodyThread, mainThread);
  EXPECT_EQ(completion.thread, mainThread);
}

TEST_F(FunctionTest, InvokeAsyncWithoutSchedulerFailsAtOnce) {
  struct Row {
    const char* label;
    bool registered;
  };
  const Row rows[] = {
      {"no application registered", false},
      {"an application without scheduler", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Takes away the scheduler that SetUp installed; the second row then registers the application
    // without one.
    application->setScheduler(util::SPScheduler());
    framework::Application::setInstance(row.registered ? application : framework::SPApplication());
    bool ran = false;
    auto function = std::make_shared<Function>([&](const std::vector<SPObject>&) {
      ran = true;
      return SPObject();
    });
    // With nowhere to defer to, the exception goes straight to the caller, whereas a failure in
    // the body is reported through the callback.
    EXPECT_THROW(function->invokeAsync({}, FunctionCallback()), IllegalStateException);
    EXPECT_FALSE(ran);
  }
}

// The form that takes a scheduler defers through it, with no application
// registered; a null scheduler fails before anything runs.
TEST_F(FunctionTest, InvokeAsyncThroughAGivenSchedulerNeedsNoApplication) {
  // Undoes the registration made by SetUp, so the scheduler passed below is the only one the call
  // can use.
  framework::Application::setInstance(framework::SPApplication());
  auto function = std::make_shared<Function>([](const std::vector<SPObject>& arguments) {
    return firstArgument(arguments);
  });
  const SPObject argument = String::New("through the given scheduler");
  Completion completion;
  function->invokeAsync({argument}, completion.callback(), scheduler);
  EXPECT_EQ(completion.calls, 0) << "ran inside invokeAsync";
  ASSERT_TRUE(iterateUntil([&] { return completion.calls > 0; }));
  EXPECT_EQ(completion.result, argument);
  EXPECT_EQ(completion.error, nullptr);
  EXPECT_EQ(completion.thread, mainThread);

  Completion refused;
  EXPECT_THROW(function->invokeAsync({}, refused.callback(), util::SPScheduler()), IllegalStateException);
  // Runs anything the refused call might have posted; without this, a count of 0 could merely mean
  // not yet.
  iterateUntil([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(refused.calls, 0);
}

TEST_F(FunctionTest, ListenersAreToldOnceInOrderOfAddition) {
  // Declared outside the inner block, because the listeners write to it when the Function is
  // destroyed at the block's end.
  std::vector<std::string> told;
  {
    Function function(firstArgument);
    auto first = std::make_shared<NamedListener>(&told, "first", /*fails=*/true);
    auto second = std::make_shared<NamedListener>(&told, "second");
    function.addFunctionListener(first);
    function.addFunctionListener(second);
    // A second addition of the same listener neither tells it twice nor moves it: adding first,
    // second, first gives "first", "second".
    function.addFunctionListener(first);
    // Adding listeners tells them nothing; only the destruction does.
    EXPECT_TRUE(told.empty());
  }
  // The first listener's failure does not keep the second from being told.
  EXPECT_EQ(told, (std::vector<std::string>{"first", "second"}));
}

TEST_F(FunctionTest, AddingANullListenerFails) {
  Function function(firstArgument);
  try {
    function.addFunctionListener(SPFunctionListener());
    FAIL() << "no exception";
  } catch (const NullPointerException& e) {
    // A null listener is refused when it is added, not when the listeners are told.
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "NullPointerException", "The given function listener cannot be null."));
  }
}

TEST_F(FunctionTest, JSONTextOfAFunctionIsAnEmptyScriptFunction) {
  const SPFunction function = std::make_shared<Function>(firstArgument);
  // The text is script, not strict JSON, so a reader of it must accept function expressions.
  EXPECT_EQ(util::JSONUtils::SPObjectToJSON(function), "function(){}");
  SPArray array = Array::New();
  array->add(Int32::New(1));
  array->add(function);
  // Inside an array the function stays an unquoted element and keeps its place after the 1.
  EXPECT_EQ(util::JSONUtils::SPObjectToJSON(array), "[1,function(){}]");
}

}  // namespace
}  // namespace tarvo

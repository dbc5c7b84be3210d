// The container bridge over a host of plug-ins, without a page: the page's
// functions are test functions that record their calls. A fake plug-in
// answers at once, from a worker thread, repeatedly, in parts, with no
// result or with an error.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContainerTestSupport.h"
#include "MainLoop.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/LinuxCordovaBridgeJSExtension.h"
#include "linux/container/LinuxCordovaCommandDelegate.h"
#include "linux/container/MainQueue.h"
#include "linux/container/PluginRegistry.h"
#include "tarvo/Class.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/util/JSONUtils.h"

namespace tarvo {
namespace cordova {
namespace {

using container::ContainerCommand;
using container::PluginResult;
using tarvo::testing::iterateMainLoopUntil;

// Answers each command as its name says; remembers the callback ids.
class FakePlugin : public container::ContainerPlugin {
 public:
  // Each handler except "throws" first notes its command through seen(), then answers through the
  // delegate. The names are the only way in for a page call, so a new behaviour to test needs a
  // registration here.
  FakePlugin() {
    registerCommand("echo", [this](const ContainerCommand& command) {
      seen(command);
      // The empty string is the fallback when the page passed no argument list, as the last
      // exec("Fake", "echo") of the unknown-command test does.
      answer(PluginResult::okString(command.getStringArgument(0, "")), command);
    });
    registerCommand("fromWorker", [this](const ContainerCommand& command) {
      seen(command);
      // The worker gets its own copies of the delegate and the id. The command is only a reference
      // that the handler receives, so the thread must not reach back into it once the handler has
      // returned.
      const container::SPCommandDelegate delegate = getCommandDelegate();
      const std::string id = command.getCallbackId();
      // The thread is kept so that it can be joined: destroying a std::thread that is still
      // joinable ends the process.
      workers.emplace_back([delegate, id] { delegate->sendPluginResult(PluginResult::okNumber(42), id); });
    });
    registerCommand("repeat", [this](const ContainerCommand& command) {
      seen(command);
      for (int i = 1; i <= 3; ++i) {
        PluginResult result = PluginResult::okNumber(i);
        // Answers 1 and 2 keep the callback and answer 3 does not, so the page function is called
        // three times and the id is then forgotten. Without the flag the first answer would use up
        // the callback.
        result.setKeepCallback(i < 3);
        answer(result, command);
      }
    });
    registerCommand("parts", [this](const ContainerCommand& command) {
      seen(command);
      // Two values in one result become two arguments of a single page call, recorded as "one",
      // 2.0.
      answer(PluginResult::multipart(PluginResult::Status::OK,
                                     {g_variant_new_string("one"), g_variant_new_double(2)}),
             command);
    });
    registerCommand("nothing", [this](const ContainerCommand& command) {
      seen(command);
      answer(PluginResult::noResult(), command);
    });
    registerCommand("later", [this](const ContainerCommand& command) {
      seen(command);
      PluginResult result = PluginResult::noResult();
      // An empty result calls no page function, and the flag keeps the callback alive for an
      // answer that comes after the command has returned.
      result.setKeepCallback(true);
      answer(result, command);
      // The test answers through this id later, when the command object is no longer at hand.
      pendingId = command.getCallbackId();
    });
    registerCommand("fail", [this](const ContainerCommand& command) {
      seen(command);
      answer(PluginResult::error("it broke"), command);
    });
    // This handler does not call seen(), so the call is missing from ids and names although the
    // bridge spends an id on it.
    registerCommand("throws", [](const ContainerCommand&) { VREK_THROW(IllegalStateException, "thrown"); });
  }
  // Joins what the test has not joined itself. A test that joins a worker early must also clear
  // the vector, because joining a thread twice throws std::system_error, which must not leave a
  // destructor.
  ~FakePlugin() override {
    for (std::thread& worker : workers) worker.join();
  }

  // The delegate is fetched anew for each answer instead of being stored, so the result goes to
  // the one that is set at that moment.
  void answer(const PluginResult& result, const ContainerCommand& command) {
    getCommandDelegate()->sendPluginResult(result, command.getCallbackId());
  }
  // Runs inside the command handler and never in a worker thread, so the vectors need no lock.
  void seen(const ContainerCommand& command) {
    ids.push_back(command.getCallbackId());
    names.push_back(command.getCommandName());
  }

  std::vector<std::string> ids;
  std::vector<std::string> names;
  std::string pendingId;
  std::vector<std::thread> workers;
};

// One call of a page function: its arguments as JSON.
typedef std::vector<std::string> Calls;

// A page function that records its calls.
SPFunction recorder(Calls* calls, std::atomic<int>* count = nullptr) {
  // The function stores bare pointers, so the list and the counter must outlive it. Here both are
  // members of the fixture.
  return std::make_shared<Function>(SyncFunctionWrapper(),
                                    [calls, count](const std::vector<SPObject>& arguments, const FunctionCallback&) {
                                      std::string text;
                                      for (const SPObject& argument : arguments) {
                                        // The arguments of one call are joined into one string, so
                                        // a test can tell one call with two arguments from two
                                        // calls with one each.
                                        text += (text.empty() ? "" : ", ") + util::JSONUtils::SPObjectToJSON(argument);
                                      }
                                      calls->push_back(text);
                                      // Counted after the call is stored, so a loop that waits for
                                      // the count finds the record complete.
                                      if (count) ++*count;
                                    });
}

// Sets up in the order the parts depend on each other: the plug-in's factory, the host configured
// with it, then the bridge. TearDown ends the bridge before the host goes and removes the factory
// last.
class CordovaBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A skip leaves SetUp here and the test body is not run, but gtest still calls TearDown, with
    // bridge and host null.
    if (!container::testing::openDisplay(error)) GTEST_SKIP() << error;
    // The factory keeps a second reference to the plug-in it makes, so that a test can inspect it.
    // plugin stays null until the factory has run.
    container::PluginRegistry::registerPlugin("FakeFactory", [this] {
      plugin = std::make_shared<FakePlugin>();
      return plugin;
    });
    container::ContainerConfiguration configuration;
    configuration.setPlugin("Fake", {"FakeFactory", false});
    host.reset(new container::ContainerHost(configuration, 200, 100));
    // Made by its class name, as a framework configuration makes it.
    const SPClass bridgeClass = Class::forName("tarvo::cordova::LinuxCordovaBridgeJSExtension");
    ASSERT_NE(bridgeClass, nullptr);
    bridge = std::dynamic_pointer_cast<LinuxCordovaBridgeJSExtension>(bridgeClass->newInstance());
    ASSERT_NE(bridge, nullptr);
    bridge->init(framework::SPServiceContext());
  }
  void TearDown() override {
    // bridge is null when SetUp was skipped or failed early, and also when a test has already
    // released it.
    if (bridge) bridge->end();
    host.reset();
    plugin.reset();
    // The factory captures this fixture, which lasts for one test only, so it must not stay
    // registered for the next.
    container::PluginRegistry::unregisterPlugin("FakeFactory");
  }

  // The page's exec.
  SPObject exec(const std::string& pluginName, const std::string& command, const SPArray& arguments = SPArray()) {
    SPError error;
    // The order is what the bridge expects: success function, failure function, plug-in name,
    // command name. Both functions raise the same counter, so waiting on it ends with either kind
    // of answer.
    std::vector<SPObject> values{recorder(&successes, &answered), recorder(&failures, &answered),
                                 String::New(pluginName), String::New(command)};
    // Without an argument array the call carries four values, not a null fifth one.
    if (arguments) values.push_back(arguments);
    return bridge->makeCall("exec", values, error);
  }
  static bool isTrue(const SPObject& value) {
    // The cast gives null for a null value or another type, and either then counts as false.
    const SPNumber number = std::dynamic_pointer_cast<Number>(value);
    return number && number->boolValue();
  }

  std::unique_ptr<container::ContainerHost> host;
  std::shared_ptr<FakePlugin> plugin;
  std::shared_ptr<LinuxCordovaBridgeJSExtension> bridge;
  Calls successes;
  Calls failures;
  std::atomic<int> answered{0};
};

// Two calls get the ids "1" and "2". The expected texts contain quotes because the recorder stores
// JSON.
TEST_F(CordovaBridgeTest, CallsAPluginWithIdsFromOneAndDeliversItsAnswer) {
  EXPECT_EQ(bridge->getName(), "VREK_SRV_CORDOVA");
  SPArray arguments = Array::New();
  arguments->add(String::New("hello"));
  EXPECT_TRUE(isTrue(exec("Fake", "echo", arguments)));
  EXPECT_TRUE(isTrue(exec("Fake", "fail")));
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->ids, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(successes, (Calls{"\"hello\""}));
  EXPECT_EQ(failures, (Calls{"\"it broke\""}));
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u);
  // The plug-in now answers through the bridge's delegate.
  EXPECT_NE(std::dynamic_pointer_cast<LinuxCordovaCommandDelegate>(plugin->getCommandDelegate()), nullptr);
}

TEST_F(CordovaBridgeTest, AnAnswerFromAWorkerReachesThePageOnlyThroughTheMainThread) {
  EXPECT_TRUE(isTrue(exec("Fake", "fromWorker")));
  // The worker has finished before the main loop turns, so an empty list here shows that the
  // answer was queued and not delivered from the thread.
  for (std::thread& worker : plugin->workers) worker.join();
  // Leaves nothing for the plug-in's destructor to join a second time.
  plugin->workers.clear();
  EXPECT_TRUE(successes.empty()) << "delivered on the worker";
  EXPECT_TRUE(bridge->isCallbackPending(1));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return answered.load() > 0; }));
  // The whole number 42 is written with a fraction in the recorded JSON.
  EXPECT_EQ(successes, (Calls{"42.0"}));
  EXPECT_FALSE(bridge->isCallbackPending(1));
}

TEST_F(CordovaBridgeTest, KeptCallbacksRepeatAndMultipartAnswersSpreadOverArguments) {
  EXPECT_TRUE(isTrue(exec("Fake", "repeat")));
  EXPECT_EQ(successes, (Calls{"1.0", "2.0", "3.0"}));
  EXPECT_FALSE(bridge->isCallbackPending(1)) << "the final answer keeps nothing";
  EXPECT_TRUE(isTrue(exec("Fake", "parts")));
  EXPECT_EQ(successes.back(), "\"one\", 2.0");
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u);
}

TEST_F(CordovaBridgeTest, NoResultCallsNothingAndKeepsOnlyWhenAsked) {
  EXPECT_TRUE(isTrue(exec("Fake", "nothing")));
  EXPECT_FALSE(bridge->isCallbackPending(1));
  EXPECT_TRUE(isTrue(exec("Fake", "later")));
  EXPECT_TRUE(bridge->isCallbackPending(2));
  EXPECT_TRUE(successes.empty());
  EXPECT_TRUE(failures.empty());
  // The kept callback answers later, once.
  plugin->getCommandDelegate()->sendPluginResult(PluginResult::okString("done"), plugin->pendingId);
  // The previous answer did not ask to keep the callback, so this one finds id 2 gone and is
  // dropped.
  plugin->getCommandDelegate()->sendPluginResult(PluginResult::okString("again"), plugin->pendingId);
  EXPECT_EQ(successes, (Calls{"\"done\""}));
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u);
}

TEST_F(CordovaBridgeTest, UnknownPluginsAndCommandsFailWithTheirMessagesAndForgetTheCallbacks) {
  container::testing::RecordedErrors errors;
  // A failed call still uses up an id: this one takes 1, the next two take 2 and 3, the throwing
  // command takes 4, and the last echo therefore gets 5.
  EXPECT_FALSE(isTrue(exec("Missing", "echo")));
  EXPECT_FALSE(isTrue(exec("Fake", "missing")));
  // Not callable by name: only registered commands are.
  EXPECT_FALSE(isTrue(exec("Fake", "pluginInitialize")));
  const std::vector<std::string> logged = errors.take();
  ASSERT_EQ(logged.size(), 3u);
  // rfind with position 0 tests only whether the message starts with this text, so whatever
  // follows it is left open.
  EXPECT_EQ(logged[0].rfind("ERROR: Plugin 'Missing' not found, or is not a container plug-in.", 0), 0u) << logged[0];
  EXPECT_EQ(logged[1], "ERROR: Method 'missing' not defined in Plugin 'Fake'");
  EXPECT_EQ(logged[2], "ERROR: Method 'pluginInitialize' not defined in Plugin 'Fake'");
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u);
  // A command that throws reaches the page as an exception; its callbacks go.
  EXPECT_THROW(exec("Fake", "throws"), IllegalStateException);
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u);
  EXPECT_TRUE(successes.empty());
  EXPECT_TRUE(failures.empty());
  // Ids keep counting past failed calls.
  EXPECT_TRUE(isTrue(exec("Fake", "echo")));
  EXPECT_EQ(plugin->ids.back(), "5");
}

TEST_F(CordovaBridgeTest, ChecksItsArguments) {
  struct Case {
    std::string function;
    std::vector<SPObject> arguments;
    std::string message;
  };
  // Argument numbers in the messages count from 0: the two null objects stand at 0 and 1, so the
  // missing plug-in name is argument 2.
  const Case cases[] = {
      {"exec", {SPObject(), SPObject()}, "Missing argument 2 ('pluginName'). Expected a 'String' type argument."},
      {"exec",
       {SPObject(), SPObject(), String::New("Fake"), Number::NewBoolean(true)},
       "The argument 3 ('methodName') type is not valid. Expected a 'String' type argument but received a "},
      {"prompt", {String::New("a")}, "Missing argument 1 ('defaultText'). Expected a 'String' type argument."},
      {"retrieveJsMessages", {}, "Missing argument 0 ('bridgeSecret'). Expected a 'Number' type argument."},
      {"other", {}, "unknown functionName"},
  };
  for (const Case& test : cases) {
    SPError error;
    try {
      // Returning normally reaches ADD_FAILURE, and an exception of another type leaves the loop
      // and fails the test.
      bridge->makeCall(test.function, test.arguments, error);
      ADD_FAILURE() << test.function << " did not fail";
    } catch (const IllegalArgumentException& e) {
      // The received type's name follows the message.
      EXPECT_EQ(std::string(e.what()).rfind(test.message, 0), 0u) << e.what();
    }
  }
  SPError error;
  // The result is the first argument, not the default text.
  EXPECT_EQ(bridge->makeCall("prompt", {String::New("text"), String::New("default")}, error)->toString(), "text");
  EXPECT_EQ(bridge->makeCall("retrieveJsMessages", {Number::NewBoolean(true), Number::NewBoolean(false)}, error)
                ->toString(),
            "");
  EXPECT_EQ(bridge->getPendingCallbackCount(), 0u) << "a refused exec left its callbacks";
}

TEST_F(CordovaBridgeTest, AnswersAfterTheBridgeEndedAreDropped) {
  EXPECT_TRUE(isTrue(exec("Fake", "later")));
  const container::SPCommandDelegate delegate = plugin->getCommandDelegate();
  const std::string id = plugin->pendingId;
  // One answer from a worker is on its way to the main thread as the bridge
  // ends; another comes after.
  std::thread worker([&] { delegate->sendPluginResult(PluginResult::okString("late"), id); });
  // Joined before end(), and the main loop has not turned since, so the answer is still waiting
  // when the bridge ends.
  worker.join();
  bridge->end();
  delegate->sendPluginResult(PluginResult::okString("later still"), id);
  delegate->evalJs("1");
  bool idle = false;
  // Posted after the answers, so waiting for this marker gives what was queued before it a chance
  // to run. Without it the empty lists could merely mean that nothing had been delivered yet.
  container::MainQueue::post([&] { idle = true; });
  ASSERT_TRUE(iterateMainLoopUntil([&] { return idle; }));
  // The delegate is still held by the test, so it outlives the bridge here and must cope with an
  // answer that has nowhere to go.
  bridge.reset();
  delegate->sendPluginResult(PluginResult::okString("after the bridge is gone"), id);
  EXPECT_TRUE(successes.empty());
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace cordova
}  // namespace tarvo

// A host's own extension, written on the base class with its method table,
// called from a page of a Linux application: dispatch by name and argument
// count, values and functions both ways, errors, events and scripts from
// other threads, and the application delegate.
#include "linux/extension/TarvoExtension.h"

#include <glib-object.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "support/MainLoop.h"
#include "linux/extension/LinuxExtension.h"
#include "linux/extension/TarvoFunctionImplementation.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/VoidPointer.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/js/ext/ExtensionService.h"

namespace tarvo {
namespace testing {
namespace {

// Drives a host extension from page script and checks what each side sees. The fixture creates
// GameExtension before the application starts, so that the service can publish it as ext.GAME;
// makeCall then hands the page's arguments to a registered lambda as GVariants, and the returned
// GVariant goes back to the script, whose text result() gives to the test. Work from other threads
// runs on the main thread, so those tests must either turn the main loop or expect a refusal. The
// extension keeps the last page function it was given, which has to be released before the
// application is torn down.
const char* const SERVICES =
    "    <key>extensions</key><dict>\n"
    "     <key>serviceClassName</key><string>tarvo::ExtensionService</string>\n"
    "     <key>mandatory</key><true/>\n"
    "    </dict>\n";

// Borrows the value and gives no reference away. A null pointer reads as "null", and other types
// take GLib's text form without type annotations, so a double 2 reads "2.0".
std::string textOf(GVariant* value) {
  if (!value) return "null";
  // Strings are taken out directly because g_variant_print would put quotes round them: 'x'
  // instead of x.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
  gchar* printed = g_variant_print(value, FALSE);
  std::string text(printed);
  g_free(printed);
  return text;
}

// A closure made by the host: answers "host:" and its first argument's text.
void answerFromHost(GClosure*, GValue* returnValue, guint, const GValue* parameters, gpointer, gpointer) {
  // Borrowed from the GValue, so it is not released here, unlike the two values below.
  GVariant* list = g_value_get_variant(&parameters[0]);
  std::string answer = "host:";
  if (list && g_variant_n_children(list) > 0) {
    // The list's items are variants boxed in variants: this takes the box and the next line its
    // content. Both calls return new references, which are released after use.
    GVariant* first = g_variant_get_child_value(list, 0);
    GVariant* inner = g_variant_get_variant(first);
    answer += textOf(inner);
    g_variant_unref(inner);
    g_variant_unref(first);
  }
  // The new string is floating, and the GValue takes that reference over, so there is nothing to
  // release.
  g_value_set_variant(returnValue, g_variant_new_string(answer.c_str()));
}

// The method table is filled in the constructor, so it is complete before the page can call
// anything. Each lambda shows one way to answer: a value, null, a GError, an exception or a
// function.
class GameExtension : public TarvoExtension {
 public:
  GameExtension() {
    // Registered twice under one name with different argument counts. The "shoot:at:" text shows
    // which of the two was chosen.
    registerMethod("shoot", 2, [](const std::vector<GVariant*>& a, GError**) {
      return g_variant_new_string(("shoot:at: " + textOf(a[0]) + " " + textOf(a[1])).c_str());
    });
    registerMethod("shoot", 1, [](const std::vector<GVariant*>& a, GError**) {
      return g_variant_new_string(("shoot: " + textOf(a[0])).c_str());
    });
    registerMethod("nothing", 0, [](const std::vector<GVariant*>&, GError**) -> GVariant* { return nullptr; });
    // Adds a reference because the same value leaves as the result while the argument list still
    // holds it.
    registerMethod("echo", 1, [](const std::vector<GVariant*>& a, GError**) { return g_variant_ref(a[0]); });
    registerMethod("fail", 0, [](const std::vector<GVariant*>&, GError** error) -> GVariant* {
      // A null result alone is a valid answer, as "nothing" shows; the GError is what turns this
      // one into a failure.
      g_set_error_literal(error, G_FILE_ERROR, 7, "the host refused");
      return nullptr;
    });
    registerMethod("throws", 0, [](const std::vector<GVariant*>&, GError**) -> GVariant* {
      throw IllegalArgumentException("thrown by the host");
    });
    // Calls the page's function at once, keeps it for later too.
    registerMethod("call", 1, [this](const std::vector<GVariant*>& a, GError**) -> GVariant* {
      // An argument that is not a function leaves kept empty, and the call then answers null.
      kept = TarvoFunctionImplementation::fromGVariant(a[0]);
      if (!kept) return nullptr;
      // The array holds the function's arguments, one boxed variant each, so the page's x is
      // 'sync'.
      return kept->invokeSync(g_variant_new_parsed("[<'sync'>]"));
    });
    registerMethod("makeFunction", 0, [this](const std::vector<GVariant*>&, GError**) {
      // A simple closure has no marshaller of its own; without the next line, invoking it would
      // have nothing to run.
      GClosure* closure = g_closure_new_simple(sizeof(GClosure), nullptr);
      g_closure_set_marshal(closure, answerFromHost);
      return newTarvoFunction(closure)->toGVariant();
    });
  }
  std::string getExtensionName() override { return "GAME"; }
  // Counts the calls, so that a test can show it ran once at start and was not run again by the
  // page.
  void initialize() override { ++initialized; }

  // Registers under another name when told.
  int initialized = 0;
  // The page function from the latest "call". It belongs to the running page, so TearDown resets
  // it first.
  SPTarvoFunctionImplementation kept;
};

// Takes its name from the test and makes registerMethod public, so that a test can fill the table
// from outside and see which entries are refused.
class NamedExtension : public TarvoExtension {
 public:
  explicit NamedExtension(const std::string& name) : name(name) {}
  std::string getExtensionName() override { return name; }
  using TarvoExtension::registerMethod;
  std::string name;
};

// Starts an application with the extension service configured and GameExtension already created,
// loads a script that records "hit" events, and captures the log.
class TarvoExtensionTest : public PageApplicationTest {
 protected:
  TarvoExtensionTest() : PageApplicationTest("tarvoext", SERVICES + javaScriptService()) { launch = true; }

  void SetUp() override {
    // Must come before the base SetUp starts the application: an extension created after the
    // service has published the others does not appear under ext.
    extension = TarvoExtension::create<GameExtension>();
    PageApplicationTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so without this check the lines
    // below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    // Each event is stored as "a:b" in the global heard, which the event test reads back.
    bundleFile("game.js", "var heard = [];"
                          "ext.GAME.addEventListener('hit', function(a, b) { heard.push(a + ':' + b); });");
    service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
    // Added last, so that the log checks see what the test causes and not the lines from loading.
    Log::addLogListener(log);
  }
  void TearDown() override {
    Log::removeLogListener(log);
    // The extension may be missing if SetUp failed early. The page's function is let go while the
    // application still exists.
    if (extension) extension->kept.reset();
    PageApplicationTest::TearDown();
  }

  std::shared_ptr<GameExtension> extension;
  std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
};

TEST_F(TarvoExtensionTest, ThePageReachesTheRegisteredMethodOfItsNameAndArgumentCount) {
  EXPECT_EQ(extension->initialized, 1);
  struct Row {
    const char* label;
    const char* call;
    const char* expected;
  };
  // The page's 2 arrives as a double, hence "2.0". A call that finds no method answers null and
  // does not throw, so "null" is also the expected text for the failed lookups.
  const Row rows[] = {
      {"two arguments", "ext.GAME.makeCall('shoot', 'x', 2)", "shoot:at: x 2.0"},
      {"one argument", "ext.GAME.makeCall('shoot', 'y')", "shoot: y"},
      {"a method that returns nothing", "ext.GAME.makeCall('nothing')", "null"},
      {"three arguments match nothing", "ext.GAME.makeCall('shoot', 1, 2, 3)", "null"},
      {"an unregistered name", "ext.GAME.makeCall('getExtensionName')", "null"},
      {"a life-cycle operation", "ext.GAME.makeCall('initialize')", "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // String() turns a null answer into text, so that every row can be compared the same way.
    EXPECT_EQ(result("String(" + std::string(row.call) + ")"), row.expected);
  }
  EXPECT_EQ(extension->initialized, 1) << "the page cannot reach the life cycle";
  // The three-argument call: one warning, and one error for each method of
  // that name.
  EXPECT_TRUE(log->has(2, "WARNING: No method that exactly matches the given 'shoot' function"));
  EXPECT_TRUE(log->mentions("ERROR: The number of arguments '2' in the selector 'shoot' is not equal to the the "
                            "number of arguments passed '3' in the makeCall."));
  EXPECT_TRUE(log->mentions("ERROR: The number of arguments '1' in the selector 'shoot' is not equal to the the "
                            "number of arguments passed '3' in the makeCall."));
}

TEST_F(TarvoExtensionTest, ValuesCrossBothWaysAndFailuresReachThePage) {
  // The boolean returns as 1: true survives the trip as a number, not as a boolean.
  EXPECT_EQ(result("JSON.stringify(ext.GAME.makeCall('echo', {a: [1, 'two', null], b: {c: true}}))"),
            "{\"a\":[1,\"two\",null],\"b\":{\"c\":1}}");
  EXPECT_EQ(result("String(ext.GAME.makeCall('echo', null))"), "null");
  // A GError set by the method is the page's exception, with its message.
  EXPECT_EQ(result("try { ext.GAME.makeCall('fail'); 'no failure' } catch (e) { String(e) }"), "the host refused");
  // Searched for the message rather than compared whole, so text around it does not matter.
  const std::string thrown = result("try { ext.GAME.makeCall('throws'); 'no failure' } catch (e) { String(e) }");
  EXPECT_NE(thrown.find("thrown by the host"), std::string::npos) << thrown;
}

TEST_F(TarvoExtensionTest, APageValueThatHoldsItselfOrNestsTooDeepFailsTheCall) {
  struct Row {
    const char* label;
    const char* script;
    const char* failure;
  };
  // The third row has only 41 arrays, but each level doubles the ways to reach the next: the level
  // 20 below the outermost is reached 2^20 = 1048576 times. Its depth is far below 256 and it has
  // no cycle, so only the count of values can stop it.
  const Row rows[] = {
      {"an object that holds itself", "var v = {}; v.self = v;", "The value holds itself."},
      {"an array that holds itself", "var v = [1]; v.push(v);", "The value holds itself."},
      {"an array reached twice down each of 40 levels", "var v = []; for (var i = 0; i < 40; ++i) v = [v, v];",
       "The value is made of more than 1048576 values."},
      {"arrays nested 100000 deep", "var v = []; for (var i = 0; i < 100000; ++i) v = [v];",
       "The value is nested deeper than 256 levels."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string thrown =
        result(std::string(row.script) + "try { ext.GAME.makeCall('echo', v); 'no failure' } catch (e) { String(e) }");
    EXPECT_NE(thrown.find(row.failure), std::string::npos) << thrown;
  }
  // A value reached twice without a cycle is fine.
  EXPECT_EQ(result("var shared = {n: 1}; JSON.stringify(ext.GAME.makeCall('echo', [shared, shared]))"),
            "[{\"n\":1},{\"n\":1}]");
}

TEST_F(TarvoExtensionTest, FunctionsCrossBothWays) {
  // The page's function, called by the host at once and later.
  EXPECT_EQ(result("ext.GAME.makeCall('call', function(x) { return 'page:' + x; })"), "page:sync");
  // The earlier "call" stored the function, and it must outlive that call to be used here.
  ASSERT_TRUE(extension->kept);
  std::string later;
  bool answered = false;
  // The callback writes to locals by reference, so the test has to wait for the answer before it
  // returns.
  extension->kept->invokeAsync(g_variant_new_parsed("[<'async'>]"), [&](GVariant* value) {
    answered = true;
    later = textOf(value);
  });
  // The main loop has not turned since the call, so an answer here would mean the function ran
  // inside invokeAsync.
  EXPECT_FALSE(answered);
  EXPECT_TRUE(iterateMainLoopUntil([&] { return answered; }));
  EXPECT_EQ(later, "page:async");
  // The host's closure, called by the page.
  EXPECT_EQ(result("var f = ext.GAME.makeCall('makeFunction'); typeof f + ' ' + f('me')"), "function host:me");
}

TEST_F(TarvoExtensionTest, EventsAndScriptsFromAnotherThreadHaveRunWhenTheCallReturns) {
  // Atomic because the worker sets it while the main thread polls it.
  std::atomic<bool> returned(false);
  std::thread worker([&] {
    extension->notifyEvent("hit", g_variant_new_parsed("[<'far'>, <2>]"));
    extension->eval("var evaluated = 'yes';");
    returned = true;
  });
  // The worker's calls wait for the main thread to do their work, so the loop has to turn until
  // both are finished; joining first would make them fail.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return returned.load(); }));
  TarvoExtension::joinThread(worker);
  // No waiting is needed before this check: the event and the script had both run before the
  // worker set its flag.
  EXPECT_EQ(result("heard.join('|') + ' ' + evaluated"), "far:2 yes");
  // On the main thread the work runs at once.
  extension->notifyEvent("hit", g_variant_new_parsed("[<'near'>, <'x'>]"));
  EXPECT_EQ(result("heard.join('|')"), "far:2|near:x");
}

TEST_F(TarvoExtensionTest, AThreadThatTheMainThreadJoinsFailsInsteadOfWaiting) {
  std::atomic<bool> posted(false);
  std::string failure;
  std::thread worker([&] {
    try {
      // Set before the call, so it only says that the worker is about to post. Whether eval is
      // already waiting when the join begins or starts afterwards, it must fail in the same way.
      posted = true;
      extension->eval("var neverRun = true;");
    } catch (const IllegalStateException& e) {
      // Written by the worker and read by the main thread only after the join, so it needs no
      // lock.
      failure = e.what();
    }
    // Later calls fail too until the thread is joined.
    try {
      extension->eval("var neverRun = true;");
    } catch (const IllegalStateException& e) {
      failure += "|again";
    }
  });
  while (!posted) std::this_thread::yield();
  // The main thread joins without turning its loop: without the refusal
  // this would never return.
  TarvoExtension::joinThread(worker);
  EXPECT_NE(failure.find("The main thread is joining this thread"), std::string::npos) << failure;
  EXPECT_NE(failure.find("|again"), std::string::npos);
  // Empties the main loop first: a refused script still queued would run now and define neverRun,
  // which the next check would notice.
  turnUntil([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(result("typeof neverRun"), "undefined");
}

TEST_F(TarvoExtensionTest, MethodTablesAndNamesAreChecked) {
  // The fixture's extension already holds the name "GAME", so a second one is refused at creation.
  EXPECT_THROW(TarvoExtension::create<NamedExtension>("GAME"), IllegalStateException);
  auto named = TarvoExtension::create<NamedExtension>("OTHER");
  named->registerMethod("run", 1, [](const std::vector<GVariant*>&, GError**) -> GVariant* { return nullptr; });
  // Name and argument count together form the key. The same name with another count is allowed, as
  // the two "shoot" methods show.
  EXPECT_THROW(named->registerMethod("run", 1, [](const std::vector<GVariant*>&, GError**) -> GVariant* {
    return nullptr;
  }), IllegalArgumentException);
  EXPECT_THROW(named->registerMethod("", 0, [](const std::vector<GVariant*>&, GError**) -> GVariant* {
    return nullptr;
  }), IllegalArgumentException);
  // An entry with nothing to call is refused when registered, not when a page first calls it.
  EXPECT_THROW(named->registerMethod("empty", 0, TarvoExtension::Method()), IllegalArgumentException);
  // Registered after the service published the others: not published, and
  // so without a page to raise events in.
  EXPECT_EQ(result("typeof ext.OTHER"), "undefined");
}

// Records what the application delegate hears.
class RecordingDelegate : public TarvoApplicationDelegate {
 public:
  void didReceiveRemoteNotification(GVariant* value) override { heard.push_back("remote " + textOf(value)); }
  void didReceiveLocalNotification(GVariant* value) override { heard.push_back("local " + textOf(value)); }
  void didRegisterForRemoteNotificationsWithDeviceToken(GVariant* value) override {
    heard.push_back("token " + textOf(value));
  }
  void didFailToRegisterForRemoteNotificationsWithError(GVariant* value) override {
    heard.push_back("failed " + textOf(value));
  }
  // Answers true while handleOpenURL answers false, so the value of a decision tells which of the
  // two was asked.
  bool openURL(const std::string& url, const std::string& source, void* annotation) override {
    heard.push_back("open " + url + " " + source + (annotation ? " annotated" : " plain"));
    return true;
  }
  bool handleOpenURL(const std::string& url) override {
    heard.push_back("handle " + url);
    return false;
  }
  std::vector<std::string> heard;
};

TEST_F(TarvoExtensionTest, TheApplicationDelegateHearsNotificationsAndOpenURLQuestions) {
  std::shared_ptr<LinuxExtension> native = extension->getExtension();
  ASSERT_TRUE(native);
  // Without a delegate nothing is heard and nothing decided.
  EXPECT_FALSE(native->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(4, Dictionary::New())));
  RecordingDelegate delegate;
  // The delegate is a local object passed by address, so it is taken off again before the test
  // ends.
  extension->setTarvoApplicationDelegate(&delegate);
  SPDictionary notification = Dictionary::New();
  // An integer on this side, yet heard as <5.0>: it reaches the delegate as a double.
  notification->setValue("id", Number::NewInt32(5));
  application->notifyApplicationEvent(12, notification);
  // A value that is not a dictionary still reaches the delegate, but as null.
  application->notifyApplicationEvent(13, String::New("not a dictionary"));
  // The two characters arrive as a byte array, printed as [0x61, 0x62].
  application->notifyApplicationEvent(14, Data::New("ab"));
  application->notifyApplicationEvent(16, String::New("no network"));
  // Event 15 has no delegate operation, so the expected list goes straight from "failed" to the
  // URL questions.
  application->notifyApplicationEvent(15, String::New("not an event of the delegate"));

  // With urlString alone the question goes to handleOpenURL; adding an applicationId or an
  // annotation sends it to openURL.
  SPDictionary plain = Dictionary::New();
  plain->setValue("urlString", String::New("game://a"));
  auto first = native->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(4, plain));
  SPDictionary sourced = Dictionary::New();
  sourced->setValue("urlString", String::New("game://b"));
  sourced->setValue("applicationId", String::New("org.example"));
  auto second = native->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(4, sourced));
  int annotation = 0;
  SPDictionary annotated = Dictionary::New();
  annotated->setValue("urlString", String::New("game://c"));
  // There is no applicationId here, so the source is empty and the expected text has two spaces
  // before "annotated".
  annotated->setValue("annotation", std::make_shared<VoidPointer>(&annotation));
  native->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(4, annotated));
  // The same data under decision 5 gives no decision, even with a delegate set.
  EXPECT_FALSE(native->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(5, plain)));
  extension->setTarvoApplicationDelegate(nullptr);

  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"remote {'id': <5.0>}", "local null", "token [0x61, 0x62]",
                                                      "failed no network", "handle game://a",
                                                      "open game://b org.example plain", "open game://c  annotated"}));
  // Stops here if either decision is missing, because the lines below dereference both.
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isDecided());
  EXPECT_EQ(first->getValue()->toString(), "false");
  EXPECT_EQ(second->getValue()->toString(), "true");
}

// Headless there is no window; the application object is the one running.
// (The window of an embedded view is read in the embedding widget tests.)
TEST_F(TarvoExtensionTest, TheExtensionReachesTheApplicationAndItsWindow) {
  EXPECT_EQ(extension->getApplication(), application);
  EXPECT_EQ(extension->getMainWindow(), nullptr);
  // The window is the one the host's source names at the time of asking.
  GtkWidget* shown = nullptr;
  // Only its address is used, as a distinct non-null pointer to compare; nothing in this test may
  // use it as a widget.
  int stand = 0;
  // Captures shown by reference, so a later assignment is seen without setting the source again.
  // The source must be removed before shown goes out of scope.
  application->setWindowSource([&shown] { return shown; });
  EXPECT_EQ(extension->getMainWindow(), nullptr);
  shown = reinterpret_cast<GtkWidget*>(&stand);
  EXPECT_EQ(extension->getMainWindow(), shown);
  // An empty function takes the source away, and the window is null again although shown still has
  // a value.
  application->setWindowSource(std::function<GtkWidget*()>());
  EXPECT_EQ(extension->getMainWindow(), nullptr);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo

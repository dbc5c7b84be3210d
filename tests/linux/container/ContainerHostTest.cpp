// The container host: its configuration file, the plug-ins it makes and
// ends, their command tables, plug-in results as the page receives them,
// the notification centre and main-thread posting.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ContainerTestSupport.h"
#include "MainLoop.h"
#include "TemporaryFolder.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "linux/container/NotificationCenter.h"
#include "linux/container/PluginRegistry.h"
#include "linux/platform/PlatformObjectUtils.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"

// LeakSanitizer's runtime looks this function up by its plain C name, hence extern "C". Each
// "leak:" line is matched against the frames of a leak's stack, so a leak with one of these three
// libraries in its stack is not reported, even when the test's own code began the call.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace container {
namespace {

using tarvo::testing::iterateMainLoopUntil;

// --- Configuration.

TEST(ContainerConfigurationTest, ReadsEveryMember) {
  const ContainerConfiguration configuration = ContainerConfiguration::parse(
      R"({"engine": "BrivaneEngine", "startPage": "www/index.html",
          "settings": {"DefaultMirethSplashDelay": 1.5, "SplashColour": "#fff", "Count": 3, "On": true},
          "plugins": {"Echo": "EchoFactory", "Splash": {"factory": "SplashFactory", "onload": true}},
          "viewSettings": {"webgl_enabled": 1, "debug_enabled": false},
          "allowedOrigins": ["file:", "HTTPS://Example.org"]})",
      "/app/bundle");
  EXPECT_EQ(configuration.getEngineName(), "BrivaneEngine");
  EXPECT_EQ(configuration.getStartURL(), "file:///app/bundle/www/index.html");
  // Names in any letter case; values as their text.
  EXPECT_EQ(configuration.getSetting("defaultmirethsplashdelay", ""), "1.5");
  EXPECT_EQ(configuration.getSetting("DEFAULTMIRETHSPLASHDELAY", ""), "1.5");
  EXPECT_EQ(configuration.getSetting("splashcolour", ""), "#fff");
  // A whole number keeps its short form, "3" and not "3.0", and the boolean below becomes the word
  // "true".
  EXPECT_EQ(configuration.getSetting("count", ""), "3");
  EXPECT_EQ(configuration.getSetting("on", ""), "true");
  EXPECT_EQ(configuration.getSetting("missing", "fallback"), "fallback");
  EXPECT_EQ(configuration.getSettings().count("DefaultMirethSplashDelay"), 0u) << "kept under its lower-case name";
  EXPECT_EQ(configuration.getPlugins().at("Echo").factory, "EchoFactory");
  // A plug-in given as a plain string names only its factory, and onload is then false. The object
  // form can set both.
  EXPECT_FALSE(configuration.getPlugins().at("Echo").onload);
  EXPECT_EQ(configuration.getPlugins().at("Splash").factory, "SplashFactory");
  EXPECT_TRUE(configuration.getPlugins().at("Splash").onload);
  EXPECT_EQ(configuration.getViewSettings()->size(), 2u);
  EXPECT_EQ(configuration.getAllowedOrigins(), (std::vector<std::string>{"file:", "https://example.org:443"}));
  EXPECT_TRUE(configuration.isAllowedURL("https://example.org/game/index.html"));
  // "file:" covers every local path, not only those in the bundle folder.
  EXPECT_TRUE(configuration.isAllowedURL("file:///anywhere/page.html"));
  // Scheme, host and port must all agree: this address differs in its scheme, the next one only in
  // its port.
  EXPECT_FALSE(configuration.isAllowedURL("http://example.org/"));
  EXPECT_FALSE(configuration.isAllowedURL("https://example.org:8443/"));
  EXPECT_FALSE(configuration.isAllowedURL("not an address"));
}

TEST(ContainerConfigurationTest, DefaultsAllowLocalPagesOnly) {
  const ContainerConfiguration configuration = ContainerConfiguration::parse("{}", "/b");
  // Without a start page the address is empty, not the address of the bundle folder.
  EXPECT_EQ(configuration.getStartURL(), "");
  EXPECT_TRUE(configuration.isAllowedURL("file:///b/index.html"));
  EXPECT_FALSE(configuration.isAllowedURL("https://example.org/"));
  // A start page that is already a full address is kept and not joined to the folder. It is also
  // not checked against the allow list here, which by default would refuse it.
  EXPECT_EQ(ContainerConfiguration::parse(R"({"startPage": "https://example.org/a"})", "/b").getStartURL(),
            "https://example.org/a");
}

// Each accepted entry matches the addresses of its origin, whatever its
// scheme, and an address matches by the host a browser would load from.
TEST(ContainerConfigurationTest, AllowedOriginsMatchAsBrowsersReadAddresses) {
  const ContainerConfiguration configuration =
      ContainerConfiguration::parse(R"({"allowedOrigins": ["x://A:05/", "y://b", "https://good"]})", "/b");
  EXPECT_EQ(configuration.getAllowedOrigins(),
            (std::vector<std::string>{"x://a:5", "y://b", "https://good:443"}));
  EXPECT_TRUE(configuration.isAllowedURL("x://a:5/page"));
  EXPECT_TRUE(configuration.isAllowedURL("y://B/"));
  // The entry names port 5 and the scheme x has no default port, so an address without a port is a
  // different origin.
  EXPECT_FALSE(configuration.isAllowedURL("x://a/"));
  EXPECT_TRUE(configuration.isAllowedURL("https://user@good/"));
  // The host is evil: the backslash ends it.
  EXPECT_FALSE(configuration.isAllowedURL("https://evil\\@good/"));
}

TEST(ContainerConfigurationTest, RefusesWhatItCannotRead) {
  // Each text breaks one rule: no JSON at all, a value of the wrong type, an unknown member, a
  // plug-in without a factory, or an entry that is no origin. The last repeats a member, which is
  // refused instead of letting the later value win.
  const char* const faults[] = {
      "",
      "[]",
      "{\"engine\": 3}",
      "{\"unknown\": 1}",
      "{\"settings\": []}",
      "{\"settings\": {\"a\": [1]}}",
      "{\"settings\": {\"a\": null}}",
      "{\"plugins\": {\"Echo\": 1}}",
      "{\"plugins\": {\"Echo\": {\"onload\": true}}}",
      "{\"plugins\": {\"Echo\": {\"factory\": \"F\", \"onload\": \"yes\"}}}",
      "{\"plugins\": {\"Echo\": \"\"}}",
      "{\"viewSettings\": {\"a\": \"1\"}}",
      "{\"allowedOrigins\": \"file:\"}",
      "{\"allowedOrigins\": [\"nothing\"]}",
      // A browser loads no such address, so it names no origin.
      "{\"allowedOrigins\": [\"x://a:b:/\"]}",
      "{\"engine\": \"a\", \"engine\": \"b\"}",
  };
  for (const char* text : faults) {
    // The text is added to the message because the loop would otherwise not show which of them was
    // accepted.
    EXPECT_THROW(ContainerConfiguration::parse(text, "/b"), IllegalArgumentException) << text;
  }
}

TEST(ContainerConfigurationTest, LoadsFromTheBundleFolder) {
  const std::string folder = tarvo::testing::makeTemporaryFolder("container-configuration");
  ASSERT_FALSE(folder.empty());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before load reads it.
  std::ofstream(folder + "/container.json") << R"({"startPage": "index.html"})";
  const ContainerConfiguration configuration = ContainerConfiguration::load(folder + "/container.json");
  // load takes the bundle folder from the path of the file, so the start page is looked for beside
  // container.json.
  EXPECT_EQ(configuration.getBundleFolder(), folder);
  EXPECT_EQ(configuration.getStartURL(), "file://" + folder + "/index.html");
  try {
    ContainerConfiguration::load(folder + "/missing.json");
    FAIL() << "a missing file was read";
  } catch (const IllegalArgumentException& e) {
    // The message has to name the file, so that a wrong path can be recognised from the error
    // alone.
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
  }
}

// --- Plug-in results as the page receives them.

TEST(PluginResultTest, MessagesBecomeJSONArguments) {
  struct Case {
    PluginResult result;
    std::vector<std::string> expected;
  };
  GVariantBuilder builder;
  // The type a{sv} is a dictionary from strings to variants, the GVariant shape that becomes a
  // JSON object.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string("ann"));
  g_variant_builder_add(&builder, "{sv}", "score", g_variant_new_double(12));
  // Each string expected is one argument for the page's callback. A result without a message still
  // gives one argument, null, while a multipart result gives one for each part. Doubles held in a
  // GVariant keep a decimal point, so 12 is written 12.0.
  const Case cases[] = {
      {PluginResult::ok(), {"null"}},
      {PluginResult::noResult(), {"null"}},
      {PluginResult::okString("say \"hi\"\n"), {"\"say \\\"hi\\\"\\n\""}},
      {PluginResult::okNumber(2.5), {"2.5"}},
      {PluginResult::okBoolean(true), {"true"}},
      {PluginResult::error("broken"), {"\"broken\""}},
      {PluginResult::ok(g_variant_builder_end(&builder)), {"{\"name\":\"ann\",\"score\":12.0}"}},
      {PluginResult::multipart(PluginResult::Status::OK, {g_variant_new_string("a"), g_variant_new_double(1)}),
       {"\"a\"", "1.0"}},
  };
  for (const Case& test : cases) EXPECT_EQ(test.result.getMessagesAsJSON(), test.expected);
}

TEST(PluginResultTest, APartThatIsNoJSONIsLeftOutOfAMultipartResult) {
  // The recorder has to exist before the result is built and converted, or the error could be
  // logged before anyone listens.
  testing::RecordedErrors errors;
  // A function can be carried in a GVariant but has no JSON form, which makes it the part that
  // must fail.
  GVariant* callable = PlatformObjectUtils::fromSPObjectToGVariant(
      std::make_shared<Function>([](const std::vector<SPObject>&) { return SPObject(); }));
  const PluginResult result = PluginResult::multipart(
      PluginResult::Status::OK, {g_variant_new_string("first"), callable, g_variant_new_string("last")});
  // The test gives up its own reference before the messages are read, so the result must hold one
  // itself.
  g_variant_unref(callable);
  // The parts after the bad one are kept and move up: the page gets two arguments, and "last"
  // becomes the second.
  EXPECT_EQ(result.getMessagesAsJSON(), (std::vector<std::string>{"\"first\"", "\"last\""}));
  const std::vector<std::string> logged = errors.take();
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 can only match at the start, so this checks the beginning of the
  // message.
  EXPECT_EQ(logged[0].rfind("sendPluginResult JSON Error ", 0), 0u) << logged[0];
}

// --- The notification centre and the main queue.

TEST(NotificationCenterTest, ObserversHearTheirNameInOrderAndLeaveCleanly) {
  // A centre of its own keeps this test apart from the shared default one.
  NotificationCenter center;
  std::vector<std::string> heard;
  // Only the addresses of these two variables matter: they serve as the owners under which
  // observers are registered.
  int owner = 0;
  int other = 0;
  // It is declared before the first observer, which captures it by reference and so reads the id
  // that is filled in further down.
  uint64_t second = 0;
  center.addObserver("a", &owner, [&](const std::string& name, void*) {
    heard.push_back("first " + name);
    center.removeObserver(second);  // removed while the post runs: not called
  });
  // An observer can be removed in two ways: by the id returned here, or together with all others
  // of its owner.
  second = center.addObserver("a", &other, [&](const std::string&, void*) { heard.push_back("second"); });
  center.addObserver("b", &owner, [&](const std::string&, void* object) {
    heard.push_back(object == &other ? "b with its object" : "b");
  });
  // The first observer runs and removes the second before its turn, so "a" is heard once. The post
  // of "b" passes its object on, and "c" has no observer and does nothing.
  center.post("a", nullptr);
  center.post("b", &other);
  center.post("c", nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"first a", "b with its object"}));
  // The owner has one observer for "a" and one for "b". Removing by owner drops both, whatever
  // name they listen to.
  EXPECT_EQ(center.countObservers(&owner), 2u);
  center.removeObserver(&owner);
  EXPECT_EQ(center.countObservers(&owner), 0u);
  center.post("a", nullptr);
  EXPECT_EQ(heard.size(), 2u);
}

TEST(MainQueueTest, WorkFromAnyThreadRunsLaterOnTheMainThread) {
  std::atomic<bool> ran(false);
  bool onMain = false;
  MainQueue::post([&] {
    onMain = MainQueue::isMainThread();
    ran = true;
  });
  // Even on the main thread, post only queues the work, so a caller can rely on its own code
  // finishing first.
  EXPECT_FALSE(ran) << "ran inside post";
  ASSERT_TRUE(iterateMainLoopUntil([&] { return ran.load(); }));
  EXPECT_TRUE(onMain);

  std::atomic<bool> fromWorker(false);
  bool workerWasMain = true;
  std::thread worker([&] {
    workerWasMain = MainQueue::isMainThread();
    // The worker only posts. The work itself runs in the main loop, which turns after the join.
    MainQueue::post([&] { fromWorker = MainQueue::isMainThread(); });
  });
  // Joining first makes it correct to read workerWasMain, a plain bool written by the other
  // thread.
  worker.join();
  EXPECT_FALSE(workerWasMain);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return fromWorker.load(); }));

  bool cancelled = false;
  bool delayed = false;
  // The cancelled work is due after 1 ms and the other after 5 ms, so once the later one has run,
  // the first would have run too if cancel had not worked.
  const uint32_t id = MainQueue::postDelayed(1, [&] { cancelled = true; });
  MainQueue::postDelayed(5, [&] { delayed = true; });
  MainQueue::cancel(id);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delayed; }));
  EXPECT_FALSE(cancelled);
  MainQueue::cancel(id);  // already gone: nothing
}

// --- The host and its plug-ins.

// Records what the host does with it.
class RecordingPlugin : public ContainerPlugin {
 public:
  // The events belong to the fixture. Each host is local to a test body and ends before them, so
  // dispose can still write its entry.
  explicit RecordingPlugin(std::vector<std::string>* events) : events(events) {
    registerCommand("hello", [this](const ContainerCommand& command) {
      this->events->push_back("hello " + command.getStringArgument(0, "?"));
    });
  }
  void pluginInitialize() override {
    // The suffix appears only if the host and the command delegate were both set before this call,
    // so a change in that order shows up in the recorded text.
    events->push_back("initialize " + getPluginName() + (getHost() && getCommandDelegate() ? " with host" : ""));
  }
  void dispose() override { events->push_back("dispose " + getPluginName()); }

 private:
  std::vector<std::string>* events;
};

class ContainerHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!testing::openDisplay(error)) GTEST_SKIP() << error;
    // Every plug-in made by this factory writes to the same list, so the list shows the order of
    // events across plug-ins.
    PluginRegistry::registerPlugin("RecordingFactory",
                                   [this] { return std::make_shared<RecordingPlugin>(&events); });
    // The return type is spelled out because the body only throws, and without it the lambda would
    // be taken to return nothing.
    PluginRegistry::registerPlugin("FailingFactory", []() -> SPContainerPlugin {
      VREK_THROW(IllegalStateException, "no plug-in today");
    });
    // The four entries cover the cases of plug-in creation: made on request, made at the start, a
    // factory that throws, and a factory name that nobody registered.
    configuration.setPlugin("Late", {"RecordingFactory", false});
    configuration.setPlugin("Early", {"RecordingFactory", true});
    configuration.setPlugin("Broken", {"FailingFactory", false});
    configuration.setPlugin("Unknown", {"NoSuchFactory", false});
  }
  // The registry is shared by the whole program and the recording factory captures the fixture, so
  // both names must be removed before the next test.
  void TearDown() override {
    PluginRegistry::unregisterPlugin("RecordingFactory");
    PluginRegistry::unregisterPlugin("FailingFactory");
  }

  ContainerConfiguration configuration;
  std::vector<std::string> events;
};

TEST_F(ContainerHostTest, MakesPluginsWhenNeededAndEndsThemInReverse) {
  {
    // The inner block ends the host, so that its destructor's work can be checked in the list
    // afterwards.
    ContainerHost host(configuration, 320, 240);
    EXPECT_EQ(ContainerHost::getCurrent(), &host);
    EXPECT_TRUE(events.empty()) << "a plug-in was made before the start";
    host.start();
    // Only the plug-in marked onload is made by start. "Late" stays unmade until it is first asked
    // for.
    EXPECT_EQ(events, (std::vector<std::string>{"initialize Early with host"}));
    const SPContainerPlugin late = host.getPluginInstance("Late");
    ASSERT_NE(late, nullptr);
    // The host keeps the instance, so a second request returns the same object and does not
    // initialise it again.
    EXPECT_EQ(host.getPluginInstance("Late"), late) << "made twice";
    EXPECT_EQ(late->getHost(), &host);
    EXPECT_EQ(late->getCommandDelegate(), host.getCommandDelegate());

    testing::RecordedErrors errors;
    EXPECT_EQ(host.getPluginInstance("Unknown"), nullptr);
    EXPECT_EQ(host.getPluginInstance("Broken"), nullptr);
    EXPECT_EQ(host.getPluginInstance("NotConfigured"), nullptr);
    // All three lookups give null and none of them throws, but only two errors are recorded for
    // them.
    EXPECT_EQ(errors.take().size(), 2u);
    EXPECT_EQ(host.getWidth(), 320);
    EXPECT_NE(host.getWidget(), nullptr);
    // The configuration names no engine, which is allowed: the host still has a widget and its
    // plug-ins.
    EXPECT_EQ(host.getEngine(), nullptr);
  }
  EXPECT_EQ(ContainerHost::getCurrent(), nullptr);
  // Plug-ins are disposed in the reverse order of their making: Early was made first and Late
  // second, so Late ends first. A plug-in can therefore count on those made before it until its
  // own dispose.
  EXPECT_EQ(events, (std::vector<std::string>{"initialize Early with host", "initialize Late with host",
                                              "dispose Late", "dispose Early"}));
}

TEST_F(ContainerHostTest, APageReachesRegisteredCommandsOnly) {
  ContainerHost host(configuration, 320, 240);
  // The host was not started, since asking for a plug-in is enough to have it made.
  const SPContainerPlugin plugin = host.getPluginInstance("Late");
  ASSERT_NE(plugin, nullptr);
  // Arguments are an array of variants, so the string is wrapped in a variant before it goes into
  // the array.
  GVariant* value = g_variant_new_variant(g_variant_new_string("there"));
  GVariant* arguments = g_variant_new_array(G_VARIANT_TYPE_VARIANT, &value, 1);
  EXPECT_TRUE(plugin->execute(ContainerCommand("1", "Late", "hello", arguments)));
  // C++ methods are not commands. Only names given to registerCommand are found, and any other
  // makes execute return false.
  EXPECT_FALSE(plugin->execute(ContainerCommand("2", "Late", "pluginInitialize", nullptr)));
  EXPECT_FALSE(plugin->execute(ContainerCommand("3", "Late", "dispose", nullptr)));
  EXPECT_EQ(plugin->getCommandNames(), (std::vector<std::string>{"hello"}));
  // The refused calls have added nothing after this entry, so neither pluginInitialize nor dispose
  // was run through them.
  EXPECT_EQ(events.back(), "hello there");
  // The constructor itself refuses arguments that are not an array, while null, as used above, is
  // accepted as no arguments.
  EXPECT_THROW(ContainerCommand("4", "Late", "hello", g_variant_new_string("not an array")), IllegalArgumentException);
}

TEST_F(ContainerHostTest, RefusesAnUnknownEngineAndABadSize) {
  EXPECT_THROW(ContainerHost(configuration, 0, 10), IllegalArgumentException);
  configuration.setEngineName("NoSuchEngine");
  EXPECT_THROW(ContainerHost(configuration, 10, 10), IllegalArgumentException);
  // A constructor that throws must leave no current host behind, because its destructor never runs
  // to clear it.
  EXPECT_EQ(ContainerHost::getCurrent(), nullptr);
}

TEST_F(ContainerHostTest, TellsWhenItsSizeChangesAtTheNextTurn) {
  ContainerHost host(configuration, 200, 100);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), host.getWidget());
  int owner = 0;
  std::vector<std::pair<int, int>> heard;
  // The callback uses locals of this test, so the observer is removed from the shared centre
  // before the test ends.
  NotificationCenter::getDefault().addObserver(NotificationCenter::VIEW_DID_RESIZE, &owner,
                                               [&](const std::string&, void* object) {
                                                 EXPECT_EQ(object, &host);
                                                 heard.emplace_back(host.getWidth(), host.getHeight());
                                               });
  gtk_widget_show_all(window);
  bool shown = false;
  // GTK gives the first size some turns after the window is shown. The 200 ms let that pass, so a
  // wrong notification for the starting size of 200 by 100 would be seen.
  MainQueue::postDelayed(200, [&] { shown = true; });
  ASSERT_TRUE(iterateMainLoopUntil([&] { return shown; }));
  EXPECT_TRUE(heard.empty()) << "the size it was made with is no change";
  gtk_window_resize(GTK_WINDOW(window), 300, 150);
  EXPECT_TRUE(iterateMainLoopUntil([&] { return !heard.empty(); }));
  // A single entry with both new values shows that the notification came once, after width and
  // height had both been updated.
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{300, 150}}));
  NotificationCenter::getDefault().removeObserver(&owner);
  gtk_widget_destroy(window);
}

// Frames drawn in the host's window that each take longer than a display
// refresh, as an engine's page draws them on a loaded machine or in a
// sanitizer build: the window's frame clock is then always due to paint.
gboolean slowFrame(GtkWidget*, GdkFrameClock*, gpointer frames) {
  // The counter is passed in as the callback's data, so the test can see how many frames have been
  // drawn.
  ++*static_cast<int*>(frames);
  // 25,000 microseconds are 25 ms, longer than the roughly 16.7 ms between refreshes at 60 Hz.
  g_usleep(25000);
  // This value keeps the callback in place for the next frame, so the clock goes on until the test
  // removes it.
  return G_SOURCE_CONTINUE;
}

// A resize while such frames run reaches the observers within a few frames;
// the notification used to wait behind the frames for as long as they stayed
// slow, and observers (the splash's picture) kept what they had made for the
// old size.
TEST_F(ContainerHostTest, TellsOfANewSizeWhileFramesTakeLongerThanARefresh) {
  ContainerHost host(configuration, 200, 100);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), host.getWidget());
  int owner = 0;
  std::vector<std::pair<int, int>> heard;
  NotificationCenter::getDefault().addObserver(NotificationCenter::VIEW_DID_RESIZE, &owner,
                                               [&](const std::string&, void*) {
                                                 heard.emplace_back(host.getWidth(), host.getHeight());
                                               });
  gtk_widget_show_all(window);
  int frames = 0;
  const guint tick = gtk_widget_add_tick_callback(host.getWidget(), slowFrame, &frames, nullptr);
  // Three frames must have run first, so that the slow drawing is well under way when the size
  // changes.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return frames >= 3; }));
  ASSERT_TRUE(heard.empty()) << "the size it was made with is no change";
  gtk_window_resize(GTK_WINDOW(window), 300, 150);
  // The wait is split in two: first for GTK to give the widget its new size, then for the
  // notification. A failure then shows which of the two was late.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return host.getWidth() == 300; })) << "GTK never gave the new size";
  // Frames are counted from the moment the new size is in place, so the time GTK itself took is
  // left out.
  const int before = frames;
  // A frame or two at most; a hundred is far past any main-loop turn.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return !heard.empty() || frames > before + 100; }));
  // The callback writes to the local frames, so it is removed before that variable goes out of
  // scope. It is also removed before the check, whose message prints the final count.
  gtk_widget_remove_tick_callback(host.getWidget(), tick);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{300, 150}})) << "frames before it was heard: " << frames - before;
  NotificationCenter::getDefault().removeObserver(&owner);
  gtk_widget_destroy(window);
}

TEST_F(ContainerHostTest, ResourcePathsStayInTheBundle) {
  const std::string folder = tarvo::testing::makeTemporaryFolder("container-bundle");
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder + "/data.json") << "{}";
  // The folder is set before the host is made, and the delegate then resolves resource names
  // against it.
  configuration.setBundleFolder(folder);
  ContainerHost host(configuration, 100, 100);
  const SPCommandDelegate delegate = host.getCommandDelegate();
  EXPECT_EQ(delegate->pathForResource("data.json"), folder + "/data.json");
  // There is no folder named sub, yet the file is found, so the dots are resolved in the text of
  // the path and not step by step on the disk.
  EXPECT_EQ(delegate->pathForResource("./sub/../data.json"), folder + "/data.json");
  // A path inside the bundle is still answered with an empty string when no such file exists.
  EXPECT_EQ(delegate->pathForResource("missing.json"), "");
  // The path leaves the folder and comes back: for a bundle /tmp/x it reads ../x/data.json, which
  // ends at /tmp/x/data.json. What counts is where the path ends, not whether it contains "..".
  EXPECT_EQ(delegate->pathForResource("../" + folder.substr(folder.rfind('/') + 1) + "/data.json"),
            folder + "/data.json");
  EXPECT_EQ(delegate->pathForResource("../outside"), "");
  EXPECT_EQ(delegate->pathForResource("/etc/passwd"), "");
  EXPECT_EQ(delegate->pathForResource(""), "");
}

}  // namespace
}  // namespace container
}  // namespace tarvo

/*
 * Takes a complete application through start, main loop, size changes, rotation and end, and
 * through starts that fail. The fixture puts a ciphered configuration and the application into
 * statics of Application, and each test then calls init itself, after any change it needs to
 * either. Results are read in two places: the journal, written by the services the configuration
 * names, and the lines of an EventLog added as a listener after init. Timers, signals and
 * descriptors are served by the default main context, so a test has to run a loop or iterate that
 * context before it can see their effect.
 */
#include "linux/framework/LinuxApplication.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TemporaryFolder.h"
#include "framework/FrameworkFixtures.h"
#include "framework/ServicedApplication.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/Log.h"
#include "tarvo/Geometry.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/ValueHolder.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/Timer.h"
#include "Patience.h"

namespace tarvo {
namespace framework {
namespace {

using testing::journal;

using testing::ServicedApplication;

// Runs loop until it quits, or for the tests' patience at the most so that
// a fault fails the test instead of hanging it, and lets it go.
void runLoopWithWatchdog(GMainLoop* loop) {
  // The timeout is attached to the default context, so it can only stop a loop that runs on that
  // context, as the loops made with a null context here do. It merely quits the loop; the
  // expectations after the call are what fail. The caller's reference is used up, so the loop must
  // not be touched afterwards.
  guint watchdog = g_timeout_add_seconds(
      static_cast<guint>(tarvo::testing::PATIENCE.count()), [](gpointer loop) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
      loop);
  g_main_loop_run(loop);
  g_source_remove(watchdog);
  g_main_loop_unref(loop);
}

// One module with two services. The listener depends on the decider, which fixes the order the
// tests expect in the journal: the decider is initialised and solved first. The level 3 and the
// token are looked for by tests, so they cannot be changed here alone.
const char* const CONFIGURATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>\n"
    " <key>ApplicationContext</key><dict>\n"
    "  <key>logMinimumLevel</key><integer>3</integer>\n"
    "  <key>Modules</key><dict>\n"
    "   <key>game</key><dict><key>Services</key><dict>\n"
    "    <key>decider</key><dict>\n"
    "     <key>serviceClassName</key><string>tarvo::testing::DecisionService</string>\n"
    "     <key>ServiceContext</key><dict><key>data</key><dict>\n"
    "      <key>name</key><string>decider</string>\n"
    "      <key>decides</key><integer>5</integer>\n"
    "      <key>answer</key><true/>\n"
    "     </dict></dict>\n"
    "    </dict>\n"
    "    <key>listener</key><dict>\n"
    "     <key>serviceClassName</key><string>tarvo::testing::ListenerService</string>\n"
    "     <key>ServiceContext</key><dict><key>data</key><dict><key>name</key><string>listener</string>\n"
    "      <key>token</key><string>secret-token-7f3a</string></dict></dict>\n"
    "     <key>dependencies</key><dict><key>decider</key><dict/></dict>\n"
    "    </dict>\n"
    "   </dict></dict>\n"
    "  </dict>\n"
    " </dict>\n"
    "</dict></plist>\n";

// The configuration, the instance, the journal and the minimum log level outlive a single test, so
// whatever SetUp or init changes in them is put back in TearDown.
class LinuxApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetFixtures();
    // Saved before any init, because the configuration sets a minimum level of its own.
    savedLevel = Log::getMinimumLevel();
    ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-app"));
    Application::frameworkConfigurationData =
        util::Cipher::cipher(std::make_shared<Data>(std::string(CONFIGURATION)), "");
    application = std::make_shared<ServicedApplication>(root);
    Application::setInstance(application);
  }
  void TearDown() override {
    if (!application) return;  // SetUp stopped before making it
    // Many tests end the application themselves, and after a failed init there is nothing to end.
    // Ending comes before the instance and the configuration are taken away, and the folder goes
    // last.
    if (application->isInitialized()) application->end();
    application->unwatchTerminationSignals();
    Application::setInstance(SPApplication());
    Application::frameworkConfigurationData.reset();
    Log::setMinimumLevel(savedLevel);
    testing::resetFixtures();
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  int savedLevel = 0;
  // The folder made for this test alone. The application is built on it, and a page's
  // configuration file is looked for in its subfolder 0.
  std::string root;
  std::shared_ptr<ServicedApplication> application;
};

TEST_F(LinuxApplicationTest, EveryPlatformServiceIsBuilt) {
  // Set before init, which returns with the platform services in place; a later change would come
  // too late for them.
  application->withStandIns = false;
  application->init(320, 240);
  EXPECT_TRUE(application->isInitialized());
  EXPECT_NE(application->getFileSystem(), nullptr);
  EXPECT_NE(application->getScheduler(), nullptr);
  EXPECT_NE(application->getSystemInfo(), nullptr);
  EXPECT_NE(application->getPreferences(), nullptr);
  EXPECT_NE(application->getAudioSystem(), nullptr);
  EXPECT_NE(application->getGLContext(), nullptr);
  EXPECT_TRUE(application->getGLContext()->isGLES2());
  EXPECT_EQ(application->getGLContext()->getBackingWidth(), 320);
}

TEST_F(LinuxApplicationTest, ConfiguredServicesRunOnTheMainLoopUntilTerminated) {
  application->init(320, 240);
  ASSERT_TRUE(application->isInitialized());
  EXPECT_EQ(Log::getMinimumLevel(), 3);
  // Both services are initialised before the decider is handed to the listener, and only then are
  // they reported solved. The journal is cleared afterwards so that the next comparison holds
  // nothing but the run itself.
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:decider", "init:listener", "set:listener:decider=decider",
                                                 "solved:decider", "solved:listener"}));
  journal().clear();

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Has to precede the raise below: with no handler installed, SIGTERM would kill the test
  // process. The loop is passed in so that termination can quit it.
  application->watchTerminationSignals(loop);
  application->didFinishLaunching(SPObject());

  // A frame driver for the test: three ticks, the lifecycle, a decision,
  // then SIGTERM, all from the main loop.
  int frames = 0;
  SPApplicationDecisionMakerResponse decision;
  // Declared apart from its assignment because the lambda schedules itself again through this
  // variable. It captures the locals by reference, which works because the loop runs inside this
  // function.
  std::function<void()> frame;
  frame = [&] {
    application->getTimer()->update();
    application->notifyApplicationTick(SPObject());
    // Frames 1 and 2 schedule the next one and return; frame 3 falls through to the lifecycle
    // calls, which gives three ticks in all.
    if (++frames < 3) {
      application->getScheduler()->scheduleFunctionCallAfterDelay(frame, 1);
      return;
    }
    application->onSuspending(SPObject());
    application->onSuspended(SPObject());
    application->onResuming(SPObject());
    application->onActivated(SPObject());
    // Asked before the signal, since the decision maker is gone once the application has ended.
    // The response is kept in a local and checked after the loop.
    decision = application->makeADecision(
        std::make_shared<ApplicationDecisionMakerData>(FINISH_APPLICATION, SPObject()));
    raise(SIGTERM);
  };
  application->getScheduler()->scheduleFunctionCallAfterDelay(frame, 1);
  runLoopWithWatchdog(loop);

  // Ticks and lifecycle calls show up for the listener only, the question for the decider only.
  // The listener hears of the finish before either service is ended, and the services end in the
  // order in which they were initialised.
  EXPECT_EQ(journal(), (std::vector<std::string>{"launched:listener", "tick:listener", "tick:listener",
                                                 "tick:listener", "suspending:listener", "suspended:listener",
                                                 "resuming:listener", "activated:listener", "asked:decider",
                                                 "finished:listener", "end:decider", "end:listener"}));
  ASSERT_NE(decision, nullptr);
  EXPECT_TRUE(decision->isDecided());
  EXPECT_FALSE(application->isInitialized());
  EXPECT_TRUE(application->getApplicationListeners().empty());
  EXPECT_EQ(application->getApplicationDecisionMaker(), nullptr);
  EXPECT_NE(application->getFileSystem(), nullptr);  // platform services stay
}

// Records the application's events as "<type>" or "<type>:<data>", where
// the data of a size is "<width>x<height>" and that of a number its value.
class EventLog : public ApplicationAdapter {
 public:
  // The finish arrives through a callback of its own, so its number is written here by hand in the
  // form the other events get.
  void applicationFinished(const ApplicationEvent&) override { lines.push_back("3"); }
  void applicationEvent(const ApplicationEvent& event) override {
    lines.push_back(testing::describeApplicationEvent(event));
  }
  std::vector<std::string> lines;
};

// Answers the orientation questions with fixed values (null: not decided).
class OrientationDecisions : public ApplicationDecisionMaker {
 public:
  // The type is recorded before the lookup, so undecided questions are listed too. A type without
  // an entry and an entry holding null both give an undecided response; any other object is handed
  // back as the decided answer, whatever its class, which lets a test supply one of the wrong
  // type.
  SPApplicationDecisionMakerResponse makeADecision(const SPApplicationDecisionMakerData& data) override {
    asked.push_back(data->getType());
    const auto found = answers.find(data->getType());
    if (found == answers.end() || !found->second) return std::make_shared<ApplicationDecisionMakerResponse>(false, SPObject());
    return std::make_shared<ApplicationDecisionMakerResponse>(true, found->second);
  }
  std::map<int32_t, SPObject> answers;
  std::vector<int32_t> asked;
};

// Asked from inside a frame, forceToFinish lets the frame return, then ends
// the application on the next turn of the loop and quits the loop: finished
// (3), the services' end, the loop's return; a second request is one finish.
TEST_F(LinuxApplicationTest, ForceToFinishEndsOnTheNextTurnAndQuitsTheLoop) {
  application->init(320, 240);
  journal().clear();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  application->watchTerminationSignals(loop);
  // Read inside the scheduled call, straight after both requests. True shows that the end did not
  // happen underneath the caller, whose frame is still running at that point.
  bool initialisedAfterTheRequest = false;
  application->getScheduler()->scheduleFunctionCallAfterDelay(
      [&] {
        application->forceToFinish();
        application->forceToFinish();
        initialisedAfterTheRequest = application->isInitialized();
      },
      1);
  runLoopWithWatchdog(loop);

  EXPECT_TRUE(initialisedAfterTheRequest) << "ended inside the call that asked";
  EXPECT_FALSE(application->isInitialized());
  EXPECT_EQ(journal(), (std::vector<std::string>{"finished:listener", "end:decider", "end:listener"}));
  // With the application ended, a further request must leave nothing behind on the main context.
  // The loop below runs whatever is ready without blocking, and the journal must still hold its
  // three entries.
  application->forceToFinish();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(3u, journal().size()) << "a request after the end did something";
}

// A window resized by the user: the screen takes the size, event 11 tells
// it once; an unchanged size and a size of 0 tell nothing.
TEST_F(LinuxApplicationTest, ResizeScreenResizesTheScreenAndSendsSizeChanged) {
  application->withStandIns = false;
  application->init(320, 240);
  auto events = std::make_shared<EventLog>();
  application->addApplicationListener(events);
  const util::SPGLContext& screen = application->getGLContext();

  EXPECT_TRUE(application->resizeScreen(200, 150));
  EXPECT_EQ(200, screen->getBackingWidth());
  EXPECT_EQ(150, screen->getBackingHeight());
  EXPECT_EQ(200u, application->getWidth());
  EXPECT_EQ(150u, application->getScaledHeight());
  // Asking for the size the screen already has counts as success, while a size of 0 is refused.
  // Neither may add a line, so only the first call's 11:200x150 is expected.
  EXPECT_TRUE(application->resizeScreen(200, 150));
  EXPECT_FALSE(application->resizeScreen(0, 150));
  EXPECT_EQ((std::vector<std::string>{"11:200x150"}), events->lines);
}

// The kernel's memory pressure (an eventfd standing in for its trigger)
// reaches the application's listeners as the memory warning, 17 with no
// data, on the main loop.
TEST_F(LinuxApplicationTest, MemoryPressureIsTheMemoryWarning) {
  application->withStandIns = false;
  application->init(320, 240);
  auto events = std::make_shared<EventLog>();
  application->addApplicationListener(events);
  const int trigger = eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(trigger, 0);
  // A second descriptor for the same eventfd counter. The test can write through it and close it,
  // whatever the monitor does with the one it was given.
  const int writer = dup(trigger);
  ASSERT_TRUE(application->getMemoryPressureMonitor().startWithReadableDescriptor(trigger));
  // An eventfd takes its writes as 8-byte integers, hence the 64-bit type and the 8 expected back
  // from write.
  const uint64_t one = 1;
  ASSERT_EQ(8, write(writer, &one, sizeof one));
  close(writer);
  // The descriptor is readable already, so iterations that do not block are enough to deliver the
  // warning.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ((std::vector<std::string>{testing::describeApplicationEvent(ApplicationEvent(MEMORY_WARNING, SPObject()))}),
            events->lines);
}

// A size OpenGL ES refuses: the screen keeps its storage, and event 11 goes
// out once, about 0.3 s later, after the second try; the application then
// has the size its screen has, not one that no screen has.
TEST_F(LinuxApplicationTest, AScreenSizeThatFailsSendsSizeChangedOnceAfterASecondTry) {
  application->withStandIns = false;
  application->init(320, 240);
  auto events = std::make_shared<EventLog>();
  application->addApplicationListener(events);
  const int64_t start = g_get_monotonic_time();
  // The width is 1048576. The call reports the failure at once, but the event must wait for the
  // second try, so the log is still empty here and the old storage is in use.
  EXPECT_FALSE(application->resizeScreen(1u << 20, 10));
  EXPECT_TRUE(events->lines.empty()) << "event 11 before the second try";
  EXPECT_EQ(320, application->getGLContext()->getBackingWidth());
  // Zero means no event so far. Times are in microseconds: the loop gives up 3 s after the start,
  // and it polls without blocking so that the moment of the first event is noted closely.
  int64_t told = 0;
  const int64_t end = start + 3000000;
  while (g_get_monotonic_time() < end && told == 0) {
    g_main_context_iteration(nullptr, FALSE);
    if (!events->lines.empty()) told = g_get_monotonic_time();
  }
  // Iterates for another 0.4 s, longer than the 0.3 s delay before the second try, so that a
  // further try with an event of its own would show up as a second line.
  const int64_t quiet = g_get_monotonic_time() + 400000;
  while (g_get_monotonic_time() < quiet) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ((std::vector<std::string>{"11:320x240"}), events->lines);
  EXPECT_EQ(320u, application->getWidth());
  EXPECT_EQ(240u, application->getHeight());
  // The bound is 10 ms short of 0.3 s to allow for timer rounding. If no event came, told is still
  // 0 and the difference is negative, so this fails as well.
  EXPECT_GE(told - start, 290000) << "told too early";
  EXPECT_EQ(320, application->getGLContext()->getBackingWidth());
}

// Simulated rotation: sizes and events as a device turning.
TEST_F(LinuxApplicationTest, RotationSwapsTheSizeAndSendsTheRotationEvents) {
  struct Row {
    const char* label;
    uint32_t width, height;
    std::vector<uint32_t> turns;  // orientations rotated to, in order
    bool rotated;                 // what the last turn answered
    uint32_t expectedWidth, expectedHeight;
    std::vector<std::string> events;
  };
  // The starting size decides the starting orientation: 320x480 begins as portrait (1), 480x320 as
  // landscape right (8). Event 9 carries the orientation turned to, 11 the resulting size and 10
  // the orientation left. Event 10 comes only when portrait and landscape change places, so a turn
  // from 4 to 8 or from 1 to 2 ends with event 11. Orientations are single bits; portrait with
  // landscape left is 1 + 4 = 5, which names no one orientation and is refused.
  const Row rows[] = {
      {"portrait 320x480 to landscape right", 320, 480, {ORIENTATION_LANDSCAPE_RIGHT}, true, 480, 320,
       {"9:8", "11:480x320", "10:1"}},
      {"landscape left to landscape right: no orientation change", 480, 320,
       {ORIENTATION_LANDSCAPE_LEFT, ORIENTATION_LANDSCAPE_RIGHT}, true, 480, 320,
       {"9:4", "11:480x320", "9:8", "11:480x320"}},
      {"landscape right back to portrait", 480, 320, {ORIENTATION_PORTRAIT}, true, 320, 480,
       {"9:1", "11:320x480", "10:8"}},
      {"portrait to upside down keeps the size", 320, 480, {ORIENTATION_PORTRAIT_UPSIDE_DOWN}, true, 320, 480,
       {"9:2", "11:320x480"}},
      {"to the current orientation: nothing", 320, 480, {ORIENTATION_PORTRAIT}, false, 320, 480, {}},
      {"not one orientation: nothing", 320, 480, {ORIENTATION_PORTRAIT | ORIENTATION_LANDSCAPE_LEFT}, false, 320,
       480, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row starts the same application object again. The end at the bottom of the loop makes
    // that possible and also drops the listener, so each EventLog hears one row only.
    application->withStandIns = false;
    application->init(row.width, row.height);
    auto events = std::make_shared<EventLog>();
    application->addApplicationListener(events);
    bool rotated = false;
    // Only the last answer is kept; the earlier turns are checked through the events they leave.
    for (uint32_t turn : row.turns) rotated = application->rotate(turn);
    EXPECT_EQ(row.rotated, rotated);
    EXPECT_EQ(row.expectedWidth, application->getWidth());
    EXPECT_EQ(row.expectedHeight, application->getHeight());
    EXPECT_EQ(static_cast<int32_t>(row.expectedWidth), application->getGLContext()->getBackingWidth());
    EXPECT_EQ(static_cast<int32_t>(row.expectedHeight), application->getGLContext()->getBackingHeight());
    EXPECT_EQ(row.events, events->lines);
    application->end();
  }
}

// The decision makers may refuse a rotation; a decided answer that is not a
// number is the decision maker's fault, reported as such.
TEST_F(LinuxApplicationTest, RotationAsksTheDecisionMakers) {
  struct Row {
    const char* label;
    std::map<int32_t, SPObject> answers;
    bool rotated;
    const char* error;  // the exception's text, or null
  };
  // Every row tries to turn from portrait to landscape right, bit 8. A supported mask of 1 lacks
  // that bit and refuses the turn, while 1 + 8 = 9 contains it. An undecided question does not
  // stand in the way, so the empty row rotates.
  const Row rows[] = {
      {"nobody decides: every orientation", {}, true, nullptr},
      {"should not autorotate", {{AUTO_ROTATE_SHOULD_AUTOROTATE, Boolean::New(false)}}, false, nullptr},
      {"portrait only", {{AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS, UInt32::New(ORIENTATION_PORTRAIT)}}, false,
       nullptr},
      {"portrait and landscape right",
       {{AUTO_ROTATE_SUPPORTED_INTERFACE_ORIENTATIONS, UInt32::New(ORIENTATION_PORTRAIT | ORIENTATION_LANDSCAPE_RIGHT)}},
       true, nullptr},
      {"not to this orientation", {{AUTO_ROTATE_ON_INTERFACE_ORIENTATION_CHANGE, Int32::New(0)}}, false, nullptr},
      {"a text for a number", {{AUTO_ROTATE_SHOULD_AUTOROTATE, String::New("yes")}}, false,
       "AUTO_ROTATE_SHOULD_AUTOROTATE decision making should be of type Number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    application->withStandIns = false;
    application->init(320, 480);
    auto decisions = std::make_shared<OrientationDecisions>();
    decisions->answers = row.answers;
    application->setApplicationDecisionMaker(decisions);
    auto events = std::make_shared<EventLog>();
    application->addApplicationListener(events);
    // The row with an error has rotated set to false, so the checks below apply to it too: an
    // exception must leave the size, the orientation and the event log as they were.
    if (row.error != nullptr) {
      try {
        application->rotate(ORIENTATION_LANDSCAPE_RIGHT);
        ADD_FAILURE() << "no exception";
      } catch (const IllegalStateException& e) {
        // Searched for rather than compared whole, so the exception's text may hold more than the
        // expected sentence.
        EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << e.what();
      }
    } else {
      EXPECT_EQ(row.rotated, application->rotate(ORIENTATION_LANDSCAPE_RIGHT));
    }
    EXPECT_EQ(row.rotated ? 480u : 320u, application->getWidth());
    EXPECT_EQ(row.rotated, !events->lines.empty()) << "events of a refused rotation";
    EXPECT_EQ(row.rotated ? ORIENTATION_LANDSCAPE_RIGHT : ORIENTATION_PORTRAIT, application->getOrientation());
    application->end();
  }
}

TEST_F(LinuxApplicationTest, TheDecipheredConfigurationIsNeverLogged) {
  std::vector<std::string> messages;
  {
    // The capture covers both start and end, and the messages are copied out before it closes.
    tarvo::testing::LogCaptureScope log;  // listeners receive every level, debug included
    application->init(320, 240);
    application->end();
    messages = log.messages();
  }
  // Without this check, a capture that received nothing would pass the loop below.
  ASSERT_FALSE(messages.empty());
  for (const std::string& message : messages) {
    // The token shows up if a single value is logged, the plist tag if the document is written out
    // as a whole.
    EXPECT_EQ(message.find("secret-token-7f3a"), std::string::npos) << message;
    EXPECT_EQ(message.find("<plist"), std::string::npos) << message;
  }
}

TEST_F(LinuxApplicationTest, AFailedStartLeavesNothingThatKeepsTheApplicationAlive) {
  // A decision maker named in the configuration that no service answers to.
  Application::frameworkConfigurationData = util::Cipher::cipher(
      std::make_shared<Data>(std::string(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>ApplicationContext</key><dict><key>applicationDecisionMakerServiceName</key><string>nobody</string>"
          "<key>Modules</key><dict/></dict></dict></plist>\n")),
      "");
  application->withStandIns = false;
  // The configuration can be read and fails only when the named decision maker is looked up, so
  // the platform services already exist at this point and have to be released again.
  EXPECT_THROW(application->init(320, 240), Exception);
  EXPECT_FALSE(application->isInitialized());
  EXPECT_EQ(application->getApplicationContext(), nullptr);

  // The fixture's pointer and the static instance are the owners the test knows of. Once both are
  // dropped, a weak pointer that has not expired means that something left over from the failed
  // start, such as a callback or a cycle, still holds the application.
  std::weak_ptr<ServicedApplication> watched = application;
  std::weak_ptr<audio::AudioSystem> audio = application->getAudioSystem();
  // The audio system must have existed, or its expiry below would prove nothing.
  ASSERT_FALSE(audio.expired());
  Application::setInstance(SPApplication());
  application.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(audio.expired());
  // TearDown's application.
  application = std::make_shared<ServicedApplication>(root);
}

// A configuration that cannot be read says where it came from: the page's
// file, or the data the host kept.
TEST_F(LinuxApplicationTest, AnUnreadableConfigurationIsNamed) {
  const std::string pageFile = root + "/0/VREKApplicationFrameworkConfiguration.cf";
  const struct {
    const char* label;
    bool inThePage;
    std::string named;
  } rows[] = {
      {"page file", true, "Could not read the framework configuration '" + pageFile + "'. "},
      {"host data", false, "Could not read the framework configuration data kept by the host. "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Creates the folder and removes the file of the row before, so that each row starts without a
    // page file.
    ASSERT_EQ(system(("mkdir -p '" + root + "/0' && rm -f '" + pageFile + "'").c_str()), 0);
    if (row.inThePage) {
      // SetUp's valid host data is still in place in this row, and the start fails nevertheless:
      // an existing page file is used in preference to the host's data.
      ASSERT_EQ(system(("echo 'not a configuration' > '" + pageFile + "'").c_str()), 0);
    } else {
      // Replaces the static for the rest of the test; TearDown clears it.
      Application::frameworkConfigurationData = std::make_shared<Data>(std::string("not a configuration"));
    }
    try {
      application->init(320, 240);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
    }
    EXPECT_FALSE(application->isInitialized());
  }
}

TEST_F(LinuxApplicationTest, WithoutConfigurationStartUpFailsWithTheBareMessage) {
  // The new folder holds no page file either, so this removes the only source of a configuration.
  Application::frameworkConfigurationData.reset();
  try {
    application->init(320, 240);
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    // Compared whole, unlike the messages of the other tests: with no source found, there is
    // nothing to name in front of or behind the text.
    EXPECT_STREQ(e.what(), "Ciphered framework configuration file (or data) not found.");
  }
  EXPECT_FALSE(application->isInitialized());
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

#include "linux/framework/LinuxApplication.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "LogCapture.h"
#include "framework/FrameworkFixtures.h"
#include "framework/ServicedApplication.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/Log.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace framework {
namespace {

using testing::journal;

using testing::ServicedApplication;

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

class LinuxApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetFixtures();
    savedLevel = Log::getMinimumLevel();
    char pattern[] = "/tmp/mirethjs-app-XXXXXX";
    root = mkdtemp(pattern);
    Application::frameworkConfigurationData =
        util::Cipher::cipher(std::make_shared<Data>(std::string(CONFIGURATION)), "");
    application = std::make_shared<ServicedApplication>(root);
    Application::setInstance(application);
  }
  void TearDown() override {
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
  std::string root;
  std::shared_ptr<ServicedApplication> application;
};

TEST_F(LinuxApplicationTest, EveryPlatformServiceIsBuilt) {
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
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:decider", "init:listener", "set:listener:decider=decider",
                                                 "solved:decider", "solved:listener"}));
  journal().clear();

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  application->watchTerminationSignals(loop);
  application->didFinishLaunching(SPObject());

  // A frame driver for the test: three ticks, the lifecycle, a decision,
  // then SIGTERM, all from the main loop.
  int frames = 0;
  SPApplicationDecisionMakerResponse decision;
  std::function<void()> frame;
  frame = [&] {
    application->getTimer()->update();
    application->notifyApplicationTick(SPObject());
    if (++frames < 3) {
      application->getScheduler()->scheduleFunctionCallAfterDelay(frame, 1);
      return;
    }
    application->onSuspending(SPObject());
    application->onSuspended(SPObject());
    application->onResuming(SPObject());
    application->onActivated(SPObject());
    decision = application->makeADecision(
        std::make_shared<ApplicationDecisionMakerData>(FINISH_APPLICATION, SPObject()));
    raise(SIGTERM);
  };
  application->getScheduler()->scheduleFunctionCallAfterDelay(frame, 1);
  guint watchdog = g_timeout_add_seconds(
      30, [](gpointer loop) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
      loop);
  g_main_loop_run(loop);
  g_source_remove(watchdog);
  g_main_loop_unref(loop);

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

TEST_F(LinuxApplicationTest, TheDecipheredConfigurationIsNeverLogged) {
  std::vector<std::string> messages;
  {
    tarvo::testing::LogCaptureScope log;  // listeners receive every level, debug included
    application->init(320, 240);
    application->end();
    messages = log.messages();
  }
  ASSERT_FALSE(messages.empty());
  for (const std::string& message : messages) {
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
  EXPECT_THROW(application->init(320, 240), Exception);
  EXPECT_FALSE(application->isInitialized());
  EXPECT_EQ(application->getApplicationContext(), nullptr);

  std::weak_ptr<ServicedApplication> watched = application;
  std::weak_ptr<audio::AudioSystem> audio = application->getAudioSystem();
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
    ASSERT_EQ(system(("mkdir -p '" + root + "/0' && rm -f '" + pageFile + "'").c_str()), 0);
    if (row.inThePage) {
      ASSERT_EQ(system(("echo 'not a configuration' > '" + pageFile + "'").c_str()), 0);
    } else {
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
  Application::frameworkConfigurationData.reset();
  try {
    application->init(320, 240);
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "Ciphered framework configuration file (or data) not found.");
  }
  EXPECT_FALSE(application->isInitialized());
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

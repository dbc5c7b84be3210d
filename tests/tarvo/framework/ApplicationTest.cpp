// The portable application object, started with the Linux platform services
// and stand-ins for those whose subsystems come later.
#include "tarvo/framework/Application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "FrameworkFixtures.h"
#include "MessageForm.h"
#include "TemporaryFolder.h"
#include "framework/ServicedApplication.h"
#include "linux/framework/LinuxApplication.h"
#include "tarvo/Log.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/Preferences.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace framework {
namespace {

using testing::journal;

using testing::ServicedApplication;

// Both services have empty dictionaries, so neither is marked mandatory. The listener is written
// first, yet the journal checks below expect DecisionService to start first, so start order does
// not follow the order of this text.
const char* const ONE_LISTENER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>ApplicationContext</key><dict><key>Modules</key><dict>"
    "<key>m</key><dict><key>Services</key><dict>"
    "<key>tarvo::testing::ListenerService</key><dict/>"
    "<key>tarvo::testing::DecisionService</key><dict/>"
    "</dict></dict></dict></dict></dict></plist>";

// The listener alone, as a service the application cannot start without.
const char* const MANDATORY_LISTENER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>ApplicationContext</key><dict><key>Modules</key><dict>"
    "<key>m</key><dict><key>Services</key><dict>"
    "<key>tarvo::testing::ListenerService</key><dict><key>mandatory</key><true/></dict>"
    "</dict></dict></dict></dict></dict></plist>";

// Gives each test a registered application with its own temporary folder. The registered instance,
// the configuration data and the log level are static, so whatever SetUp changes there must be
// undone in TearDown or it reaches the next test.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetFixtures();
    savedLevel = Log::getMinimumLevel();
    // A fatal failure inside the helper would only leave the helper. The macro makes SetUp stop as
    // well, which leaves application null, the case TearDown tests for first.
    ASSERT_NO_FATAL_FAILURE(root = testing::makeTemporaryFolder("mirethjs-application"));
    // The configuration is read in its ciphered form by each init, so a test can replace it
    // between two starts of the same application.
    Application::frameworkConfigurationData = util::Cipher::cipher(std::make_shared<Data>(std::string(ONE_LISTENER)), "");
    // The constructor throws while another application is registered, so this relies on the
    // previous TearDown having cleared the instance.
    application = std::make_shared<ServicedApplication>(root);
    Application::setInstance(application);
  }
  void TearDown() override {
    if (!application) return;  // SetUp stopped before making it
    // end() throws on an application that is not running, so tests that never started it, or whose
    // start failed, must skip the call.
    if (application->isInitialized()) application->end();
    Application::setInstance(SPApplication());
    Application::frameworkConfigurationData.reset();
    Log::setMinimumLevel(savedLevel);
    testing::resetFixtures();
    // The folder goes last because end() still saves the preferences, and a save that cannot reach
    // its folder makes end() throw.
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }

  int savedLevel = 0;
  std::string root;
  std::shared_ptr<ServicedApplication> application;
};

TEST_F(ApplicationTest, BeforeInit) {
  EXPECT_EQ(application->getWidth(), 0u);
  EXPECT_FLOAT_EQ(application->getUpdateInterval(), 1.0f / 60.0f);
  EXPECT_FALSE(application->isInitialized());
  EXPECT_THROW(application->end(), IllegalStateException);
}

TEST_F(ApplicationTest, OnlyOneApplicationWhileOneIsRegistered) {
  try {
    ServicedApplication second(root);
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", "There can only be one Application instance."));
  }
  // The fixture still holds its application here. Clearing the registration alone is enough to
  // allow another one, so what counts is being registered, not being alive.
  Application::setInstance(SPApplication());
  EXPECT_NO_THROW(ServicedApplication another(root));
}

// Each row takes services away during init and expects the refusal to name the first one found
// missing.
TEST_F(ApplicationTest, MissingServicesAreNamedInCheckOrder) {
  struct Row {
    const char* label;
    std::function<void(ServicedApplication&)> drop;
    // The text the message carries for the missing service. For the GL context that is the whole
    // condition, not just a name.
    const char* named;
  } rows[] = {
      {"timer before scheduler",
       [](ServicedApplication& a) {
         // Both are removed but only the timer may be named, which fixes that the timer is checked
         // before the scheduler.
         a.timer.reset();
         a.scheduler.reset();
       },
       "timer"},
      {"GL context when drawing with OpenGL ES",
       [](ServicedApplication& a) {
         // The pending maker must go too, or init would wait for it and get a context after all.
         // The condition also holds without a context when useOpenGL() is false, so this row needs
         // a host that draws with OpenGL ES.
         a.glContext.reset();
         a.pendingGLContext = nullptr;
       },
       "!useOpenGL() || glContext"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // One application serves all the rows. The second row reaches the GL context check only if the
    // timer dropped by the first is back, so each init has to supply the services anew before drop
    // takes some away.
    application->drop = row.drop;
    try {
      application->init(10, 10);
      FAIL() << "no exception";
    } catch (const IllegalStateException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                          std::string("The abstract layer has not been correctly initialized. A valid ") +
                                              row.named + " instance has not been created."));
    }
    EXPECT_FALSE(application->isInitialized());
  }
}

// The host hands its useOpenGL over; without one the question is refused
// instead of answered by a guess.
TEST_F(ApplicationTest, UseOpenGLWithoutAHostRaises) {
  Application::setHostUseOpenGL(nullptr);
  try {
    Application::useOpenGL();
    // ADD_FAILURE does not return from the test, unlike FAIL, so the host's function is still
    // handed back below when nothing was thrown.
    ADD_FAILURE() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "No host has said whether the application draws with OpenGL ES"));
  }
  // The function is static state that later starts depend on, so it has to be restored before the
  // test ends.
  Application::setHostUseOpenGL(&::useOpenGL);
  EXPECT_EQ(Application::useOpenGL(), ::useOpenGL());
}

TEST_F(ApplicationTest, InitAndEndTwice) {
  application->init(640, 480);
  EXPECT_EQ(application->getWidth(), 640u);
  EXPECT_EQ(application->getScaledHeight(), 480u);
  // A second init is refused without disturbing the running application, which stays initialized
  // and can still be ended normally.
  EXPECT_THROW(application->init(1, 1), IllegalStateException);
  EXPECT_TRUE(application->isInitialized());
  application->end();
  EXPECT_THROW(application->end(), IllegalStateException);
  // Ending drops the listeners and the decision maker but keeps the file system, which stays
  // available between two runs.
  EXPECT_TRUE(application->getApplicationListeners().empty());
  EXPECT_EQ(application->getApplicationDecisionMaker(), nullptr);
  EXPECT_NE(application->getFileSystem(), nullptr);
  // A later init runs every step again.
  journal().clear();
  application->init(640, 480);
  EXPECT_EQ(journal().front(), "init:tarvo::testing::DecisionService");
}

// A platform may make the GL context on another thread while the
// application starts: init waits for it whether or not a service asked for
// it; a context that could not be made fails the start once the services
// that started have ended; a start that fails before anyone asked lets the
// context go unasked.
TEST_F(ApplicationTest, AGLContextMadeElsewhereIsAwaitedOnceAndItsFailureEndsTheStart) {
  const util::SPGLContext made = std::make_shared<testing::StandInGLContext>();
  // Counts across all four starts: 1 after the first, 2 after the failing one, 3 once the
  // mandatory listener has asked, and still 3 after the unreadable configuration.
  int calls = 0;
  const auto madeElsewhere = [&](ServicedApplication& a) {
    // An existing context would leave nothing to wait for, so it is cleared before the maker is
    // installed.
    a.glContext.reset();
    a.pendingGLContext = [&] {
      ++calls;
      return made;
    };
  };
  application->drop = madeElsewhere;
  application->init(64, 64);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(made, application->getGLContext());
  // The getter above returned the stored context and did not call the maker again.
  EXPECT_EQ(1, calls);
  application->end();

  journal().clear();
  application->drop = [&](ServicedApplication& a) {
    a.glContext.reset();
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit the maker's type.
    a.pendingGLContext = [&]() -> util::SPGLContext {
      ++calls;
      VREK_THROW(IllegalStateException, "No screen");
    };
  };
  try {
    application->init(64, 64);
    ADD_FAILURE() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", "No screen"));
  }
  EXPECT_EQ(2, calls);
  EXPECT_FALSE(application->isInitialized());
  // Both services start and have their dependencies solved before the failure surfaces, then both
  // are ended in the order they started.
  EXPECT_EQ((std::vector<std::string>{"init:tarvo::testing::DecisionService", "init:tarvo::testing::ListenerService",
                                      "solved:tarvo::testing::DecisionService", "solved:tarvo::testing::ListenerService",
                                      "end:tarvo::testing::DecisionService", "end:tarvo::testing::ListenerService"}),
            journal());
  // After the failed start the getter returns null and does not try the maker again; the count of
  // 3 further down would otherwise be higher.
  EXPECT_EQ(nullptr, application->getGLContext());

  // Asked for by a mandatory service as it starts, the context's failure is
  // the start's, not the service's.
  Application::frameworkConfigurationData =
      util::Cipher::cipher(std::make_shared<Data>(std::string(MANDATORY_LISTENER)), "");
  // drop is still the one whose maker throws, so the listener's request during its start is what
  // meets the failure.
  testing::behaviours()["tarvo::testing::ListenerService"].asksForGLContext = true;
  try {
    application->init(64, 64);
    ADD_FAILURE() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", "No screen")) << e.what();
  }
  EXPECT_EQ(3, calls);
  EXPECT_FALSE(application->isInitialized());
  EXPECT_EQ(nullptr, application->getGLContext());
  testing::behaviours().clear();

  // Text that was never ciphered makes init fail before a service can ask for the context. The
  // maker installed next would succeed, so an unchanged count shows that it was not called.
  Application::frameworkConfigurationData = std::make_shared<Data>(std::string("not a ciphered configuration"));
  application->drop = madeElsewhere;
  EXPECT_ANY_THROW(application->init(64, 64));
  EXPECT_EQ(nullptr, application->getGLContext());
  EXPECT_EQ(3, calls);
}

// A full disk or a lost folder at the very end must not leave the
// application half-ended: it ends, reports the failed save, and can start
// again in the same process.
TEST_F(ApplicationTest, EndFinishesAndReportsAFailedLastSave) {
  application->init(64, 64);
  // Gives the final save something to write.
  application->getPreferences()->setInt32("level", 3);
  const std::string internal = application->getFileSystem()->getStoragePath(io::FileSystem::INTERNAL_STORAGE);
  // Putting a plain file where the folder was makes the save fail for any user, whereas removed
  // permissions would not stop root.
  ASSERT_EQ(system(("rm -rf '" + internal + "' && echo x > '" + internal + "'").c_str()), 0);

  EXPECT_THROW(application->end(), IllegalStateException);
  EXPECT_FALSE(application->isInitialized());
  EXPECT_TRUE(application->getApplicationListeners().empty());

  // Frees the path so that the next init can use it as a folder again.
  ASSERT_EQ(system(("rm -f '" + internal + "'").c_str()), 0);
  application->init(64, 64);
  EXPECT_TRUE(application->isInitialized());
}

TEST_F(ApplicationTest, BroadcastsRunOverACopyOfTheListeners) {
  struct Remover : ApplicationAdapter {
    Application* application = nullptr;
    // A listener is removed by its shared pointer, so the remover holds one to itself. That is a
    // reference cycle, which the reset in applicationTick breaks.
    std::shared_ptr<Remover> self;
    void applicationTick(const ApplicationEvent&) override {
      journal().push_back("remover");
      // Removing a listener in the middle of a broadcast must not make the recorder, next in line,
      // miss the current tick.
      application->removeApplicationListener(self);
      self.reset();
    }
  };
  struct Recorder : ApplicationAdapter {
    void applicationTick(const ApplicationEvent& event) override {
      journal().push_back("recorder" + std::to_string(event.type));
    }
    void applicationEvent(const ApplicationEvent& event) override {
      journal().push_back("event" + std::to_string(event.type) + (event.data ? ":data" : ""));
    }
  };
  auto remover = std::make_shared<Remover>();
  remover->application = application.get();
  remover->self = remover;
  auto recorder = std::make_shared<Recorder>();
  application->addApplicationListener(remover);
  application->addApplicationListener(recorder);
  // Adding the same listener again has no effect: the recorder is journaled once per tick, not
  // twice.
  application->addApplicationListener(recorder);
  application->notifyApplicationTick(SPObject());
  application->notifyApplicationTick(SPObject());
  application->notifyApplicationEvent(SIZE_CHANGED, String::New("size"));
  // The first tick gives remover and recorder8, the second only recorder8 because the remover has
  // left. The custom event goes to applicationEvent with its type, 11, and its data.
  EXPECT_EQ(journal(), (std::vector<std::string>{"remover", "recorder8", "recorder8", "event11:data"}));
}

TEST_F(ApplicationTest, DecisionsAskTheMainMakerOnce) {
  application->init(10, 10);
  // Drops the entries written by init, so that only the question is compared.
  journal().clear();
  const SPApplicationDecisionMakerResponse response =
      application->makeADecision(std::make_shared<ApplicationDecisionMakerData>(OPEN_URL, SPObject()));
  // Nobody decides: the main maker was asked once, and its undecided answer stands.
  EXPECT_EQ(journal(), (std::vector<std::string>{"asked:tarvo::testing::DecisionService"}));
  ASSERT_NE(response, nullptr);
  EXPECT_FALSE(response->isDecided());
}

TEST_F(ApplicationTest, OrientationDecisions) {
  const uint32_t landscape = ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT;
  // The mask and the preferred orientation stay fixed while the type selects the question. Types 0
  // and 2 answer with a Boolean, 1 and 3 with a UInt32, and 4 gets no response at all.
  auto ask = [&](int32_t type, const SPObject& data) {
    return ApplicationDecisionMaker::makeOrientationDecision(
        std::make_shared<ApplicationDecisionMakerData>(type, data), landscape, ORIENTATION_LANDSCAPE_LEFT);
  };
  // Type 0 tests the given orientation against the mask: 4 is one of the landscape bits, 1 is not.
  EXPECT_TRUE(std::dynamic_pointer_cast<Boolean>(ask(0, Int32::New(4))->getValue())->getValue());
  EXPECT_FALSE(std::dynamic_pointer_cast<Boolean>(ask(0, Int32::New(1))->getValue())->getValue());
  EXPECT_EQ(std::dynamic_pointer_cast<UInt32>(ask(1, SPObject())->getValue())->getValue(), landscape);
  EXPECT_TRUE(std::dynamic_pointer_cast<Boolean>(ask(2, SPObject())->getValue())->getValue());
  EXPECT_EQ(std::dynamic_pointer_cast<UInt32>(ask(3, SPObject())->getValue())->getValue(), 4u);
  EXPECT_EQ(ask(4, SPObject()), nullptr);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

/*
 * Checks the life cycle of a LinuxLocationManager, from init through start and stop to end, and
 * what its listeners are told from a replay file or a host feed. RecordingListener puts locations
 * and errors in one list, which makes their relative order testable, and can call back into the
 * manager from inside a notification. Replayed readings need the main context to be iterated,
 * while fed ones and an unreadable replay are reported inside the call.
 */
#include "linux/location/LinuxLocationManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "location/SensorFixture.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace location {
namespace {

using testing::HasMessageForm;

// What a listener was told, in order.
struct Event {
  // RecordingListener sets one of the two and leaves the other null, which is how the tests tell a
  // location from an error.
  SPLocation location;
  SPError error;
};

class RecordingListener : public LocationListener {
 public:
  void locationUpdated(const SPLocationManager&, const SPLocation& location) override {
    events.push_back(Event{location, SPError()});
    // Runs after the event is stored, so an action that stops the manager still leaves the event
    // to be counted.
    if (action) action();
  }
  void locationError(const SPLocationManager&, const SPError& error) override {
    events.push_back(Event{SPLocation(), error});
    if (action) action();
  }
  std::vector<Event> events;
  std::function<void()> action;
};

class LinuxLocationManagerTest : public testing::SensorFixture {
 protected:
  void SetUp() override {
    SensorFixture::SetUp();
    manager = std::make_shared<LinuxLocationManager>(scheduler);
    listener = std::make_shared<RecordingListener>();
    manager->addLocationListener(listener);
  }

  void TearDown() override {
    // end throws on a manager that was not initialised, and the authorisation test never calls
    // init.
    if (manager->isInitialized()) manager->end();
    manager.reset();
    SensorFixture::TearDown();
  }

  SPLinuxLocationManager manager;
  std::shared_ptr<RecordingListener> listener;
};

TEST_F(LinuxLocationManagerTest, CallsOutOfOrderAreRefused) {
  // prepare brings a new manager into the state under test and must not throw, as it runs outside
  // the try; call must then throw an IllegalStateException with the reason.
  struct Row {
    const char* label;
    std::function<void(LinuxLocationManager&)> prepare;
    std::function<void(LinuxLocationManager&)> call;
    const char* reason;
  };
  const auto nothing = [](LinuxLocationManager&) {};
  const Row rows[] = {
      {"second init", [](LinuxLocationManager& m) { m.init(); }, [](LinuxLocationManager& m) { m.init(); },
       "Trying to initialize an already initialized LocationManager instance."},
      {"end without init", nothing, [](LinuxLocationManager& m) { m.end(); },
       "Trying to finalize a non initialized LocationManager instance."},
      {"start without init", nothing, [](LinuxLocationManager& m) { m.start(); },
       "The location manager has not been initialized yet"},
      {"stop without init", nothing, [](LinuxLocationManager& m) { m.stop(); },
       "The location manager has not been initialized yet"},
      {"second start",
       [](LinuxLocationManager& m) {
         m.init();
         m.start();
       },
       [](LinuxLocationManager& m) { m.start(); }, "Trying to start an already started location manager"},
      {"stop when stopped", [](LinuxLocationManager& m) { m.init(); }, [](LinuxLocationManager& m) { m.stop(); },
       "Trying to stop a non running location manager"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto fresh = std::make_shared<LinuxLocationManager>(scheduler);
    row.prepare(*fresh);
    try {
      row.call(*fresh);
      ADD_FAILURE() << "no exception";
    } catch (const IllegalStateException& exception) {
      EXPECT_TRUE(HasMessageForm(exception.what(), "IllegalStateException", row.reason));
    }
    // The manager of the second start row was started and never stopped, so end has to stop it as
    // well.
    if (fresh->isInitialized()) fresh->end();
  }
}

TEST_F(LinuxLocationManagerTest, ReplayedFixesAndErrorsReachTheListenerAndBadLinesAreSkipped) {
  // The first two literals have no comma between them and form one line of the file. Seven lines
  // result: 1, 6 and 7 are delivered, 2 is not JSON, 3 lacks a latitude, 4 is blank and 5 has a
  // negative t.
  manager->setReplayFile(replayFile({
      R"({"t": 0, "longitude": 2.35, "latitude": 48.85, "altitude": 35, "speed": 1.5,)"
      R"( "horizontalAccuracy": 10, "verticalAccuracy": 6})",
      "not json at all",
      R"({"t": 0.01, "longitude": 2.35})",
      "",
      R"({"t": -1, "longitude": 1, "latitude": 1})",
      R"({"t": 0.01, "error": "Position unavailable", "code": 2})",
      R"({"t": 0.02, "longitude": -0.12, "latitude": 51.5})",
  }));
  manager->init();
  EXPECT_EQ(manager->getLastLocation(), nullptr);
  // time gives whole seconds, so both bounds are inclusive. They show that the timestamp comes
  // from the clock and not from the file's t.
  const time_t before = time(nullptr);
  manager->start();
  // Nothing is delivered inside start.
  EXPECT_TRUE(listener->events.empty());
  ASSERT_TRUE(iterateUntil([&] { return listener->events.size() == 3; }));

  const SPLocation first = listener->events[0].location;
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->longitude, 2.35);
  EXPECT_DOUBLE_EQ(first->latitude, 48.85);
  EXPECT_DOUBLE_EQ(first->altitude, 35);
  EXPECT_DOUBLE_EQ(first->speed, 1.5);
  // Horizontal accuracy plus half the vertical one.
  EXPECT_DOUBLE_EQ(first->accuracy, 13);
  ASSERT_NE(first->timestamp, nullptr);
  EXPECT_GE(first->timestamp->getSecondsSince1970(), before);
  EXPECT_LE(first->timestamp->getSecondsSince1970(), time(nullptr));

  const SPError error = listener->events[1].error;
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->getMessage(), "Position unavailable");
  EXPECT_EQ(error->getCode(), 2);

  const SPLocation last = listener->events[2].location;
  ASSERT_NE(last, nullptr);
  EXPECT_DOUBLE_EQ(last->latitude, 51.5);
  EXPECT_DOUBLE_EQ(last->accuracy, 0);
  EXPECT_EQ(manager->getLastLocation(), last);

  EXPECT_TRUE(warned("line 2 of"));
  EXPECT_TRUE(warned("line 3 of"));
  EXPECT_TRUE(warned("line 5 of"));
  EXPECT_EQ(log->messages().size(), 3u);
  EXPECT_TRUE(scheduler->pending.empty());
}

TEST_F(LinuxLocationManagerTest, StopInsideAListenerWithdrawsTheRestAndTheNextStartReplaysFromTheBeginning) {
  manager->setReplayFile(replayFile({
      R"({"t": 0, "longitude": 1, "latitude": 1})",
      R"({"t": 0, "longitude": 2, "latitude": 2})",
      R"({"t": 3600, "longitude": 3, "latitude": 3})",
  }));
  manager->init();
  // The first reading triggers stop from within its own delivery. The second is due at the same t
  // and must still be withdrawn, along with the one an hour ahead.
  listener->action = [&] { manager->stop(); };
  manager->start();
  ASSERT_TRUE(iterateUntil([&] { return !listener->events.empty(); }));
  EXPECT_FALSE(manager->isStarted());
  EXPECT_TRUE(scheduler->pending.empty());

  // Left in place, the action would stop the second run after one reading. Event 0 is from the
  // first run, so longitudes 1 and 2 at indexes 1 and 2 show that the replay began again and did
  // not resume at 2.
  listener->action = nullptr;
  manager->start();
  ASSERT_TRUE(iterateUntil([&] { return listener->events.size() == 3; }));
  EXPECT_DOUBLE_EQ(listener->events[1].location->longitude, 1);
  EXPECT_DOUBLE_EQ(listener->events[2].location->longitude, 2);
  // The reading an hour ahead is pending until end stops the service.
  EXPECT_EQ(scheduler->pending.size(), 1u);
  manager->end();
  EXPECT_FALSE(manager->isStarted());
  EXPECT_TRUE(scheduler->pending.empty());
  EXPECT_EQ(manager->getLastLocation(), nullptr);

  // A manager ended while running must accept another init and start.
  manager->init();
  EXPECT_NO_THROW(manager->start());
}

TEST_F(LinuxLocationManagerTest, HostFeedIsPassedOnOnlyWhileStarted) {
  LinuxLocationManager::Fix fix;
  fix.latitude = 10;
  fix.horizontalAccuracy = 4;
  fix.verticalAccuracy = 2;
  manager->init();
  manager->setHostFeed(true);
  manager->feedLocation(fix);
  EXPECT_TRUE(listener->events.empty());

  manager->start();
  manager->feedLocation(fix);
  manager->feedLocationError(Error::New("Denied", 1));
  ASSERT_EQ(listener->events.size(), 2u);
  ASSERT_NE(listener->events[0].location, nullptr);
  // Delivered inside feedLocation, without iterating; the accuracy is 4 + 2 / 2 = 5.
  EXPECT_DOUBLE_EQ(listener->events[0].location->accuracy, 5);
  EXPECT_EQ(manager->getLastLocation(), listener->events[0].location);
  ASSERT_NE(listener->events[1].error, nullptr);
  EXPECT_EQ(listener->events[1].error->getMessage(), "Denied");

  manager->setHostFeed(false);
  // The manager is still started here, so it is the switched-off feed alone that drops the fix.
  manager->feedLocation(fix);
  EXPECT_EQ(listener->events.size(), 2u);
  EXPECT_TRUE(warned("host feed is off"));
}

TEST_F(LinuxLocationManagerTest, UnreadableReplayIsReportedToTheListenersDuringStart) {
  manager->setReplayFile(folder + "/missing.jsonl");
  manager->init();
  manager->start();
  ASSERT_EQ(listener->events.size(), 1u);
  ASSERT_NE(listener->events[0].error, nullptr);
  EXPECT_EQ(listener->events[0].error->getMessage(), "The location replay cannot be read");
  // The failure leaves this manager started, unlike the compass manager, so TearDown ends it while
  // it runs.
  EXPECT_TRUE(manager->isStarted());
}

TEST_F(LinuxLocationManagerTest, AuthorisationIsGrantedOnlyWithAProvider) {
  EXPECT_EQ(manager->getAuthorizationStatus(), LocationManager::AUTHORIZATION_NOT_DETERMINED);
  manager->setHostFeed(true);
  EXPECT_EQ(manager->getAuthorizationStatus(), LocationManager::AUTHORIZATION_GRANTED);
  manager->setHostFeed(false);

  const std::string path = replayFile({R"({"t": 0, "longitude": 1, "latitude": 2})"});
  setenv(LinuxLocationManager::REPLAY_VARIABLE, path.c_str(), 1);
  // A manager picks the variable up when it is built, so the one from SetUp cannot serve here. No
  // init is needed, as the status does not depend on it.
  auto fromEnvironment = std::make_shared<LinuxLocationManager>(scheduler);
  unsetenv(LinuxLocationManager::REPLAY_VARIABLE);
  EXPECT_EQ(fromEnvironment->getReplayFile(), path);
  EXPECT_EQ(fromEnvironment->getAuthorizationStatus(), LocationManager::AUTHORIZATION_GRANTED);
}

}  // namespace
}  // namespace location
}  // namespace tarvo

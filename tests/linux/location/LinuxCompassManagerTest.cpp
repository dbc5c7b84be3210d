/*
 * Checks a LinuxCompassManager through what a recording listener is told and through the calls
 * left in scheduler->pending. Headings come from a replay file, set by call or by environment
 * variable, or from a host feed. Replayed headings are delivered later by the scheduler, so the
 * tests iterate the main context for them, while fed headings and start errors arrive inside the
 * call.
 */
#include "linux/location/LinuxCompassManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "location/SensorFixture.h"

namespace tarvo {
namespace location {
namespace {

class RecordingListener : public CompassListener {
 public:
  void headingUpdated(const SPCompassManager&, const SPHeading& heading) override { headings.push_back(heading); }
  void compassError(const SPCompassManager&, const SPError& error) override { errors.push_back(error->getMessage()); }
  std::vector<SPHeading> headings;
  std::vector<std::string> errors;
};

class LinuxCompassManagerTest : public testing::SensorFixture {
 protected:
  void SetUp() override {
    SensorFixture::SetUp();
    manager = std::make_shared<LinuxCompassManager>(scheduler);
    listener = std::make_shared<RecordingListener>();
    manager->addCompassListener(listener);
  }

  // The manager goes before the base fixture cancels leftover calls and removes the log listener
  // and the folder.
  void TearDown() override {
    manager.reset();
    SensorFixture::TearDown();
  }

  SPLinuxCompassManager manager;
  std::shared_ptr<RecordingListener> listener;
};

TEST_F(LinuxCompassManagerTest, WithoutAProviderEveryStartReportsThatThereIsNoCompass) {
  EXPECT_FALSE(manager->isAvailable());
  manager->start();
  manager->start();
  EXPECT_FALSE(manager->isStarted());
  EXPECT_EQ(listener->errors,
            (std::vector<std::string>{"Compass not available on this device", "Compass not available on this device"}));
  // Stopping a compass that does not run does nothing.
  EXPECT_NO_THROW(manager->stop());
}

TEST_F(LinuxCompassManagerTest, ReplayedHeadingsReachTheListenerAndBadLinesAreSkipped) {
  const std::string path = replayFile({
      R"({"t": 0, "trueHeading": 91.5, "magneticHeading": 90, "headingAccuracy": 5})",
      R"({"t": 0.01, "trueHeading": "north", "magneticHeading": 0})",
      R"({"t": 0.02, "trueHeading": 181, "magneticHeading": 180})",
  });
  // The variable is read during construction, so the manager from SetUp cannot see it and a second
  // one is built while it is set. The listener was registered with the old manager and has to be
  // added again.
  setenv(LinuxCompassManager::REPLAY_VARIABLE, path.c_str(), 1);
  manager = std::make_shared<LinuxCompassManager>(scheduler);
  unsetenv(LinuxCompassManager::REPLAY_VARIABLE);
  manager->addCompassListener(listener);
  EXPECT_TRUE(manager->isAvailable());

  manager->start();
  // A second start while running plays nothing twice.
  manager->start();
  EXPECT_TRUE(manager->isStarted());
  EXPECT_EQ(manager->getLastHeading(), nullptr);
  ASSERT_TRUE(iterateUntil([&] { return listener->headings.size() == 2; }));

  EXPECT_DOUBLE_EQ(listener->headings[0]->trueHeading, 91.5);
  EXPECT_DOUBLE_EQ(listener->headings[0]->magneticHeading, 90);
  EXPECT_DOUBLE_EQ(listener->headings[0]->headingAccuracy, 5);
  EXPECT_NE(listener->headings[0]->timestamp, nullptr);
  // This heading comes from the third line, which gives no accuracy, so 0 is reported. Had the
  // second start queued the file again, the two readings at t 0 would come first and this one
  // would carry 5.
  EXPECT_DOUBLE_EQ(listener->headings[1]->headingAccuracy, 0);
  EXPECT_EQ(manager->getLastHeading(), listener->headings[1]);
  EXPECT_TRUE(warned("line 2 of"));
  EXPECT_TRUE(listener->errors.empty());
  EXPECT_TRUE(scheduler->pending.empty());
}

TEST_F(LinuxCompassManagerTest, StoppingAndDestroyingWithdrawThePendingHeadings) {
  // t counts seconds, so this reading is an hour away and only cancelling it can empty pending
  // during the test.
  manager->setReplayFile(replayFile({R"({"t": 3600, "trueHeading": 1, "magneticHeading": 1})"}));
  manager->start();
  EXPECT_EQ(scheduler->pending.size(), 1u);
  manager->stop();
  EXPECT_FALSE(manager->isStarted());
  EXPECT_TRUE(scheduler->pending.empty());

  manager->start();
  EXPECT_EQ(scheduler->pending.size(), 1u);
  // RecordingListener keeps no reference to the manager, so this drops the test's only one. A
  // pending call that owned the manager would keep it alive and the count at 1.
  manager.reset();
  EXPECT_TRUE(scheduler->pending.empty());
}

TEST_F(LinuxCompassManagerTest, UnreadableReplayIsReportedAndLeavesTheCompassStopped) {
  manager->setReplayFile(folder + "/missing.jsonl");
  manager->start();
  EXPECT_FALSE(manager->isStarted());
  EXPECT_EQ(listener->errors, (std::vector<std::string>{"The heading replay cannot be read"}));
}

TEST_F(LinuxCompassManagerTest, HostFeedIsPassedOnOnlyWhileStarted) {
  LinuxCompassManager::Reading reading;
  reading.magneticHeading = 270;
  manager->setHostFeed(true);
  EXPECT_TRUE(manager->isAvailable());
  // Dropped, not queued: after start only the reading fed later arrives.
  manager->feedHeading(reading);
  EXPECT_TRUE(listener->headings.empty());

  manager->start();
  manager->feedHeading(reading);
  ASSERT_EQ(listener->headings.size(), 1u);
  EXPECT_DOUBLE_EQ(listener->headings[0]->magneticHeading, 270);

  manager->stop();
  manager->feedHeading(reading);
  EXPECT_EQ(listener->headings.size(), 1u);
}

}  // namespace
}  // namespace location
}  // namespace tarvo

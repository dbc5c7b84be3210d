/*
 * Runs the gyroscope and the accelerometer on a clock the test controls and checks what their
 * listeners receive from host values and from replay files. The two are paced differently: the
 * gyroscope delivers on application ticks, so tick() drives it, while the accelerometer samples
 * through the scheduler and needs the GLib main loop to be iterated in real time. In both, the
 * replay position follows the test clock. The application instance and the log listener are global
 * state that SetUp registers and TearDown takes back.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MessageForm.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"
#include "linux/framework/LinuxSystemInfo.h"
#include "linux/input/LinuxAccelerometer.h"
#include "linux/input/LinuxGyroscope.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace input {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// One millisecond in nanoseconds, the unit of the test clock and of tick().
constexpr int64_t MILLISECOND = 1000000;
const double PI = std::acos(-1.0);

class AccelerometerRecorder : public AccelerometerListener {
 public:
  // The reading is stored before the hook runs, so a listener that throws has still counted the
  // call.
  void accelerometerUpdated(const AccelerometerData& data) override {
    readings.push_back(data);
    if (onReading) onReading();
  }
  std::vector<AccelerometerData> readings;
  std::function<void()> onReading;
};

class GyroscopeRecorder : public GyroscopeListener {
 public:
  void gyroscopeUpdated(const GyroscopeData& data) override {
    readings.push_back(data);
    if (onReading) onReading();
  }
  std::vector<GyroscopeData> readings;
  std::function<void()> onReading;
};

// A registered application with a real scheduler on the GLib main loop, a
// clock the test moves, and a folder for replay files.
class MotionSensorsTest : public ::testing::Test {
 protected:
  // Makes the inherited gyroscope member public, so that a test can install its own sensor in the
  // application.
  class SensorApplication : public testing::TestApplication {
   public:
    using Application::gyroscope;
  };

  void SetUp() override {
    // The accelerometer cannot start without a scheduler, so this has to be in place before any
    // test body runs.
    application->setScheduler(std::make_shared<util::LinuxScheduler>());
    framework::Application::setInstance(application);
    Log::addLogListener(log);
    ASSERT_NO_FATAL_FAILURE(folder = testing::makeTemporaryFolder("motion-sensors"));
  }

  void TearDown() override {
    Log::removeLogListener(log);
    // An empty pointer unregisters the application, so that the next test does not find this one.
    framework::Application::setInstance(framework::SPApplication());
    const std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string writeReplay(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a sensor opens it.
    std::ofstream(path) << text;
    return path;
  }

  util::Timer::Clock testClock() {
    // The clock reads now at each call, so a sensor made earlier sees every later change of the
    // field.
    return [this] { return now; };
  }

  static bool iterateUntil(const std::function<bool()>& condition) {
    return testing::iterateMainLoopUntil(condition);
  }

  // Lets the main loop run for at least the given time (many sampling
  // periods of the sensors below), so that what did not arrive is known not
  // to come.
  static void iterateFor(unsigned milliseconds) {
    // The timeout callback is a plain function pointer and cannot capture, so the flag's address
    // travels as its user data.
    bool done = false;
    g_timeout_add(
        milliseconds,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          // Makes the timeout fire once. A repeating source would write to the flag after this
          // function has returned.
          return G_SOURCE_REMOVE;
        },
        &done);
    iterateUntil([&done] { return done; });
  }

  // One frame: the clock moves on, then the application ticks.
  void tick(int64_t nanoseconds) {
    // The clock must move before the tick, because the sensor compares the time during the
    // notification with its interval.
    now += nanoseconds;
    application->notifyApplicationTick(SPObject());
  }

  const std::shared_ptr<SensorApplication> application = std::make_shared<SensorApplication>();
  const std::shared_ptr<tarvo::testing::LogCapture> log =
      std::make_shared<tarvo::testing::LogCapture>(VREK_LOG_LEVEL_WARNING);
  std::string folder;
  // The clock starts at 1000 ms, not at zero. Replay times do not count from the clock's zero: a
  // reading at 0.1 s is not yet in force at 1050 ms.
  int64_t now = 1000 * MILLISECOND;
};

// ---------------------------------------------------------------------------
// Gyroscope

TEST_F(MotionSensorsTest, GyroscopeDeliversTheAttitudeInDegreesOncePerInterval) {
  // An empty path means no replay file, so readings can come only from setAttitude.
  const auto gyroscope = std::make_shared<LinuxGyroscope>("", testClock());
  const auto recorder = std::make_shared<GyroscopeRecorder>();
  gyroscope->addGyroscopeListener(recorder);
  // The attitude goes in as radians and comes out as degrees: a quarter turn of pi / 2 is
  // delivered as 90.
  gyroscope->setAttitude(PI / 2, -PI / 4, PI);
  gyroscope->setUpdateIntervalInSeconds(0.05f);
  gyroscope->start();
  std::vector<size_t> countAfterTick;
  // Counted from the start or from the last delivery, the five ticks find 30, 60, 30, 60 and 30 ms
  // gone, and only the 60s reach the 50 ms interval.
  for (int i = 0; i < 5; ++i) {
    tick(30 * MILLISECOND);
    countAfterTick.push_back(recorder->readings.size());
  }
  // 30 ms a frame against 50 ms: every second frame delivers.
  EXPECT_EQ(countAfterTick, (std::vector<size_t>{0, 1, 1, 2, 2}));
  ASSERT_FALSE(recorder->readings.empty());
  EXPECT_NEAR(recorder->readings[0].pitch, 90, 1e-9);
  EXPECT_NEAR(recorder->readings[0].roll, -45, 1e-9);
  EXPECT_NEAR(recorder->readings[0].yaw, 180, 1e-9);
  gyroscope->stop();
}

TEST_F(MotionSensorsTest, GyroscopeWithoutASourceRunsButReportsNothing) {
  const auto gyroscope = std::make_shared<LinuxGyroscope>("", testClock());
  // The system info answers for the gyroscope of the registered application, so the sensor has to
  // be installed there for the two answers to agree.
  application->gyroscope = gyroscope;
  const auto info = std::make_shared<framework::LinuxSystemInfo>();
  const auto recorder = std::make_shared<GyroscopeRecorder>();
  gyroscope->addGyroscopeListener(recorder);
  gyroscope->setUpdateIntervalInSeconds(0.01f);
  EXPECT_FALSE(gyroscope->isAvailable());
  EXPECT_FALSE(info->isGyroscopeAvailable());
  gyroscope->start();
  // Each tick is 20 ms against an interval of 10 ms, so a delivery is due every time and only the
  // lack of a source holds it back.
  for (int i = 0; i < 3; ++i) tick(20 * MILLISECOND);
  EXPECT_TRUE(recorder->readings.empty());

  // Host values may arrive while the sensor runs. It becomes available at once, and the next tick
  // delivers 0.5 radians as about 28.65 degrees.
  gyroscope->setAttitude(0.5, 0, 0);
  EXPECT_TRUE(gyroscope->isAvailable());
  EXPECT_TRUE(info->isGyroscopeAvailable());
  tick(20 * MILLISECOND);
  ASSERT_EQ(recorder->readings.size(), 1u);
  EXPECT_NEAR(recorder->readings[0].pitch, 0.5 * LinuxGyroscope::DEGREES_PER_RADIAN, 1e-9);
  gyroscope->stop();
}

TEST_F(MotionSensorsTest, GyroscopeReplaysItsFile) {
  const std::string path = writeReplay("attitude.jsonl",
                                       "{\"t\": 0.1, \"pitch\": 1, \"roll\": 2, \"yaw\": 3}\n"
                                       "{\"t\": 0.2, \"pitch\": 1}\n"
                                       "not json\n"
                                       "\n"
                                       "{\"t\": 0.3, \"pitch\": 4, \"roll\": 5, \"yaw\": 6}\n");
  const auto gyroscope = std::make_shared<LinuxGyroscope>(path, testClock());
  const auto recorder = std::make_shared<GyroscopeRecorder>();
  gyroscope->addGyroscopeListener(recorder);
  // With an interval of 1 ms every tick below is due, so what is delivered depends on the replay
  // alone.
  gyroscope->setUpdateIntervalInSeconds(0.001f);
  EXPECT_TRUE(gyroscope->isAvailable());
  gyroscope->start();

  // The rows build on each other and must stay in order, because the clock is not reset. They look
  // at the replay 50, 150, 250, 350 and 1350 ms after the start.
  struct Row {
    const char* label;
    int64_t advance;
    // The pitch delivered, in radians; negative: nothing delivered.
    double pitch;
  } rows[] = {
      {"before the first reading", 50 * MILLISECOND, -1},
      {"the first reading in force", 100 * MILLISECOND, 1},
      {"the malformed line changes nothing", 100 * MILLISECOND, 1},
      {"the last reading", 100 * MILLISECOND, 4},
      {"the last reading holds after the file", 1000 * MILLISECOND, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    recorder->readings.clear();
    tick(row.advance);
    if (row.pitch < 0) {
      EXPECT_TRUE(recorder->readings.empty());
    } else {
      // At 250 ms the reading of 0.2 s would be in force, but its line was skipped, so the one of
      // 0.1 s still holds.
      ASSERT_EQ(recorder->readings.size(), 1u);
      EXPECT_NEAR(recorder->readings[0].pitch, row.pitch * LinuxGyroscope::DEGREES_PER_RADIAN, 1e-9);
    }
  }
  const std::vector<std::string> warnings = log->messages();
  // There is one warning for each bad line, however many ticks pass over it.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Skipping line 2 of the motion replay file " + path + ": \"roll\" is not a finite number");
  EXPECT_EQ(warnings[1], "Skipping line 3 of the motion replay file " + path + ": not JSON");
  gyroscope->stop();
}

TEST_F(MotionSensorsTest, GyroscopeStartAndStop) {
  const auto gyroscope = std::make_shared<LinuxGyroscope>("", testClock());
  EXPECT_FLOAT_EQ(gyroscope->getUpdateIntervalInSeconds(), 0.033333335f);
  application->setUpdateInterval(0.025f);
  // An interval of 0 asks for the application's own, which is taken over at the start: 0.025 s
  // here.
  gyroscope->setUpdateIntervalInSeconds(0);
  gyroscope->start();
  EXPECT_TRUE(gyroscope->isStarted());
  EXPECT_FLOAT_EQ(gyroscope->getUpdateIntervalInSeconds(), 0.025f);
  ASSERT_EQ(application->getApplicationListeners().size(), 1u);
  // The cast converts to the base class first, since the listener part of the object may lie at
  // another address than the object itself.
  EXPECT_EQ(application->getApplicationListeners()[0].get(),
            static_cast<framework::ApplicationListener*>(gyroscope.get()));
  try {
    gyroscope->start();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(
        testing::HasMessageForm(e.what(), "IllegalStateException", "Trying to start an already started gyroscope."));
  }
  gyroscope->stop();
  EXPECT_FALSE(gyroscope->isStarted());
  // Stopping has to leave the application's list again, or ticks would go on reaching a stopped
  // sensor.
  EXPECT_TRUE(application->getApplicationListeners().empty());
  try {
    gyroscope->stop();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", "Trying to stop a non running gyroscope."));
  }
  framework::Application::setInstance(framework::SPApplication());
  // With no application there is nothing to deliver the ticks. The failed start must leave the
  // sensor stopped.
  EXPECT_THROW(gyroscope->start(), IllegalStateException);
  EXPECT_FALSE(gyroscope->isStarted());
}

TEST_F(MotionSensorsTest, GyroscopeListenersRegisterOnceAndMayLeaveDuringABroadcast) {
  const auto gyroscope = std::make_shared<LinuxGyroscope>("", testClock());
  // An attitude of all zeros is a source like any other; what counts is that values were given.
  gyroscope->setAttitude(0, 0, 0);
  gyroscope->setUpdateIntervalInSeconds(0.001f);
  const auto leaving = std::make_shared<GyroscopeRecorder>();
  const auto staying = std::make_shared<GyroscopeRecorder>();
  gyroscope->addGyroscopeListener(leaving);
  gyroscope->addGyroscopeListener(leaving);
  gyroscope->addGyroscopeListener(SPGyroscopeListener());
  gyroscope->addGyroscopeListener(staying);
  // The recorder's pointer is captured by reference. A copy inside its own hook would make the
  // recorder keep itself alive.
  leaving->onReading = [&] { gyroscope->removeGyroscopeListener(leaving); };
  gyroscope->start();
  tick(10 * MILLISECOND);
  tick(10 * MILLISECOND);
  // The leaving listener got the first broadcast only and once, although it was added twice. The
  // one behind it in the list missed nothing when its neighbour was removed.
  EXPECT_EQ(leaving->readings.size(), 1u);
  EXPECT_EQ(staying->readings.size(), 2u);
  gyroscope->removeAllGyroscopeListeners();
  tick(10 * MILLISECOND);
  EXPECT_EQ(staying->readings.size(), 2u);
  gyroscope->stop();
}

// ---------------------------------------------------------------------------
// Accelerometer

TEST_F(MotionSensorsTest, AccelerometerSamplesItsReplayOnTheMainLoop) {
  const std::string path = writeReplay("acceleration.jsonl",
                                       "{\"t\": 0, \"x\": 0.1, \"y\": 0, \"z\": -1}\n"
                                       "{\"t\": 0.5, \"x\": 0.2, \"y\": 0.3, \"z\": \"-1\"}\n"
                                       "{\"t\": 0.5, \"x\": 0.2, \"y\": 0.3, \"z\": -0.9}\n");
  const auto accelerometer = std::make_shared<LinuxAccelerometer>(path, testClock());
  const auto recorder = std::make_shared<AccelerometerRecorder>();
  accelerometer->addAccelerometerListener(recorder);
  accelerometer->setUpdateIntervalInSeconds(0.005f);
  accelerometer->start();
  // Real time passes here while the test clock stands still, so the replay stays at its first
  // reading however long the wait takes.
  ASSERT_TRUE(iterateUntil([&] { return !recorder->readings.empty(); }));
  EXPECT_DOUBLE_EQ(recorder->readings[0].x, 0.1);
  EXPECT_DOUBLE_EQ(recorder->readings[0].z, -1);

  now += 600 * MILLISECOND;
  // Sampling goes on while the clock moves, so the number of older readings is unknown and only
  // the last one is looked at.
  ASSERT_TRUE(iterateUntil([&] { return recorder->readings.back().x == 0.2; }));
  EXPECT_DOUBLE_EQ(recorder->readings.back().y, 0.3);
  EXPECT_DOUBLE_EQ(recorder->readings.back().z, -0.9);
  ASSERT_EQ(log->messages().size(), 1u);
  EXPECT_EQ(log->messages()[0], "Skipping line 2 of the motion replay file " + path + ": \"z\" is not a finite number");
  accelerometer->stop();
}

TEST_F(MotionSensorsTest, AccelerometerWithoutASourceReportsNothingUntilTheHostGivesValues) {
  const auto accelerometer = std::make_shared<LinuxAccelerometer>("", testClock());
  const auto recorder = std::make_shared<AccelerometerRecorder>();
  accelerometer->addAccelerometerListener(recorder);
  accelerometer->setUpdateIntervalInSeconds(0.002f);
  accelerometer->start();
  // At a 2 ms interval, 50 ms leave room for about 25 samples, so an empty list means there was
  // nothing to report.
  iterateFor(50);
  EXPECT_TRUE(recorder->readings.empty());
  accelerometer->setAcceleration(0.5, -0.5, 1);
  ASSERT_TRUE(iterateUntil([&] { return !recorder->readings.empty(); }));
  EXPECT_DOUBLE_EQ(recorder->readings[0].x, 0.5);
  EXPECT_DOUBLE_EQ(recorder->readings[0].y, -0.5);
  // A file that cannot be read leaves no source.
  accelerometer->setReplayFile(folder + "/missing.jsonl");
  // Naming a replay file replaces the values given by the host, even when the file turns out to be
  // unreadable.
  EXPECT_FALSE(accelerometer->hasReadings());
  accelerometer->stop();
}

TEST_F(MotionSensorsTest, AccelerometerSamplingSurvivesAFailingListenerAndEndsWithStop) {
  const auto accelerometer = std::make_shared<LinuxAccelerometer>("", testClock());
  accelerometer->setAcceleration(0, 0, -1);
  accelerometer->setUpdateIntervalInSeconds(0.002f);
  const auto failing = std::make_shared<AccelerometerRecorder>();
  failing->onReading = [] { throw std::runtime_error("listener failed"); };
  accelerometer->addAccelerometerListener(failing);
  accelerometer->start();
  // Reaching three readings shows that the exception of the first did not end the repeated
  // sampling.
  ASSERT_TRUE(iterateUntil([&] { return failing->readings.size() >= 3; }));

  // A listener stops the sensor from inside a broadcast: no sample follows.
  accelerometer->removeAllAccelerometerListeners();
  const auto stopping = std::make_shared<AccelerometerRecorder>();
  // Stopping from inside the callback must also cancel the sample that would come next, which the
  // wait below gives time to arrive.
  stopping->onReading = [&] { accelerometer->stop(); };
  accelerometer->addAccelerometerListener(stopping);
  ASSERT_TRUE(iterateUntil([&] { return !stopping->readings.empty(); }));
  iterateFor(50);
  EXPECT_EQ(stopping->readings.size(), 1u);
  EXPECT_FALSE(accelerometer->isStarted());
}

TEST_F(MotionSensorsTest, AccelerometerStartAndStop) {
  const auto accelerometer = std::make_shared<LinuxAccelerometer>("", testClock());
  EXPECT_FLOAT_EQ(accelerometer->getUpdateIntervalInSeconds(), 0.033333335f);
  application->setUpdateInterval(0.02f);
  accelerometer->setUpdateIntervalInSeconds(0);
  accelerometer->start();
  EXPECT_TRUE(accelerometer->isStarted());
  // As with the gyroscope, the interval of 0 becomes the application's at the start, 0.02 s here.
  EXPECT_FLOAT_EQ(accelerometer->getUpdateIntervalInSeconds(), 0.02f);
  try {
    accelerometer->start();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "Trying to start an already started accelerometer."));
  }
  accelerometer->stop();
  try {
    accelerometer->stop();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(
        testing::HasMessageForm(e.what(), "IllegalStateException", "Trying to stop a non running accelerometer."));
  }
  application->setScheduler(util::SPScheduler());
  // Without a scheduler the sampling has nowhere to run, so the start fails and the sensor stays
  // stopped.
  EXPECT_THROW(accelerometer->start(), IllegalStateException);
  EXPECT_FALSE(accelerometer->isStarted());
}

TEST_F(MotionSensorsTest, ReplayFilesAreNamedByTheEnvironment) {
  const std::string path = writeReplay("attitude.jsonl", "{\"t\": 0, \"pitch\": 0, \"roll\": 0, \"yaw\": 0}\n");
  setenv("MIRETHJS_GYROSCOPE_REPLAY", path.c_str(), 1);
  setenv("MIRETHJS_ACCELEROMETER_REPLAY", (folder + "/missing.jsonl").c_str(), 1);
  const auto gyroscope = std::make_shared<LinuxGyroscope>();
  const auto accelerometer = std::make_shared<LinuxAccelerometer>();
  // The constructors have read the variables by now. Unsetting them before the checks keeps a
  // failed assertion from leaving them to other tests.
  unsetenv("MIRETHJS_GYROSCOPE_REPLAY");
  unsetenv("MIRETHJS_ACCELEROMETER_REPLAY");
  EXPECT_TRUE(gyroscope->isAvailable());
  EXPECT_FALSE(accelerometer->hasReadings());
  ASSERT_EQ(log->messages().size(), 1u);
  EXPECT_EQ(log->messages()[0], "The motion replay file " + folder + "/missing.jsonl cannot be read");
  // Made after the variables were unset, this sensor has no file and therefore no source.
  EXPECT_FALSE(std::make_shared<LinuxGyroscope>()->isAvailable());
}

}  // namespace
}  // namespace input
}  // namespace tarvo

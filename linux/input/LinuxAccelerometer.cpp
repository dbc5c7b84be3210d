/*
 * Samples a motion source through a chain of one-shot delayed calls, each of which schedules its
 * successor before it notifies the listeners. Starting, stopping and changing the interval of a
 * running sensor each raise a chain number, and a call that carries an older number ends without
 * effect. The scheduler is taken from the application at the start and kept until the stop, so
 * cancelling does not depend on the application still being registered.
 */
#include "linux/input/LinuxAccelerometer.h"

#include <cstdlib>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/Time.h"

namespace tarvo {
namespace input {

namespace {

// The order fixes the indices that sample reads: 0 is x, 1 is y, 2 is z.
const MotionReplay::Fields FIELDS = {"x", "y", "z"};

std::string replayPathFromEnvironment() {
  const char* path = std::getenv("MIRETHJS_ACCELEROMETER_REPLAY");
  return path ? path : "";
}

}  // namespace

LinuxAccelerometer::LinuxAccelerometer() : LinuxAccelerometer(replayPathFromEnvironment(), util::Timer::Clock()) {}

LinuxAccelerometer::LinuxAccelerometer(const std::string& replayPath, const util::Timer::Clock& clock)
    : source(FIELDS, clock) {
  if (!replayPath.empty()) source.replayFile(replayPath);
}

LinuxAccelerometer::~LinuxAccelerometer() { cancelPendingSample(); }

void LinuxAccelerometer::start() {
  if (running) VREK_THROW(IllegalStateException, "Trying to start an already started accelerometer.");
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) {
    VREK_THROW(IllegalStateException, "The accelerometer needs a registered application with a scheduler to start.");
  }
  if (getUpdateIntervalInSeconds() == 0) {
    AbstractAccelerometer::setUpdateIntervalInSeconds(application->getUpdateInterval());
  }
  // A missing source does not prevent the start: the host may still supply values while the sensor
  // runs.
  if (!source.isPresent()) {
    VREK_LOG_INFO("The accelerometer has no readings to report: neither a replay file nor the host gives them");
  }
  scheduler = application->getScheduler();
  source.restart();
  running = true;
  ++chain;
  scheduleSample();
}

void LinuxAccelerometer::stop() {
  if (!running) VREK_THROW(IllegalStateException, "Trying to stop a non running accelerometer.");
  running = false;
  ++chain;
  // Must come before the scheduler is released, which the cancellation needs.
  cancelPendingSample();
  scheduler.reset();
}

void LinuxAccelerometer::setUpdateIntervalInSeconds(float seconds) {
  if (seconds == getUpdateIntervalInSeconds()) return;
  AbstractAccelerometer::setUpdateIntervalInSeconds(seconds);
  if (!running) return;
  ++chain;
  cancelPendingSample();
  scheduleSample();
}

void LinuxAccelerometer::setAcceleration(double x, double y, double z) { source.setValues({x, y, z}); }

void LinuxAccelerometer::setReplayFile(const std::string& path) { source.replayFile(path); }

void LinuxAccelerometer::scheduleSample() {
  const int64_t nanoseconds = util::Time::secondsToNanoseconds(getUpdateIntervalInSeconds());
  // Rounds down to whole milliseconds, with 1 as the floor: 0.02 s gives 20 ms, 0.0005 s gives 1
  // ms.
  const uint64_t milliseconds = nanoseconds >= 1000000 ? static_cast<uint64_t>(nanoseconds / 1000000) : 1;
  // Weak, so that a waiting call does not keep the accelerometer alive.
  const std::weak_ptr<LinuxAccelerometer> self = getSPThis<LinuxAccelerometer>();
  const uint64_t sampleChain = chain;
  pendingSample = scheduler->scheduleFunctionCallAfterDelay(
      [self, sampleChain] {
        if (const SPLinuxAccelerometer accelerometer = self.lock()) accelerometer->sample(sampleChain);
      },
      milliseconds);
}

void LinuxAccelerometer::sample(uint64_t sampleChain) {
  if (!running || sampleChain != chain) return;
  // This call has already fired, so its handle is cleared before scheduleSample stores the next
  // one. A listener that stops the sensor below thereby cancels the successor.
  pendingSample = 0;
  // The next sample is due whatever the listeners do with this one.
  scheduleSample();
  const MotionReplay::Values* values = source.current();
  if (values) notifyAccelerometerUpdated(AccelerometerData{(*values)[0], (*values)[1], (*values)[2]});
}

void LinuxAccelerometer::cancelPendingSample() {
  if (pendingSample != 0 && scheduler) scheduler->cancelFunctionCallAfterDelay(pendingSample);
  pendingSample = 0;
}

}  // namespace input
}  // namespace tarvo

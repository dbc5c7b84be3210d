/*
 * Reports the device attitude on the application's ticks instead of scheduling calls of its own.
 * While running, it is registered as an application listener; each tick advances a timer, and once
 * the update interval has accumulated, the source's current values go out converted from radians
 * to degrees.
 */
#include "linux/input/LinuxGyroscope.h"

#include <cstdlib>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace input {

namespace {

// The order fixes the indices read in applicationTick, and matches the arguments of setAttitude.
const MotionReplay::Fields FIELDS = {"pitch", "roll", "yaw"};

std::string replayPathFromEnvironment() {
  const char* path = std::getenv("MIRETHJS_GYROSCOPE_REPLAY");
  return path ? path : "";
}

}  // namespace

LinuxGyroscope::LinuxGyroscope() : LinuxGyroscope(replayPathFromEnvironment(), util::Timer::Clock()) {}

LinuxGyroscope::LinuxGyroscope(const std::string& replayPath, const util::Timer::Clock& clock)
    : clock(clock), source(FIELDS, clock) {
  if (!replayPath.empty()) source.replayFile(replayPath);
}

// Only logs, because an exception leaving a destructor would end the program.
LinuxGyroscope::~LinuxGyroscope() {
  if (running) {
    VREK_LOG_ERROR(
        "%s",
        VREK_EXCEPTION_MESSAGE(IllegalStateException, "The gyroscope is still running while it is destroyed.").c_str());
  }
}

void LinuxGyroscope::start() {
  if (running) VREK_THROW(IllegalStateException, "Trying to start an already started gyroscope.");
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application) VREK_THROW(IllegalStateException, "The gyroscope needs a registered application to start.");
  if (getUpdateIntervalInSeconds() == 0) {
    AbstractGyroscope::setUpdateIntervalInSeconds(application->getUpdateInterval());
  }
  if (!source.isPresent()) {
    VREK_LOG_INFO("The gyroscope is not available: neither a replay file nor the host gives the device attitude");
  }
  const framework::SPApplicationListener self = getSPThis<LinuxGyroscope>();
  // A new timer for each start, so time from an earlier run does not count. It exists before the
  // listener is registered, since applicationTick uses it unchecked.
  timer = std::make_shared<util::Timer>(clock);
  source.restart();
  application->addApplicationListener(self);
  running = true;
}

void LinuxGyroscope::stop() {
  if (!running) VREK_THROW(IllegalStateException, "Trying to stop a non running gyroscope.");
  running = false;
  timer.reset();
  const framework::SPApplication application = framework::Application::getInstance();
  // The application may already be gone, in which case there is nothing to leave.
  if (application) application->removeApplicationListener(getSPThis<LinuxGyroscope>());
}

void LinuxGyroscope::setAttitude(double pitch, double roll, double yaw) { source.setValues({pitch, roll, yaw}); }

void LinuxGyroscope::setReplayFile(const std::string& path) { source.replayFile(path); }

void LinuxGyroscope::applicationTick(const framework::ApplicationEvent&) {
  // A tick broadcast over a copy of the listeners may still reach a
  // gyroscope that a listener before it stopped.
  if (!running) return;
  timer->update();
  // The interval is read on each tick, so a change counts from the next one. With 0.1 s, an
  // accumulated 0.096 s waits and 0.112 s reports. The negated comparison also makes a NaN
  // interval report nothing.
  if (!(timer->getAccumulatedTime().getSeconds() >= getUpdateIntervalInSeconds())) return;
  // Restarted first, so that a listener's exception does not leave it full.
  timer->reset();
  const MotionReplay::Values* attitude = source.current();
  // The timer has been reset by now, so a source without a reading is asked again only after
  // another full interval.
  if (!attitude) return;
  notifyGyroscopeUpdated(GyroscopeData{(*attitude)[0] * DEGREES_PER_RADIAN, (*attitude)[1] * DEGREES_PER_RADIAN,
                                       (*attitude)[2] * DEGREES_PER_RADIAN});
}

}  // namespace input
}  // namespace tarvo

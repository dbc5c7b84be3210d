// The compass service: headings of the device, delivered to listeners.
//
// What a port owes: every operation of CompassManager, usually by deriving
// AbstractCompassManager, which keeps the listeners, the last heading and
// the calibration switch. The platform layer creates one instance and hands
// it to the application (Application::getCompassManager). A device without
// a compass answers isAvailable false and reports every start as an error
// to the listeners.
//
// Threads: main thread only. Listeners are called on the main thread.
#pragma once

#include <memory>

#include "tarvo/Error.h"
#include "tarvo/location/Heading.h"

namespace tarvo {
namespace location {

class CompassManager;
class CompassListener;
typedef std::shared_ptr<CompassManager> SPCompassManager;
typedef std::shared_ptr<CompassListener> SPCompassListener;

class CompassListener {
 public:
  virtual ~CompassListener() {}
  // A new heading.
  virtual void headingUpdated(const SPCompassManager& manager, const SPHeading& heading) = 0;
  // The compass could not deliver headings.
  virtual void compassError(const SPCompassManager& manager, const SPError& error) = 0;
};

class CompassManager {
 public:
  virtual ~CompassManager() {}

  // Starting a started compass and stopping a stopped one do nothing.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() = 0;
  // Listeners are kept in registration order without duplicates (the same
  // object is added once); removing one that is not there does nothing.
  virtual void addCompassListener(const SPCompassListener& listener) = 0;
  virtual void removeCompassListener(const SPCompassListener& listener) = 0;
  virtual void removeAllCompassListeners() = 0;
  // Whether the platform may show its calibration screen when the device
  // asks for one.
  virtual void setShowsCalibration(bool shows) = 0;
  virtual bool getShowsCalibration() = 0;
  // Whether the device can report headings.
  virtual bool isAvailable() = 0;
  // The latest heading; null before the first one.
  virtual SPHeading getLastHeading() = 0;
};

}  // namespace location
}  // namespace tarvo

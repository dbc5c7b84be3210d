// The portable half of every compass service: the listener list, the last
// heading, the calibration switch and the delivery of headings and errors.
//
// The platform class implements starting, stopping and availability, and
// calls notifyHeadingUpdated and notifyCompassError as its device reports.
// A heading is recorded as the last one before it is delivered; an error
// leaves the last heading as it was. The calibration switch is on at
// construction.
//
// A delivery runs over a copy of the listener list, in registration order: a
// listener that adds or removes listeners (itself included) during a
// delivery changes the list from the next delivery on. A listener's
// exception is not caught; it ends the delivery and reaches the platform
// class. Listeners are told the manager through getSPThis, so a manager is
// always owned by a shared pointer.
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/location/CompassManager.h"

namespace tarvo {
namespace location {

class AbstractCompassManager : public Object, public CompassManager {
 public:
  ~AbstractCompassManager() override;

  void addCompassListener(const SPCompassListener& listener) override;
  void removeCompassListener(const SPCompassListener& listener) override;
  void removeAllCompassListeners() override;
  SPHeading getLastHeading() override;
  void setShowsCalibration(bool shows) override;
  bool getShowsCalibration() override;

 protected:
  AbstractCompassManager() = default;

  void notifyHeadingUpdated(const SPHeading& heading);
  void notifyCompassError(const SPError& error);

 private:
  ListenerList<CompassListener> listeners;
  SPHeading lastHeading;
  bool showsCalibration = true;
};

}  // namespace location
}  // namespace tarvo

// The portable halves of the location and compass services: listener lists
// and the delivery of fixes, headings and errors, through minimal platform
// classes that only expose the notifications.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvo/location/AbstractCompassManager.h"
#include "tarvo/location/AbstractLocationManager.h"

namespace tarvo {
namespace location {
namespace {

// Tests call the notify methods directly, in the place of a platform's location source, and the
// listeners write into one shared journal, so a single comparison shows who was told what and in
// which order. The overrides give fixed answers and keep no state; the listener list and the
// delivery are those of the base class. The using declarations make the notifications callable
// from the tests.
class TestLocationManager : public AbstractLocationManager {
 public:
  void init() override {}
  void end() override {}
  bool isInitialized() override { return true; }
  void start() override {}
  void stop() override {}
  bool isStarted() override { return true; }
  SPLocation getLastLocation() override { return SPLocation(); }
  int32_t getAuthorizationStatus() override { return AUTHORIZATION_GRANTED; }

  using AbstractLocationManager::notifyLocationError;
  using AbstractLocationManager::notifyLocationUpdated;
};

// getLastHeading and the calibration switch are not overridden here, so the tests exercise the
// base class's own handling of them. The location class above differs: it has to answer
// getLastLocation itself.
class TestCompassManager : public AbstractCompassManager {
 public:
  void start() override {}
  void stop() override {}
  bool isStarted() override { return true; }
  bool isAvailable() override { return true; }

  using AbstractCompassManager::notifyCompassError;
  using AbstractCompassManager::notifyHeadingUpdated;
};

// Writes "<name>:<event>" into a shared journal and then runs its action,
// if any.
class JournalListener : public LocationListener, public CompassListener {
 public:
  // The journal is held by reference and shared between listeners, so it must outlive them; the
  // name is copied.
  JournalListener(std::vector<std::string>& journal, const std::string& name) : journal(journal), name(name) {}

  void locationUpdated(const SPLocationManager& manager, const SPLocation& location) override {
    // record() comes first and runs the action, so if the action throws, lastLocation keeps its
    // former value. The other callbacks follow the same order.
    record("location", manager.get());
    lastLocation = location;
  }
  void locationError(const SPLocationManager& manager, const SPError& error) override {
    record("locationError", manager.get());
    lastError = error;
  }
  void headingUpdated(const SPCompassManager& manager, const SPHeading& heading) override {
    record("heading", manager.get());
    lastHeading = heading;
  }
  void compassError(const SPCompassManager& manager, const SPError& error) override {
    record("compassError", manager.get());
    lastError = error;
  }

  std::function<void()> action;
  // Only the address is kept, to compare identity. A test must convert its manager to the
  // interface type that the callback receives before comparing, since a base part may lie at
  // another address than the whole object.
  const void* lastManager = nullptr;
  SPLocation lastLocation;
  SPHeading lastHeading;
  SPError lastError;

 private:
  void record(const std::string& event, const void* manager) {
    // The entry is written before the action runs, so a listener that throws or changes the list
    // still shows that it was told.
    journal.push_back(name + ":" + event);
    lastManager = manager;
    // Calling an empty std::function would throw, and most listeners have no action.
    if (action) action();
  }

  std::vector<std::string>& journal;
  const std::string name;
};

typedef std::vector<std::string> Journal;

TEST(LocationListenerDeliveryTest, DeliversToEachListenerOnceInRegistrationOrder) {
  auto manager = std::make_shared<TestLocationManager>();
  Journal journal;
  auto a = std::make_shared<JournalListener>(journal, "a");
  auto b = std::make_shared<JournalListener>(journal, "b");
  manager->addLocationListener(a);
  manager->addLocationListener(b);
  // Adding the same listener again has no effect: `a` keeps its first place and appears once per
  // delivery in the journal.
  manager->addLocationListener(a);

  auto location = std::make_shared<Location>();
  manager->notifyLocationUpdated(location);
  const SPError error = Error::New("no fix", 2);
  manager->notifyLocationError(error);

  EXPECT_EQ(journal, (Journal{"a:location", "b:location", "a:locationError", "b:locationError"}));
  EXPECT_EQ(b->lastLocation, location);
  EXPECT_EQ(b->lastError, error);
  // The listener is told the manager itself, as a LocationManager.
  EXPECT_EQ(b->lastManager, static_cast<LocationManager*>(manager.get()));

  journal.clear();
  manager->removeLocationListener(a);
  // Removing a listener that is no longer in the list does nothing, and `b` stays registered.
  manager->removeLocationListener(a);
  manager->notifyLocationUpdated(location);
  EXPECT_EQ(journal, (Journal{"b:location"}));

  journal.clear();
  manager->removeAllLocationListeners();
  manager->notifyLocationUpdated(location);
  EXPECT_TRUE(journal.empty());
}

// Changes of the list during a delivery take effect from the next delivery.
TEST(LocationListenerDeliveryTest, ListenerRemovingItselfStillLetsTheOthersBeTold) {
  auto manager = std::make_shared<TestLocationManager>();
  Journal journal;
  auto a = std::make_shared<JournalListener>(journal, "a");
  auto b = std::make_shared<JournalListener>(journal, "b");
  auto late = std::make_shared<JournalListener>(journal, "late");
  // The weak pointer adds no owner to the listener; lock() yields the shared pointer that the
  // removal takes.
  std::weak_ptr<JournalListener> self = a;
  a->action = [&] {
    manager->removeLocationListener(self.lock());
    manager->addLocationListener(late);
  };
  manager->addLocationListener(a);
  manager->addLocationListener(b);

  manager->notifyLocationUpdated(std::make_shared<Location>());
  // `a` has already left the list and `late` has joined it when `b` is told, yet this delivery
  // still goes to exactly the two listeners registered at its start.
  EXPECT_EQ(journal, (Journal{"a:location", "b:location"}));

  journal.clear();
  manager->notifyLocationUpdated(std::make_shared<Location>());
  // The list is now `b`, then `late`. The action does not run again because `a` is gone, so `late`
  // was added only once.
  EXPECT_EQ(journal, (Journal{"b:location", "late:location"}));
}

TEST(LocationListenerDeliveryTest, ListenerExceptionEndsTheDeliveryAndReachesTheCaller) {
  auto manager = std::make_shared<TestLocationManager>();
  Journal journal;
  auto a = std::make_shared<JournalListener>(journal, "a");
  auto b = std::make_shared<JournalListener>(journal, "b");
  a->action = [] { throw std::runtime_error("listener failed"); };
  manager->addLocationListener(a);
  manager->addLocationListener(b);

  // `a` comes first and throws, so `b` is not told, and the exception passes through the notify
  // call to whoever made it.
  EXPECT_THROW(manager->notifyLocationUpdated(std::make_shared<Location>()), std::runtime_error);
  EXPECT_EQ(journal, (Journal{"a:location"}));
}

TEST(CompassListenerDeliveryTest, DeliversHeadingsAndErrorsAndKeepsTheLastGoodHeading) {
  auto manager = std::make_shared<TestCompassManager>();
  Journal journal;
  auto a = std::make_shared<JournalListener>(journal, "a");
  auto b = std::make_shared<JournalListener>(journal, "b");
  manager->addCompassListener(a);
  manager->addCompassListener(b);
  manager->addCompassListener(b);
  // Before the first heading the answer is null, so a caller has to check for it.
  EXPECT_EQ(manager->getLastHeading(), nullptr);

  auto heading = std::make_shared<Heading>();
  heading->magneticHeading = 90;
  manager->notifyHeadingUpdated(heading);
  // Comparing shared pointers compares addresses: the manager hands back the very object it was
  // given, not an equal copy.
  EXPECT_EQ(manager->getLastHeading(), heading);
  EXPECT_EQ(a->lastHeading, heading);
  EXPECT_EQ(a->lastManager, static_cast<CompassManager*>(manager.get()));

  const SPError error = Error::New("interference");
  manager->notifyCompassError(error);
  // An error goes to the listeners but does not clear or replace the stored heading.
  EXPECT_EQ(manager->getLastHeading(), heading);
  EXPECT_EQ(b->lastError, error);
  EXPECT_EQ(journal, (Journal{"a:heading", "b:heading", "a:compassError", "b:compassError"}));

  journal.clear();
  manager->removeCompassListener(a);
  manager->notifyHeadingUpdated(heading);
  EXPECT_EQ(journal, (Journal{"b:heading"}));
  journal.clear();
  manager->removeAllCompassListeners();
  manager->notifyHeadingUpdated(heading);
  EXPECT_TRUE(journal.empty());
}

TEST(CompassListenerDeliveryTest, ListenerRemovingItselfStillLetsTheOthersBeTold) {
  auto manager = std::make_shared<TestCompassManager>();
  Journal journal;
  auto a = std::make_shared<JournalListener>(journal, "a");
  auto b = std::make_shared<JournalListener>(journal, "b");
  std::weak_ptr<JournalListener> self = a;
  a->action = [&] { manager->removeCompassListener(self.lock()); };
  manager->addCompassListener(a);
  manager->addCompassListener(b);

  manager->notifyHeadingUpdated(std::make_shared<Heading>());
  // The second delivery shows that the removal took effect: `b` is told both times and `a` only
  // the first, which gives three entries.
  manager->notifyHeadingUpdated(std::make_shared<Heading>());
  EXPECT_EQ(journal, (Journal{"a:heading", "b:heading", "b:heading"}));
}

TEST(CompassListenerDeliveryTest, ShowsCalibrationUntilSwitchedOff) {
  auto manager = std::make_shared<TestCompassManager>();
  // Calibration is shown by default, before anything has set it.
  EXPECT_TRUE(manager->getShowsCalibration());
  manager->setShowsCalibration(false);
  EXPECT_FALSE(manager->getShowsCalibration());
}

}  // namespace
}  // namespace location
}  // namespace tarvo

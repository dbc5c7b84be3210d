/*
 * Checks the registry's registration rules, its lookups by name and by class, and the order and
 * failure handling of its shutdown. Each test gets an initialised registry, fills it with fixture
 * services and reads the results from the registry or from a journal in which the recording
 * services note their end calls. The journal and the behaviours map are shared between tests, so
 * the fixture resets them before and after each one. Registration, lookup by name and end need an
 * initialised registry, and after end it can be initialised again.
 */
#include "tarvo/framework/ServiceRegistry.h"

#include <gtest/gtest.h>

#include "FrameworkFixtures.h"
#include "MessageForm.h"
#include "tarvo/Log.h"
#include "tarvo/framework/ApplicationContext.h"

namespace tarvo {
namespace framework {
namespace {

using testing::journal;

// A service that is not a tarvo::Object.
class BareService : public Service {
 public:
  std::string getVersion() override { return "0"; }
  void init(const SPServiceContext&) override {}
  void end() override {}
  void dependenciesSolved(const SPServiceContext&) override {}
};

class ServiceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetFixtures();
    registry = std::make_shared<ServiceRegistry>();
    registry->init(context);
  }
  void TearDown() override {
    // end throws on a registry that is not initialised, and some tests have already ended theirs.
    // The reset comes afterwards because ending the remaining services adds to the journal.
    if (registry->isInitialized()) registry->end();
    testing::resetFixtures();
  }
  // The name set here belongs to the service object and is separate from the key passed to
  // registerService, so a test can make the two differ.
  std::shared_ptr<testing::RecordingService> service(const std::string& name) {
    auto service = std::make_shared<testing::RecordingService>();
    service->name = name;
    return service;
  }

  SPApplicationContext context = std::make_shared<ApplicationContext>();
  SPServiceRegistry registry;
};

TEST_F(ServiceRegistryTest, EndsServicesInNameOrder) {
  // Registering b before a makes registration order differ from name order, so the journal can
  // tell which of the two end follows.
  registry->registerService("b", service("b"));
  registry->registerService("a", service("a"));
  registry->registerService("c", service("c"));
  registry->end();
  EXPECT_EQ(journal(), (std::vector<std::string>{"end:a", "end:b", "end:c"}));
  EXPECT_FALSE(registry->isInitialized());
  registry->init(context);  // starts again, empty
  EXPECT_THROW(registry->getServiceByName("a"), IllegalArgumentException);
}

TEST_F(ServiceRegistryTest, EndGoesOnPastAFailingServiceAndRethrowsTheFirstFailure) {
  // Two services fail so that the rethrown exception has to be a choice: the message must name a,
  // the first in name order, and not b.
  testing::behaviours()["a"].failEnd = true;
  testing::behaviours()["b"].failEnd = true;
  registry->registerService("a", service("a"));
  registry->registerService("b", service("b"));
  registry->registerService("c", service("c"));
  try {
    registry->end();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("end of a failed"), std::string::npos);
  }
  // a and b are listed although their end threw, and c shows that the shutdown went on after both
  // failures.
  EXPECT_EQ(journal(), (std::vector<std::string>{"end:a", "end:b", "end:c"}));
  EXPECT_FALSE(registry->isInitialized());
  registry->init(context);
  EXPECT_THROW(registry->getServiceByName("c"), IllegalArgumentException);
}

TEST_F(ServiceRegistryTest, RegistrationRefusals) {
  registry->registerService("first", service("first"));
  struct Row {
    const char* label;
    std::string name;
    SPService service;
    const char* type;
    std::string reason;
  } rows[] = {
      {"null service before the name is looked at", "", SPService(), "NullPointerException",
       "The given service cannot be null."},
      {"not an object", "bare", std::make_shared<BareService>(), "IllegalArgumentException",
       "Service bare does not inherit from Object, which is mandatory"},
      {"empty name", "", service("x"), "IllegalArgumentException", "The given service name cannot be an empty string."},
      {"duplicate", "first", service("second"), "IllegalArgumentException",
       "Another service has already be registered with the given 'first' service name."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      registry->registerService(row.name, row.service);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), row.type, row.reason));
    }
  }
  // The refused duplicate carries the name second, so reading first here proves that the original
  // service kept its place.
  EXPECT_EQ(std::dynamic_pointer_cast<testing::RecordingService>(registry->getServiceByName("first"))->name, "first");
}

TEST_F(ServiceRegistryTest, LookupsByClass) {
  registry->registerService("z", std::make_shared<testing::DecisionService>());
  registry->registerService("m", service("m"));
  registry->registerService("a", std::make_shared<testing::DecisionService>());
  // z is registered before a, yet a comes first: the result is in name order, and m is left out
  // because it is no decision maker.
  const std::vector<SPService> makers =
      registry->getServicesThatAreInstanceOf("tarvo::framework::ApplicationDecisionMaker");
  ASSERT_EQ(makers.size(), 2u);
  EXPECT_EQ(makers[0], registry->getServiceByName("a"));
  EXPECT_EQ(makers[1], registry->getServiceByName("z"));
  EXPECT_EQ(registry->getServiceThatIsInstanceOf("tarvo::framework::ApplicationDecisionMaker"), makers[0]);
  // Matching follows inheritance, so the Service base class selects the three services although
  // they are of two different classes.
  EXPECT_EQ(registry->getServicesThatAreInstanceOf("tarvo::framework::Service").size(), 3u);

  try {
    registry->getServicesThatAreInstanceOf("tarvo::testing::ListenerService");
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "There are no services in the service registry that are instances of the "
                                        "given 'tarvo::testing::ListenerService' class."));
  }
  // An unknown class name gives ClassNotFoundException, whereas a known class without a matching
  // service gives IllegalArgumentException.
  EXPECT_THROW(registry->getServiceThatIsInstanceOf("tarvo::NoSuchClass"), ClassNotFoundException);
  EXPECT_THROW(registry->getServicesThatAreInstanceOf("tarvo::NoSuchClass"), ClassNotFoundException);
}

TEST_F(ServiceRegistryTest, UninitialisedRegistry) {
  ServiceRegistry fresh;
  EXPECT_THROW(fresh.getServiceByName("a"), IllegalStateException);
  EXPECT_THROW(fresh.getServicesThatAreInstanceOf("tarvo::framework::Service"), IllegalStateException);
  // This lookup has no initialisation check: the empty registry finds nothing.
  EXPECT_THROW(fresh.getServiceThatIsInstanceOf("tarvo::framework::Service"), IllegalArgumentException);
  EXPECT_THROW(fresh.end(), IllegalStateException);
  EXPECT_THROW(fresh.registerService("a", service("a")), IllegalStateException);
  EXPECT_THROW(fresh.init(SPApplicationContext()), NullPointerException);
  EXPECT_THROW(registry->init(context), IllegalStateException);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

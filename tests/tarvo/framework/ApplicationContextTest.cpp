/*
 * Starts and ends an application context from configurations built as nested dictionaries and
 * checks the result mainly through a journal, to which the fixture services add a line for each
 * call they receive. A successful start runs init on the services, injects their dependencies,
 * calls dependenciesSolved and settles on a decision maker; end then stops the services. The
 * failure tests break this path at different points and check the exception, the cleared state and
 * which services were ended. Journal and configured failures are shared by the whole process, so
 * they are reset around each test.
 */
#include "tarvo/framework/ApplicationContext.h"

#include <gtest/gtest.h>

#include "FrameworkFixtures.h"
#include "MessageForm.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace framework {
namespace {

using testing::configurationWithServices;
using testing::dict;
using testing::journal;
using testing::str;

// The context creates services from these strings, namespace included. A name it cannot resolve
// counts as a class that was not found.
const char* const RECORDING = "tarvo::testing::RecordingService";
const char* const LISTENER = "tarvo::testing::ListenerService";
const char* const DECISION = "tarvo::testing::DecisionService";

// A service entry of the given class whose journal name is name.
SPDictionary service(const char* className, const std::string& name,
                     std::initializer_list<std::pair<std::string, SPObject>> extras = {}) {
  // The journal name travels in the service's own data, apart from the key under which the
  // configuration lists the service, so a test may choose the two independently.
  SPDictionary entry = dict({{"serviceClassName", str(className)},
                             {"ServiceContext", dict({{"data", dict({{"name", str(name)}})}})}});
  // Extras are added beside serviceClassName at the top of the entry, which is where keys such as
  // mandatory and dependencies belong.
  for (const auto& extra : extras) entry->setValue(extra.first, extra.second);
  return entry;
}

class ApplicationContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetFixtures();
    // Starting a context can change the global minimum level, so the earlier value is kept here
    // and put back after the test.
    savedLevel = Log::getMinimumLevel();
    Log::setMinimumLevel(4);  // keep the output quiet
    application = std::make_shared<testing::TestApplication>();
    context = std::make_shared<ApplicationContext>();
  }
  void TearDown() override {
    // end throws on a context that is not running, which is the state after a failed start or
    // after a test that has ended the context itself.
    if (context->isInitialized()) context->end();
    Log::setMinimumLevel(savedLevel);
    testing::resetFixtures();
  }
  // A decision maker that is no service, so that start-up needs none.
  void giveApplicationADecisionMaker() {
    // The object is given to the application directly and is not listed in the configuration, so
    // it leaves no lines in the journal. Tests about choosing a decision maker must not call this.
    application->setApplicationDecisionMaker(std::make_shared<testing::DecisionService>());
  }
  std::vector<std::string> listenerNames() {
    std::vector<std::string> names;
    for (const auto& listener : application->getApplicationListeners()) {
      // Casting to a reference throws std::bad_cast for a listener of another kind, so an
      // unexpected listener fails the test instead of being passed over.
      names.push_back(dynamic_cast<testing::RecordingService&>(*listener).name);
    }
    return names;
  }

  int savedLevel = 0;
  std::shared_ptr<testing::TestApplication> application;
  SPApplicationContext context;
};

TEST_F(ApplicationContextTest, SmallestConfigurationStartsOneService) {
  giveApplicationADecisionMaker();
  // An empty entry is enough: its key serves as both service name and class name, and the other
  // settings are optional.
  context->init(application, configurationWithServices(dict({{RECORDING, dict({})}})));
  const SPService started = context->getServiceRegistry()->getServiceByName(RECORDING);
  // Without a ServiceContext entry the service still receives a context, but its values are null.
  EXPECT_EQ(std::dynamic_pointer_cast<testing::RecordingService>(started)->context->getValues(), nullptr);
  // No journal name was configured, so the fixture service reports itself under its class name.
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:tarvo::testing::RecordingService",
                                                 "solved:tarvo::testing::RecordingService"}));
  context->end();
  EXPECT_EQ(journal().back(), "end:tarvo::testing::RecordingService");
}

TEST_F(ApplicationContextTest, ServicesStartInModuleThenServiceNameOrder) {
  giveApplicationADecisionMaker();
  // Module b is written before a, and b2 before b1, so the order checked below can only come from
  // sorting the names.
  SPDictionary configuration = dict(
      {{"ApplicationContext",
        dict({{"Modules",
               dict({{"b", dict({{"Services", dict({{"b2", service(LISTENER, "b2")}, {"b1", service(LISTENER, "b1")}})}})},
                     {"a", dict({{"Services", dict({{"a1", service(LISTENER, "a1")}})}})}})}})}});
  context->init(application, configuration);
  // The phases do not mix: each service has had init before the first dependenciesSolved.
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:a1", "init:b1", "init:b2", "solved:a1", "solved:b1",
                                                 "solved:b2"}));
  EXPECT_EQ(listenerNames(), (std::vector<std::string>{"a1", "b1", "b2"}));
  // Emptied between the phases so that each comparison sees only the calls of its own phase.
  journal().clear();
  application->notifyApplicationTick(SPObject());
  EXPECT_EQ(journal(), (std::vector<std::string>{"tick:a1", "tick:b1", "tick:b2"}));
  journal().clear();
  context->end();
  // Services end in the same order as they started, not in reverse. A service therefore cannot
  // count on those started before it still running when it ends.
  EXPECT_EQ(journal(), (std::vector<std::string>{"end:a1", "end:b1", "end:b2"}));
}

TEST_F(ApplicationContextTest, DependenciesAreInjectedAfterEveryServiceStarted) {
  giveApplicationADecisionMaker();
  // The consumer starts before the producer it depends on, because start order follows names and
  // not dependencies. This works since nothing is injected until all three have started.
  SPDictionary services = dict({
      {"consumer", service(RECORDING, "consumer",
                           {{"dependencies", dict({{"producer", dict({})},
                                                   {"tarvo::testing::ListenerService",
                                                    dict({{"attributeName", str("listener")}})},
                                                   {"missing", dict({})}})}})},
      {"producer", service(RECORDING, "producer")},
      {"zlistener", service(LISTENER, "zlistener")},
  });
  context->init(application, configurationWithServices(services));
  // The dependency given by class name finds the service listed as zlistener and arrives under its
  // attributeName, "listener". Its place in the order still follows the key: "missing",
  // "producer", "tarvo...".
  EXPECT_EQ(journal(), (std::vector<std::string>{
                           "init:consumer", "init:producer", "init:zlistener",
                           // keys in byte order; a missing dependency still arrives, as null
                           "set:consumer:missing=null", "set:consumer:producer=producer",
                           "set:consumer:listener=zlistener", "solved:consumer", "solved:producer",
                           "solved:zlistener"}));
}

TEST_F(ApplicationContextTest, OptionalFailuresAreSkipped) {
  giveApplicationADecisionMaker();
  // Two kinds of failure are arranged, a framework exception and a standard one; both must be
  // caught for the remaining services to start.
  testing::behaviours()["framework"].failInit = true;
  testing::behaviours()["standard"].failInitWithStandardException = true;
  // Leaving out mandatory has the same effect as setting it to false, so none of these failures
  // stops the start.
  SPDictionary services = dict({
      {"framework", service(LISTENER, "framework")},
      {"missing", dict({{"serviceClassName", str("tarvo::testing::Missing")}})},
      {"ok", service(LISTENER, "ok")},
      {"standard", service(LISTENER, "standard", {{"mandatory", Boolean::New(false)}})},
  });
  context->init(application, configurationWithServices(services));
  // The two failing services got as far as init but receive no dependenciesSolved. The one whose
  // class is missing was never created and leaves no line at all.
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:framework", "init:ok", "init:standard", "solved:ok"}));
  EXPECT_EQ(listenerNames(), (std::vector<std::string>{"ok"}));
  // A service that was skipped is unknown to the registry, and looking it up throws instead of
  // returning null.
  EXPECT_THROW(context->getServiceRegistry()->getServiceByName("framework"), IllegalArgumentException);
  EXPECT_THROW(context->getServiceRegistry()->getServiceByName("missing"), IllegalArgumentException);
}

TEST_F(ApplicationContextTest, FailedStartUpLeavesNothingHalfStarted) {
  // Each row breaks the start at another point. If it breaks during init, only the services
  // already started are ended: with a, b and c and a failing b, the journal is init:a, init:b,
  // end:a. Once all have started, a later failure ends all of them, including the one whose
  // dependenciesSolved threw.
  struct Row {
    const char* label;
    // Sets the failures for the row. It is stored as a function because it has to run after the
    // reset in the loop.
    std::function<void()> arrange;
    SPDictionary configuration;
    std::string messageStart;
    // Also tells when a setting is read: with mandatory given as an integer, init:b comes first,
    // so the flag is looked at only after the service has failed.
    std::vector<std::string> journal;
  } rows[] = {
      {"mandatory service fails", [] { testing::behaviours()["b"].failInit = true; },
       configurationWithServices(dict({{"a", service(LISTENER, "a")},
                                       {"b", service(LISTENER, "b", {{"mandatory", Boolean::New(true)}})},
                                       {"c", service(LISTENER, "c")}})),
       "IllegalStateException: Mandatory service 'b' failed during initialization. Cause:\n"
       "ServiceInitializationException: b of type tarvo::testing::ListenerService. Cause:\nIllegalStateException: "
       "init of b failed",
       {"init:a", "init:b", "end:a"}},
      {"a service whose end fails does not hide the start-up failure",
       [] {
         // Service a fails while it is being ended because of b. The message must still speak of
         // b, as the first failure is the one that explains the rest.
         testing::behaviours()["a"].failEnd = true;
         testing::behaviours()["b"].failInit = true;
       },
       configurationWithServices(dict({{"a", service(LISTENER, "a")},
                                       {"b", service(LISTENER, "b", {{"mandatory", Boolean::New(true)}})}})),
       "IllegalStateException: Mandatory service 'b' failed during initialization.", {"init:a", "init:b", "end:a"}},
      {"mandatory class missing", [] {},
       configurationWithServices(dict({{"a", service(LISTENER, "a")},
                                       {"b", dict({{"serviceClassName", str("tarvo::testing::Missing")},
                                                   {"mandatory", Boolean::New(true)}})}})),
       "IllegalStateException: The 'b' service is specified to be mandatory inside the application configuration "
       "data structure but a ClassNotFoundException has been caught during initialization of the service. "
       "CauseClassNotFoundException: 'tarvo::testing::Missing'",
       {"init:a", "end:a"}},
      {"mandatory written as an integer is refused when read", [] { testing::behaviours()["b"].failInit = true; },
       configurationWithServices(dict({{"b", service(LISTENER, "b", {{"mandatory", Int64::New(1)}})}})),
       "IllegalArgumentException: Dictionary key 'mandatory' is not of type tarvo::Object", {"init:b"}},
      {"dependenciesSolved fails", [] { testing::behaviours()["b"].failDependenciesSolved = true; },
       configurationWithServices(dict({{"a", service(LISTENER, "a")}, {"b", service(LISTENER, "b")}})),
       "IllegalStateException: solving failed", {"init:a", "init:b", "solved:a", "solved:b", "end:a", "end:b"}},
      {"class is no service", [] {},
       configurationWithServices(dict({{"a", service(LISTENER, "a")},
                                       {"b", dict({{"serviceClassName", str("tarvo::testing::NotAService")}})}})),
       "IllegalArgumentException: The given service class name 'tarvo::testing::NotAService' inside the 'main' "
       "module name or class name element represents a class that is not an instance of the Service class",
       {"init:a", "end:a"}},
      {"named decision maker that is none", [] {},
       configurationWithServices(dict({{"a", service(LISTENER, "a")}}),
                                 dict({{"applicationDecisionMakerServiceName", str("a")}})),
       "IllegalArgumentException: The given value 'a' for the 'applicationDecisionMakerServiceName' key",
       {"init:a", "solved:a", "end:a"}},
      {"two decision makers and no name", [] {},
       configurationWithServices(dict({{"d1", service(DECISION, "d1")}, {"d2", service(DECISION, "d2")}})),
       "IllegalStateException: No 'applicationDecisionMakerServiceName' key has been provided inside the "
       "application configuration data structure and there are more than one services",
       {"init:d1", "init:d2", "solved:d1", "solved:d2", "end:d1", "end:d2"}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Empties the journal and drops the failures of the row before, so it has to come ahead of
    // arrange.
    testing::resetFixtures();
    // A new application has no listeners and no decision maker, which the last three rows need in
    // order to reach the choice among services.
    application = std::make_shared<testing::TestApplication>();
    context = std::make_shared<ApplicationContext>();
    row.arrange();
    try {
      context->init(application, row.configuration);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      const std::string message = e.what();
      // Only the beginning is compared, since a message may go on with further causes or details;
      // the whole text is printed on a mismatch.
      EXPECT_EQ(message.substr(0, row.messageStart.size()), row.messageStart) << message;
    }
    // After the exception the context, the registry and the module manager must all look as if
    // nothing had been started, and the application must not hold listeners of ended services.
    EXPECT_FALSE(context->isInitialized());
    EXPECT_TRUE(application->getApplicationListeners().empty());
    EXPECT_FALSE(context->getServiceRegistry()->isInitialized());
    EXPECT_FALSE(context->getModuleManager()->isInitialized());
    EXPECT_TRUE(context->getModuleManager()->getModules().empty());
    EXPECT_EQ(journal(), row.journal);
  }
}

TEST_F(ApplicationContextTest, ConfigurationErrorsNameTheirContext) {
  giveApplicationADecisionMaker();
  // The type is the exception's name and the reason its full wording. Key lists inside a reason
  // follow the order in which the context lists its valid keys.
  struct Row {
    const char* label;
    SPDictionary configuration;
    std::string type;
    std::string reason;
  } rows[] = {
      {"second root key", dict({{"ApplicationContext", dict({})}, {"Other", dict({})}}),
       "InvalidDictionaryKeyException",
       "The 'root' dictionary has a key 'Other' that is not inside its valid keys ['ApplicationContext']"},
      {"no ApplicationContext", dict({}), "IllegalArgumentException",
       "Cannot find the 'ApplicationContext' element inside the configuration data structure."},
      {"ApplicationContext not a dictionary", dict({{"ApplicationContext", str("x")}}), "IllegalArgumentException",
       "The type of the 'ApplicationContext' element inside the application configuration data structur is not "
       "Dictionary."},
      {"unknown ApplicationContext key", dict({{"ApplicationContext", dict({{"Extra", str("x")}})}}),
       "InvalidDictionaryKeyException",
       "The 'ApplicationContext' dictionary has a key 'Extra' that is not inside its valid keys "
       "['applicationDecisionMakerServiceName', 'logMinimumLevel', 'redirectNSLogToVREKLogFile', 'data', 'Modules']"},
      {"log level as text", dict({{"ApplicationContext", dict({{"logMinimumLevel", str("1")}})}}),
       "IllegalArgumentException",
       "The type of the 'logMinimumLevel' element of the 'ApplicationContext' element inside the application "
       "configuration data structure is not Number."},
      {"log level 4", dict({{"ApplicationContext", dict({{"logMinimumLevel", Int64::New(4)}})}}),
       "IllegalArgumentException",
       "The type of the 'logMinimumLevel' element of the 'ApplicationContext' element inside the application "
       "configuration data structure is not in range [0-3]."},
      {"log level -1", dict({{"ApplicationContext", dict({{"logMinimumLevel", Int64::New(-1)}})}}),
       "IllegalArgumentException",
       "The type of the 'logMinimumLevel' element of the 'ApplicationContext' element inside the application "
       "configuration data structure is not in range [0-3]."},
      {"redirect flag as text", dict({{"ApplicationContext", dict({{"redirectNSLogToVREKLogFile", str("x")}})}}),
       "IllegalArgumentException",
       "The type of the 'redirectNSLogToVREKLogFile' element of the 'ApplicationContext' element inside the "
       "application configuration file is not Number."},
      {"Modules not a dictionary", dict({{"ApplicationContext", dict({{"Modules", str("x")}})}}),
       "IllegalArgumentException",
       "The type of the 'Modules' element inside the application configuration file is not NSDictionary."},
      {"unknown module key",
       dict({{"ApplicationContext", dict({{"Modules", dict({{"m", dict({{"Other", str("x")}})}})}})}}),
       "InvalidDictionaryKeyException",
       "The 'm' dictionary has a key 'Other' that is not inside its valid keys ['moduleClassName', 'ModuleContext', "
       "'Services']"},
      {"unknown ModuleContext key",
       dict({{"ApplicationContext",
              dict({{"Modules", dict({{"m", dict({{"ModuleContext", dict({{"x", str("x")}})}})}})}})}}),
       "InvalidDictionaryKeyException",
       "The 'ModuleContext' dictionary has a key 'x' that is not inside its valid keys ['moduleContextClassName', "
       "'data']"},
      {"unknown service key", configurationWithServices(dict({{"s", dict({{"priority", Int64::New(1)}})}})),
       "InvalidDictionaryKeyException",
       "The 's' dictionary has a key 'priority' that is not inside its valid keys ['serviceClassName', 'mandatory', "
       "'ServiceContext', 'dependencies']"},
      {"service entry not a dictionary", configurationWithServices(dict({{"s", str("x")}})),
       "IllegalArgumentException",
       "The type of the 's' service name or class name element for the 'main' module name or class name element "
       "inside the application configuration data structure is not Dictionary."},
      {"dependency not a dictionary",
       configurationWithServices(
           dict({{"s", service(RECORDING, "s", {{"dependencies", dict({{"other", str("x")}})}})}})),
       "IllegalArgumentException",
       "The type of the 'other' service from which the 's' service depends inside the application configuration "
       "data structure is not Dictionary"},
      {"unknown dependency key",
       configurationWithServices(
           dict({{"s", service(RECORDING, "s", {{"dependencies", dict({{"other", dict({{"as", str("x")}})}})}})}})),
       "InvalidDictionaryKeyException",
       "The 'other' dictionary has a key 'as' that is not inside its valid keys ['attributeName']"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row gets its own context, while the application is shared because a refused
    // configuration leaves nothing behind in it.
    context = std::make_shared<ApplicationContext>();
    try {
      context->init(application, row.configuration);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      // The exceptions are caught by their base type, so the exact type has to be checked through
      // the message.
      EXPECT_TRUE(testing::HasMessageForm(e.what(), row.type, row.reason));
    }
    EXPECT_FALSE(context->isInitialized());
  }
}

TEST_F(ApplicationContextTest, LogMinimumLevel) {
  giveApplicationADecisionMaker();
  struct Row {
    int64_t configured;
    int expected;
  } rows[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.configured);
    context = std::make_shared<ApplicationContext>();
    // The redirect flag is given as 7 to show that a number other than 0 or 1 is accepted. There
    // are no modules, so only the settings are applied.
    context->init(application, dict({{"ApplicationContext", dict({{"logMinimumLevel", Int64::New(row.configured)},
                                                                  {"redirectNSLogToVREKLogFile", Int64::New(7)}})}}));
    EXPECT_EQ(Log::getMinimumLevel(), row.expected);
    // Ends this context before the next row replaces it, because TearDown only takes care of the
    // last one.
    context->end();
  }
}

TEST_F(ApplicationContextTest, WithoutModulesAContextStartsAndEndsEmpty) {
  giveApplicationADecisionMaker();
  SPDictionary data = dict({{"k", str("v")}});
  context->init(application, dict({{"ApplicationContext", dict({{"data", data}})}}));
  // Compares pointers, so the context has to return the very dictionary it was given and not an
  // equal copy.
  EXPECT_EQ(context->getData(), data);
  // Finding no service of the wanted class is an error here, not an empty list.
  EXPECT_THROW(context->getServicesThatAreInstanceOf("tarvo::framework::Service"), IllegalArgumentException);
  EXPECT_NO_THROW(context->end());
  // Ending is allowed once per start; the second call finds the context no longer running.
  EXPECT_THROW(context->end(), IllegalStateException);
}

TEST_F(ApplicationContextTest, WithoutAnyDecisionMakerStartUpFails) {
  try {
    // The application is given no decision maker, and the only service is of a class that cannot
    // act as one.
    context->init(application, configurationWithServices(dict({{"a", service(RECORDING, "a")}})));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("no service that is an instance of the ApplicationDecisionMaker class"),
              std::string::npos)
        << e.what();
  }
  // The choice is made after dependenciesSolved, so the service has gone through its whole start
  // by then and must be ended again.
  EXPECT_EQ(journal(), (std::vector<std::string>{"init:a", "solved:a", "end:a"}));
}

TEST_F(ApplicationContextTest, ChoosesTheDecisionMaker) {
  SPDictionary services = dict({{"d1", service(DECISION, "d1")}, {"d2", service(DECISION, "d2")}});
  // The name picks d2 although d1 comes first in order, so taking the first match would fail the
  // test.
  context->init(application,
                configurationWithServices(services, dict({{"applicationDecisionMakerServiceName", str("d2")}})));
  // The decision maker is cast across to Service so that both sides are pointers of the same type
  // and can be compared for identity.
  EXPECT_EQ(std::dynamic_pointer_cast<Service>(application->getApplicationDecisionMaker()),
            context->getServiceRegistry()->getServiceByName("d2"));
  // The first context is ended by hand because it is about to be replaced, and TearDown sees only
  // the second.
  context->end();

  application = std::make_shared<testing::TestApplication>();
  context = std::make_shared<ApplicationContext>();
  // A single service able to decide is chosen without being named; the name is needed only when
  // there are several.
  context->init(application, configurationWithServices(dict({{"only", service(DECISION, "only")}})));
  EXPECT_EQ(std::dynamic_pointer_cast<Service>(application->getApplicationDecisionMaker()),
            context->getServiceRegistry()->getServiceByName("only"));
}

TEST_F(ApplicationContextTest, InitTwiceAndNullArguments) {
  giveApplicationADecisionMaker();
  // Both null arguments are refused before the context changes, which is why the same object can
  // still be started two lines below.
  EXPECT_THROW(context->init(SPApplication(), dict({})), NullPointerException);
  EXPECT_THROW(context->init(application, SPDictionary()), NullPointerException);
  context->init(application, dict({{"ApplicationContext", dict({})}}));
  // Even an acceptable configuration is refused while the context is running, so a restart needs
  // end first.
  EXPECT_THROW(context->init(application, dict({{"ApplicationContext", dict({})}})), IllegalStateException);
}

}  // namespace
}  // namespace framework
}  // namespace tarvo

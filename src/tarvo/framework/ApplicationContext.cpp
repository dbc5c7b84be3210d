/*
 * Starts and ends the services named by the framework configuration. The start has the
 * configuration checked by FrameworkConfiguration, brings up the registry and then the modules,
 * and settles which service answers the application's decisions; only after that does the context
 * count as initialized. A failure on the way ends the modules and the registry again and reaches
 * the caller as an exception. Lookups are passed on to the registry, so they need one that init
 * has made and end has not yet let go. A context has to be ended explicitly before it is
 * destroyed.
 */
#include "tarvo/framework/ApplicationContext.h"

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/FrameworkConfiguration.h"

namespace tarvo {
namespace framework {

namespace {
const std::string& DECISION_MAKER_KEY = FrameworkConfiguration::APPLICATION_DECISION_MAKER_SERVICE_NAME_KEY;
}  // namespace

// Only reports the forgotten end and does not make up for it, so the owner has to call end before
// it lets go of the last reference.
ApplicationContext::~ApplicationContext() {
  if (initialized) VREK_LOG_ERROR("An application context is destroyed while it is still initialized.");
}

void ApplicationContext::init(const SPApplication& owner, const SPDictionary& configuration) {
  if (!owner) VREK_THROW(NullPointerException, "The given application cannot be null.");
  if (!configuration) {
    VREK_THROW(NullPointerException, "The given application configuration information dictionary cannot be null.");
  }
  if (initialized) {
    VREK_THROW(IllegalStateException, "Trying to initialize an already initialized ApplicationContext instance.");
  }
  // Set before any service starts, because chooseDecisionMaker works on it. The manager and
  // registry are made anew on each init, so a context that was ended can be initialized again.
  application = owner;
  moduleManager = std::make_shared<ModuleManager>();
  serviceRegistry = std::make_shared<ServiceRegistry>();

  // Both checks run before any service has started, so what they throw needs no clean-up and they
  // can stay outside the try below.
  const FrameworkConfiguration::ApplicationContextSettings settings =
      FrameworkConfiguration::checkApplicationContext(FrameworkConfiguration::checkRoot(configuration));
  // A configured 0 becomes 1, while 1 to 3 pass unchanged. Without the key the log keeps the level
  // it had.
  if (settings.hasLogMinimumLevel) {
    // Debug messages reach only the log listeners once the application runs.
    Log::setMinimumLevel(settings.logMinimumLevel == 0 ? 1 : settings.logMinimumLevel);
  }
  data = settings.data;

  // The registry is initialised even without modules, so that an empty
  // context answers lookups and ends like any other.
  const SPApplicationContext self = getSPThis<ApplicationContext>();
  serviceRegistry->init(self);
  try {
    // The modules come first because the decision maker is picked from the services they have
    // started.
    moduleManager->init(self, settings.modules);
    chooseDecisionMaker(settings.applicationDecisionMakerServiceName);
  } catch (const std::exception& e) {
    endAfterFailure();
    // A standard exception leaves as a plain Exception with the original text, so callers cannot
    // tell failures apart by type. Anything else is passed on as it was thrown.
    throw Exception(e.what());
  } catch (...) {
    endAfterFailure();
    throw;
  }
  // Set last, so isInitialized stays false while the services start, and after a failed init end
  // refuses to run and the destructor logs nothing.
  initialized = true;
}

void ApplicationContext::endAfterFailure() {
  moduleManager->end();
  // The failure being reported stays the one that stopped start-up; the
  // registry has logged what its services' end threw.
  try {
    serviceRegistry->end();
  } catch (const std::exception&) {
  } catch (...) {
  }
}

// Settles the main decision maker in three steps: a configured name wins, then one the application
// already has, then the only decision maker among the services. With no name and no earlier
// choice, one candidate is taken, two throw IllegalStateException, and none makes the registry's
// lookup throw.
void ApplicationContext::chooseDecisionMaker(const std::string& decisionMakerName) {
  SPService chosen;
  if (!decisionMakerName.empty()) {
    try {
      chosen = serviceRegistry->getServiceByName(decisionMakerName);
    } catch (const IllegalArgumentException& e) {
      VREK_THROW(IllegalArgumentException, "The given value '" + decisionMakerName + "' for the '" +
                                               DECISION_MAKER_KEY +
                                               "' key at the application configuration data structure does not "
                                               "correspond to any of the loaded services. Cause: " +
                                               e.what());
    }
    // ApplicationDecisionMaker is not derived from Service, so only a run-time cast shows whether
    // the named service is one. Without this test the last line would hand the application a null
    // decision maker.
    if (!std::dynamic_pointer_cast<ApplicationDecisionMaker>(chosen)) {
      VREK_THROW(IllegalArgumentException, "The given value '" + decisionMakerName + "' for the '" +
                                               DECISION_MAKER_KEY +
                                               "' key at the application configuration data structure corresponds "
                                               "to a service that is not an instance of the "
                                               "tarvo::framework::ApplicationDecisionMaker class.");
    }
  } else if (application->getApplicationDecisionMaker()) {
    // The application keeps the decision maker it was given earlier, and the services are not
    // searched.
    return;
  } else {
    std::vector<SPService> makers;
    try {
      makers = serviceRegistry->getServicesThatAreInstanceOf(ApplicationDecisionMaker::classObject->getName());
    } catch (const IllegalArgumentException& e) {
      VREK_THROW(IllegalArgumentException,
                 "No '" + DECISION_MAKER_KEY +
                     "' key has been provided inside the application configuration data structure and there is no "
                     "service that is an instance of the ApplicationDecisionMaker class. Please, add a service that "
                     "is an ApplicationDecisionMaker and, if desired, specify its name in the '" +
                     DECISION_MAKER_KEY + "' key. Cause: " + e.what());
    }
    if (makers.size() > 1) {
      VREK_THROW(IllegalStateException,
                 "No '" + DECISION_MAKER_KEY +
                     "' key has been provided inside the application configuration data structure and there are more "
                     "than one services that are an instance of the ApplicationDecisionMaker class. Please, select "
                     "the service that will perform as the main ApplicationDecisionMaker and specify its name in the '" +
                     DECISION_MAKER_KEY + "' key.");
    }
    // Relies on the lookup throwing when it finds nothing, since front needs at least one element.
    chosen = makers.front();
  }
  application->setApplicationDecisionMaker(std::dynamic_pointer_cast<ApplicationDecisionMaker>(chosen));
}

// Each member is cleared before the object it held is ended, and the local copy keeps that object
// alive meanwhile. While the modules end, the registry can still be reached; while the registry
// ends its services, the context already counts as ended and a lookup through it throws
// IllegalStateException. An exception from the registry's end therefore still leaves an ended
// context.
void ApplicationContext::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to finalize a non initialized ApplicationContext instance.");
  application.reset();
  SPModuleManager manager = moduleManager;
  moduleManager.reset();
  manager->end();
  SPServiceRegistry registry = serviceRegistry;
  serviceRegistry.reset();
  initialized = false;
  registry->end();
}

std::vector<SPService> ApplicationContext::getServicesThatAreInstanceOf(const std::string& className) const {
  // The registry is missing before the first init and again from the moment end lets it go.
  if (!serviceRegistry) VREK_THROW(IllegalStateException, "The ApplicationContext has no service registry.");
  return serviceRegistry->getServicesThatAreInstanceOf(className);
}

SPService ApplicationContext::getServiceThatIsInstanceOf(const std::string& className) const {
  if (!serviceRegistry) VREK_THROW(IllegalStateException, "The ApplicationContext has no service registry.");
  return serviceRegistry->getServiceThatIsInstanceOf(className);
}

}  // namespace framework
}  // namespace tarvo

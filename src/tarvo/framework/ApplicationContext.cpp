#include "tarvo/framework/ApplicationContext.h"

#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"

namespace tarvo {
namespace framework {

namespace {
const std::string ROOT_KEYS[] = {"ApplicationContext"};
const std::string APPLICATION_CONTEXT_KEYS[] = {"applicationDecisionMakerServiceName", "logMinimumLevel",
                                                "redirectNSLogToVREKLogFile", "data", "Modules"};
const std::string DECISION_MAKER_KEY = "applicationDecisionMakerServiceName";
}  // namespace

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
  application = owner;
  moduleManager = std::make_shared<ModuleManager>();
  serviceRegistry = std::make_shared<ServiceRegistry>();

  configuration->checkValidKeys(ROOT_KEYS, 1, "root");
  const SPObject element = configuration->get("ApplicationContext");
  if (!element) {
    VREK_THROW(IllegalArgumentException,
               "Cannot find the 'ApplicationContext' element inside the configuration data structure.");
  }
  const SPDictionary context = std::dynamic_pointer_cast<Dictionary>(element);
  if (!context) {
    VREK_THROW(IllegalArgumentException,
               "The type of the 'ApplicationContext' element inside the application configuration data structur is "
               "not Dictionary.");
  }
  context->checkValidKeys(APPLICATION_CONTEXT_KEYS, 5, "ApplicationContext");

  if (const SPObject value = context->get("logMinimumLevel")) {
    const SPNumber level = std::dynamic_pointer_cast<Number>(value);
    if (!level) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'logMinimumLevel' element of the 'ApplicationContext' element inside the "
                 "application configuration data structure is not Number.");
    }
    const int32_t minimum = level->int32Value();
    VREK_LOG_DEBUG("Log level: %d", minimum);
    if (minimum < 0 || minimum > 3) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'logMinimumLevel' element of the 'ApplicationContext' element inside the "
                 "application configuration data structure is not in range [0-3].");
    }
    // Debug messages reach only the log listeners once the application runs.
    Log::setMinimumLevel(minimum == 0 ? 1 : minimum);
  }

  if (const SPObject value = context->get("redirectNSLogToVREKLogFile")) {
    if (!std::dynamic_pointer_cast<Number>(value)) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'redirectNSLogToVREKLogFile' element of the 'ApplicationContext' element inside the "
                 "application configuration file is not Number.");
    }
  }

  if (const SPObject value = context->get("data")) {
    data = std::dynamic_pointer_cast<Dictionary>(value);
    if (!data) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'data' element of the 'ApplicationContext' element inside the application "
                 "configuration file is not Dictionary.");
    }
  }

  std::string decisionMakerName;
  if (const SPObject value = context->get(DECISION_MAKER_KEY)) {
    const SPString name = std::dynamic_pointer_cast<String>(value);
    if (!name) {
      VREK_THROW(IllegalArgumentException, "The type of the '" + DECISION_MAKER_KEY +
                                               "' element of the 'ApplicationContext' element inside the application "
                                               "configuration data structure is not String.");
    }
    decisionMakerName = name->toString();
  }

  SPDictionary modules;
  if (const SPObject value = context->get("Modules")) {
    modules = std::dynamic_pointer_cast<Dictionary>(value);
    if (!modules) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'Modules' element inside the application configuration file is not NSDictionary.");
    }
  }

  // The registry is initialised even without modules, so that an empty
  // context answers lookups and ends like any other.
  const SPApplicationContext self = getSPThis<ApplicationContext>();
  serviceRegistry->init(self);
  try {
    moduleManager->init(self, modules);
  } catch (const std::exception& e) {
    serviceRegistry->end();
    throw Exception(e.what());
  } catch (...) {
    serviceRegistry->end();
    throw;
  }

  try {
    chooseDecisionMaker(decisionMakerName);
  } catch (const std::exception& e) {
    moduleManager->end();
    serviceRegistry->end();
    throw Exception(e.what());
  } catch (...) {
    moduleManager->end();
    serviceRegistry->end();
    throw;
  }
  initialized = true;
}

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
    if (!std::dynamic_pointer_cast<ApplicationDecisionMaker>(chosen)) {
      VREK_THROW(IllegalArgumentException, "The given value '" + decisionMakerName + "' for the '" +
                                               DECISION_MAKER_KEY +
                                               "' key at the application configuration data structure corresponds "
                                               "to a service that is not an instance of the "
                                               "tarvo::framework::ApplicationDecisionMaker class.");
    }
  } else if (application->getApplicationDecisionMaker()) {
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
    chosen = makers.front();
  }
  application->setApplicationDecisionMaker(std::dynamic_pointer_cast<ApplicationDecisionMaker>(chosen));
}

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
  if (!serviceRegistry) VREK_THROW(IllegalStateException, "The ApplicationContext has no service registry.");
  return serviceRegistry->getServicesThatAreInstanceOf(className);
}

SPService ApplicationContext::getServiceThatIsInstanceOf(const std::string& className) const {
  if (!serviceRegistry) VREK_THROW(IllegalStateException, "The ApplicationContext has no service registry.");
  return serviceRegistry->getServiceThatIsInstanceOf(className);
}

}  // namespace framework
}  // namespace tarvo

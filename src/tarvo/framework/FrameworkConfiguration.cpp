/*
 * Turns the ciphered configuration into a dictionary and checks it level by level: root,
 * ApplicationContext, module, service and dependency. The caller walks down by passing each
 * function the dictionary obtained from the level above, so a mistake in a module or service shows
 * up only when that element is reached. The check functions compare an element's keys with the
 * list for its level before they read its values, and throw an exception on a value of the wrong
 * type. Absent optional elements come back as null, a default or a fallback name. Nothing is kept
 * between calls but the constant names.
 */
#include "tarvo/framework/FrameworkConfiguration.h"

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/PListUtils.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace framework {

// The lookups use these constants, while the valid-key lists below repeat the same spellings as
// literals. A key that is added or renamed has to be changed in both places, or the key check and
// the lookup disagree.
const std::string FrameworkConfiguration::APPLICATION_CONTEXT_KEY = "ApplicationContext";
const std::string FrameworkConfiguration::APPLICATION_DECISION_MAKER_SERVICE_NAME_KEY =
    "applicationDecisionMakerServiceName";
const std::string FrameworkConfiguration::LOG_MINIMUM_LEVEL_KEY = "logMinimumLevel";
const std::string FrameworkConfiguration::REDIRECT_NSLOG_TO_VREK_LOG_FILE_KEY = "redirectNSLogToVREKLogFile";
const std::string FrameworkConfiguration::DATA_KEY = "data";
const std::string FrameworkConfiguration::MODULES_KEY = "Modules";
const std::string FrameworkConfiguration::MODULE_CLASS_NAME_KEY = "moduleClassName";
const std::string FrameworkConfiguration::MODULE_CONTEXT_KEY = "ModuleContext";
const std::string FrameworkConfiguration::MODULE_CONTEXT_CLASS_NAME_KEY = "moduleContextClassName";
const std::string FrameworkConfiguration::SERVICES_KEY = "Services";
const std::string FrameworkConfiguration::SERVICE_CLASS_NAME_KEY = "serviceClassName";
const std::string FrameworkConfiguration::MANDATORY_KEY = "mandatory";
const std::string FrameworkConfiguration::SERVICE_CONTEXT_KEY = "ServiceContext";
const std::string FrameworkConfiguration::SERVICE_CONTEXT_CLASS_NAME_KEY = "serviceContextClassName";
const std::string FrameworkConfiguration::APP_INIT_KEY = "appInit";
const std::string FrameworkConfiguration::DEPENDENCIES_KEY = "dependencies";
const std::string FrameworkConfiguration::ATTRIBUTE_NAME_KEY = "attributeName";

// Names of the fixed levels, handed to checkValidKeys along with the keys. Modules, services and
// dependencies have no fixed name there and pass their own.
const std::string FrameworkConfiguration::ROOT_CONTEXT_NAME = "root";
const std::string FrameworkConfiguration::APPLICATION_CONTEXT_CONTEXT_NAME = "ApplicationContext";
const std::string FrameworkConfiguration::MODULE_CONTEXT_CONTEXT_NAME = "ModuleContext";
const std::string FrameworkConfiguration::SERVICE_CONTEXT_CONTEXT_NAME = "ServiceContext";

// Each list must have exactly as many entries as its count. One entry too many does not compile,
// but one too few does: the array is then filled up with empty strings, which are handed to
// checkValidKeys like real keys.
const std::string FrameworkConfiguration::ROOT_VALID_KEYS[ROOT_VALID_KEY_COUNT] = {"ApplicationContext"};
const std::string FrameworkConfiguration::APPLICATION_CONTEXT_VALID_KEYS[APPLICATION_CONTEXT_VALID_KEY_COUNT] = {
    "applicationDecisionMakerServiceName", "logMinimumLevel", "redirectNSLogToVREKLogFile", "data", "Modules"};
const std::string FrameworkConfiguration::MODULE_VALID_KEYS[MODULE_VALID_KEY_COUNT] = {
    "moduleClassName", "ModuleContext", "Services"};
const std::string FrameworkConfiguration::MODULE_CONTEXT_VALID_KEYS[MODULE_CONTEXT_VALID_KEY_COUNT] = {
    "moduleContextClassName", "data"};
const std::string FrameworkConfiguration::SERVICE_VALID_KEYS[SERVICE_VALID_KEY_COUNT] = {
    "serviceClassName", "mandatory", "ServiceContext", "dependencies"};
const std::string FrameworkConfiguration::SERVICE_CONTEXT_VALID_KEYS[SERVICE_CONTEXT_VALID_KEY_COUNT] = {
    "serviceContextClassName", "data", "appInit"};
const std::string FrameworkConfiguration::DEPENDENCY_VALID_KEYS[DEPENDENCY_VALID_KEY_COUNT] = {"attributeName"};

namespace {

// The message of a wrong type in the ApplicationContext level.
std::string applicationContextTypeMessage(const std::string& key, const char* where, const char* typeName) {
  // The last two arguments complete the sentence. For the key data, "configuration file" and
  // "Dictionary" it ends in "inside the application configuration file is not Dictionary."
  return "The type of the '" + key + "' element of the 'ApplicationContext' element inside the application " +
         where + " is not " + typeName + ".";
}

}  // namespace

// Deciphers the bytes and parses the resulting text as a property list. The structure is not
// looked at here: the result still has to go through checkRoot, which also stops a null
// dictionary.
SPDictionary FrameworkConfiguration::parse(const SPData& ciphered) {
  if (!ciphered) VREK_THROW(NullPointerException, "The given ciphered configuration cannot be null.");
  const SPData plain = util::Cipher::decipher(ciphered, "");
  return PListUtils::parsePList(plain->toString());
}

SPDictionary FrameworkConfiguration::checkRoot(const SPDictionary& root) {
  if (!root) VREK_THROW(NullPointerException, "The given application configuration information dictionary cannot be null.");
  // The key check comes before the lookup, so a misspelled element name meets it first instead of
  // merely showing up as a missing ApplicationContext.
  root->checkValidKeys(ROOT_VALID_KEYS, ROOT_VALID_KEY_COUNT, ROOT_CONTEXT_NAME);
  const SPObject element = root->get(APPLICATION_CONTEXT_KEY);
  if (!element) {
    VREK_THROW(IllegalArgumentException,
               "Cannot find the 'ApplicationContext' element inside the configuration data structure.");
  }
  SPDictionary applicationContext = std::dynamic_pointer_cast<Dictionary>(element);
  if (!applicationContext) {
    VREK_THROW(IllegalArgumentException,
               "The type of the 'ApplicationContext' element inside the application configuration data structur is "
               "not Dictionary.");
  }
  return applicationContext;
}

FrameworkConfiguration::ApplicationContextSettings FrameworkConfiguration::checkApplicationContext(
    const SPDictionary& applicationContext) {
  if (!applicationContext) VREK_THROW(NullPointerException, "The given ApplicationContext element cannot be null.");
  applicationContext->checkValidKeys(APPLICATION_CONTEXT_VALID_KEYS, APPLICATION_CONTEXT_VALID_KEY_COUNT,
                                     APPLICATION_CONTEXT_CONTEXT_NAME);
  // Every key of this level is optional. An absent one leaves its field as constructed; a present
  // one of the wrong type throws, and the half-filled settings are dropped.
  ApplicationContextSettings settings;

  if (const SPObject value = applicationContext->get(LOG_MINIMUM_LEVEL_KEY)) {
    const SPNumber level = std::dynamic_pointer_cast<Number>(value);
    if (!level) {
      VREK_THROW(IllegalArgumentException,
                 applicationContextTypeMessage(LOG_MINIMUM_LEVEL_KEY, "configuration data structure", "Number"));
    }
    const int32_t levelValue = level->int32Value();
    VREK_LOG_DEBUG("Log level: %d", levelValue);
    // 0 and 3 are the outermost values accepted; -1 and 4 throw. The type message is reused for
    // this, with the range in place of a type name, so it ends in "is not in range [0-3]."
    if (levelValue < 0 || levelValue > 3) {
      VREK_THROW(IllegalArgumentException,
                 applicationContextTypeMessage(LOG_MINIMUM_LEVEL_KEY, "configuration data structure",
                                               "in range [0-3]"));
    }
    // The flag tells a configured 0 from an absent key, so that ApplicationContext::init changes
    // the log level only when one was given.
    settings.hasLogMinimumLevel = true;
    settings.logMinimumLevel = levelValue;
  }

  if (const SPObject value = applicationContext->get(REDIRECT_NSLOG_TO_VREK_LOG_FILE_KEY)) {
    // Only the type is checked; the value is not carried into the settings.
    if (!std::dynamic_pointer_cast<Number>(value)) {
      VREK_THROW(IllegalArgumentException,
                 applicationContextTypeMessage(REDIRECT_NSLOG_TO_VREK_LOG_FILE_KEY, "configuration file", "Number"));
    }
  }

  if (const SPObject value = applicationContext->get(DATA_KEY)) {
    // Since a wrong type throws, a null data dictionary in the returned settings means that the
    // configuration has none.
    settings.data = std::dynamic_pointer_cast<Dictionary>(value);
    if (!settings.data) {
      VREK_THROW(IllegalArgumentException,
                 applicationContextTypeMessage(DATA_KEY, "configuration file", "Dictionary"));
    }
  }

  if (const SPObject value = applicationContext->get(APPLICATION_DECISION_MAKER_SERVICE_NAME_KEY)) {
    if (!std::dynamic_pointer_cast<String>(value)) {
      VREK_THROW(IllegalArgumentException,
                 applicationContextTypeMessage(APPLICATION_DECISION_MAKER_SERVICE_NAME_KEY,
                                               "configuration data structure", "String"));
    }
    // Whether a service of this name exists cannot be known before the modules have started, so
    // ApplicationContext::chooseDecisionMaker checks that later. It treats an empty string like an
    // absent key.
    settings.applicationDecisionMakerServiceName = value->toString();
  }

  if (const SPObject value = applicationContext->get(MODULES_KEY)) {
    // Only the container is checked here. The single modules are left to checkModule, which takes
    // this dictionary and one module name at a time.
    settings.modules = std::dynamic_pointer_cast<Dictionary>(value);
    if (!settings.modules) {
      VREK_THROW(IllegalArgumentException,
                 "The type of the 'Modules' element inside the application configuration file is not NSDictionary.");
    }
  }
  return settings;
}

FrameworkConfiguration::ModuleSettings FrameworkConfiguration::checkModule(const SPDictionary& modules,
                                                                           const std::string& moduleName) {
  if (!modules) VREK_THROW(NullPointerException, "The given modules dictionary cannot be null.");
  ModuleSettings settings;
  // The true asks for a value that must be there: the next line uses the result without a null
  // test. The calls that pass false allow for a null result.
  settings.module = modules->getCheckedValue<Dictionary>(moduleName, true);
  settings.module->checkValidKeys(MODULE_VALID_KEYS, MODULE_VALID_KEY_COUNT, moduleName);
  // A module without a ModuleContext and one whose ModuleContext has no data both end up with null
  // moduleContextData, so the caller cannot tell them apart.
  if (const SPDictionary moduleContext = settings.module->getCheckedValue<Dictionary>(MODULE_CONTEXT_KEY, false)) {
    settings.moduleContextData = checkModuleContext(moduleContext);
  }
  // Null when the module has no Services element. Callers have to test for that before they go
  // through the services, because checkService refuses a null dictionary.
  settings.services = settings.module->getCheckedValue<Dictionary>(SERVICES_KEY, false);
  return settings;
}

SPDictionary FrameworkConfiguration::checkModuleContext(const SPDictionary& moduleContext) {
  if (!moduleContext) VREK_THROW(NullPointerException, "The given ModuleContext element cannot be null.");
  moduleContext->checkValidKeys(MODULE_CONTEXT_VALID_KEYS, MODULE_CONTEXT_VALID_KEY_COUNT,
                                MODULE_CONTEXT_CONTEXT_NAME);
  // Null when the context carries no data, which is not an error.
  return moduleContext->getCheckedValue<Dictionary>(DATA_KEY, false);
}

FrameworkConfiguration::ServiceSettings FrameworkConfiguration::checkService(const SPDictionary& services,
                                                                             const std::string& moduleName,
                                                                             const std::string& serviceName) {
  if (!services) VREK_THROW(NullPointerException, "The given services dictionary cannot be null.");
  ServiceSettings settings;
  // The cast turns both a missing entry and one of another type into null, so the two share the
  // exception below. The module name is needed only for its text.
  settings.service = std::dynamic_pointer_cast<Dictionary>(services->get(serviceName));
  if (!settings.service) {
    VREK_THROW(IllegalArgumentException, "The type of the '" + serviceName +
                                             "' service name or class name element for the '" + moduleName +
                                             "' module name or class name element inside the application "
                                             "configuration data structure is not Dictionary.");
  }
  settings.service->checkValidKeys(SERVICE_VALID_KEYS, SERVICE_VALID_KEY_COUNT, serviceName);
  const SPString className = settings.service->getCheckedValue<String>(SERVICE_CLASS_NAME_KEY, false);
  // The key of the entry doubles as the class name when serviceClassName is absent. An entry
  // "a::Clock" without it gives the class a::Clock, and so does an entry "clock" whose
  // serviceClassName is "a::Clock". A second service of the same class thus needs its own key and
  // an explicit class name.
  settings.className = className ? className->toString() : serviceName;
  if (const SPDictionary serviceContext = settings.service->getCheckedValue<Dictionary>(SERVICE_CONTEXT_KEY, false)) {
    settings.serviceContextData = checkServiceContext(serviceContext);
  }
  return settings;
}

SPDictionary FrameworkConfiguration::checkServiceContext(const SPDictionary& serviceContext) {
  if (!serviceContext) VREK_THROW(NullPointerException, "The given ServiceContext element cannot be null.");
  serviceContext->checkValidKeys(SERVICE_CONTEXT_VALID_KEYS, SERVICE_CONTEXT_VALID_KEY_COUNT,
                                 SERVICE_CONTEXT_CONTEXT_NAME);
  return serviceContext->getCheckedValue<Dictionary>(DATA_KEY, false);
}

// Takes the service element itself, as checkService returns it in its settings, and does not check
// its keys again. A service is mandatory only when the key is present and true; without the key it
// is optional.
bool FrameworkConfiguration::isMandatory(const SPDictionary& service) {
  if (!service) VREK_THROW(NullPointerException, "The given service element cannot be null.");
  const SPBoolean mandatory = service->getCheckedValue<Boolean>(MANDATORY_KEY, false);
  return mandatory && mandatory->getValue();
}

// Null when the service declares no dependencies. Callers have to test for that before calling
// checkDependency, which throws on a null dictionary.
SPDictionary FrameworkConfiguration::getDependencies(const SPDictionary& service) {
  if (!service) VREK_THROW(NullPointerException, "The given service element cannot be null.");
  return service->getCheckedValue<Dictionary>(DEPENDENCIES_KEY, false);
}

// Checks one dependency and returns the attribute name that goes with it. The key names the
// service depended on, while serviceName is the dependent one and serves only the error text.
std::string FrameworkConfiguration::checkDependency(const SPDictionary& dependencies, const std::string& serviceName,
                                                    const std::string& dependencyKey) {
  if (!dependencies) VREK_THROW(NullPointerException, "The given dependencies dictionary cannot be null.");
  const SPDictionary dependency = std::dynamic_pointer_cast<Dictionary>(dependencies->get(dependencyKey));
  if (!dependency) {
    VREK_THROW(IllegalArgumentException, "The type of the '" + dependencyKey + "' service from which the '" +
                                             serviceName +
                                             "' service depends inside the application configuration data structure "
                                             "is not Dictionary");
  }
  dependency->checkValidKeys(DEPENDENCY_VALID_KEYS, DEPENDENCY_VALID_KEY_COUNT, dependencyKey);
  const SPString attributeName = dependency->getCheckedValue<String>(ATTRIBUTE_NAME_KEY, false);
  // The dependency's key stands in for a missing attributeName, so an empty dictionary is a
  // complete entry. Under the key "audio", an empty dictionary gives "audio", and one with
  // attributeName "player" gives "player".
  return attributeName ? attributeName->toString() : dependencyKey;
}

}  // namespace framework
}  // namespace tarvo

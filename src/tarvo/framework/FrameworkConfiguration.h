// The framework configuration: its key names, the valid keys of each level
// and the checks that the application context and the module manager run
// while they read it.
//
// The configuration is a property list ciphered with the default password.
// Its tree, each dictionary with a fixed list of valid keys:
//   root: ApplicationContext
//   ApplicationContext: applicationDecisionMakerServiceName (string),
//     logMinimumLevel (number 0-3), redirectNSLogToVREKLogFile (number),
//     data (dictionary), Modules (dictionary: module name to module)
//   module: moduleClassName (any), ModuleContext (dictionary),
//     Services (dictionary: service name to service)
//   ModuleContext: moduleContextClassName (any), data (dictionary)
//   service: serviceClassName (string), mandatory (boolean),
//     ServiceContext (dictionary), dependencies (dictionary: dependency key
//     to dependency)
//   ServiceContext: serviceContextClassName (any), data (dictionary),
//     appInit (any)
//   dependency: attributeName (string)
// A number accepts any Number, Boolean included; a boolean only a Boolean;
// keys of type any are accepted and never read.
//
// Each check function covers one level: InvalidDictionaryKeyException from
// Dictionary::checkValidKeys for a key outside the level's table (the
// dictionary named by the level's context name: "root",
// "ApplicationContext", the module name, "ModuleContext", the service name,
// "ServiceContext" or the dependency key), then the type tests of its keys
// in reading order, so that a faulty file reports the error the reader meets
// first. A level's own type is tested by its parent's check. Checks create
// nothing. Main thread, like the readers that call them.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"

namespace tarvo {
namespace framework {

class FrameworkConfiguration {
 public:
  static const std::string APPLICATION_CONTEXT_KEY;
  static const std::string APPLICATION_DECISION_MAKER_SERVICE_NAME_KEY;
  static const std::string LOG_MINIMUM_LEVEL_KEY;
  static const std::string REDIRECT_NSLOG_TO_VREK_LOG_FILE_KEY;
  static const std::string DATA_KEY;
  static const std::string MODULES_KEY;
  static const std::string MODULE_CLASS_NAME_KEY;
  static const std::string MODULE_CONTEXT_KEY;
  static const std::string MODULE_CONTEXT_CLASS_NAME_KEY;
  static const std::string SERVICES_KEY;
  static const std::string SERVICE_CLASS_NAME_KEY;
  static const std::string MANDATORY_KEY;
  static const std::string SERVICE_CONTEXT_KEY;
  static const std::string SERVICE_CONTEXT_CLASS_NAME_KEY;
  static const std::string APP_INIT_KEY;
  static const std::string DEPENDENCIES_KEY;
  static const std::string ATTRIBUTE_NAME_KEY;

  // The context names of the levels with a fixed name.
  static const std::string ROOT_CONTEXT_NAME;
  static const std::string APPLICATION_CONTEXT_CONTEXT_NAME;
  static const std::string MODULE_CONTEXT_CONTEXT_NAME;
  static const std::string SERVICE_CONTEXT_CONTEXT_NAME;

  // The valid keys of each level, in this order.
  static constexpr uint32_t ROOT_VALID_KEY_COUNT = 1;
  static const std::string ROOT_VALID_KEYS[ROOT_VALID_KEY_COUNT];
  static constexpr uint32_t APPLICATION_CONTEXT_VALID_KEY_COUNT = 5;
  static const std::string APPLICATION_CONTEXT_VALID_KEYS[APPLICATION_CONTEXT_VALID_KEY_COUNT];
  static constexpr uint32_t MODULE_VALID_KEY_COUNT = 3;
  static const std::string MODULE_VALID_KEYS[MODULE_VALID_KEY_COUNT];
  static constexpr uint32_t MODULE_CONTEXT_VALID_KEY_COUNT = 2;
  static const std::string MODULE_CONTEXT_VALID_KEYS[MODULE_CONTEXT_VALID_KEY_COUNT];
  static constexpr uint32_t SERVICE_VALID_KEY_COUNT = 4;
  static const std::string SERVICE_VALID_KEYS[SERVICE_VALID_KEY_COUNT];
  static constexpr uint32_t SERVICE_CONTEXT_VALID_KEY_COUNT = 3;
  static const std::string SERVICE_CONTEXT_VALID_KEYS[SERVICE_CONTEXT_VALID_KEY_COUNT];
  static constexpr uint32_t DEPENDENCY_VALID_KEY_COUNT = 1;
  static const std::string DEPENDENCY_VALID_KEYS[DEPENDENCY_VALID_KEY_COUNT];

  // What the ApplicationContext level holds.
  struct ApplicationContextSettings {
    bool hasLogMinimumLevel = false;
    int32_t logMinimumLevel = 0;  // 0 to 3 when present
    SPDictionary data;            // null when absent
    std::string applicationDecisionMakerServiceName;  // empty when absent
    SPDictionary modules;         // null when absent
  };

  // What a module level holds.
  struct ModuleSettings {
    SPDictionary module;
    SPDictionary moduleContextData;  // null without ModuleContext or its data
    SPDictionary services;           // null when absent
  };

  // What a service level holds, as far as it is read before the service is
  // created; mandatory and dependencies are read later, when needed.
  struct ServiceSettings {
    SPDictionary service;
    std::string className;            // serviceClassName, else the service name
    SPDictionary serviceContextData;  // null without ServiceContext or its data
  };

  // The root dictionary of a ciphered configuration, deciphered with the
  // default password. NullPointerException for null data; the cipher's
  // IllegalArgumentException for data that does not decipher; the
  // property-list reader's exceptions for text that is not a property list
  // whose root is a dictionary. The plain text is never logged.
  static SPDictionary parse(const SPData& ciphered);

  // The root's keys, then its ApplicationContext dictionary, which is
  // returned. NullPointerException for a null root; IllegalArgumentException
  // when ApplicationContext is missing or not a Dictionary.
  static SPDictionary checkRoot(const SPDictionary& root);

  // The ApplicationContext level's keys, then logMinimumLevel (logged at
  // debug level as "Log level: %d", then tested for the range 0-3),
  // redirectNSLogToVREKLogFile, data, applicationDecisionMakerServiceName and
  // Modules. IllegalArgumentException for a value of the wrong type or a
  // level out of range.
  static ApplicationContextSettings checkApplicationContext(const SPDictionary& applicationContext);

  // The module moduleName of modules (a mandatory Dictionary, as
  // Dictionary::getCheckedValue tests it), its keys, its ModuleContext (and
  // that level's checks) and Services.
  static ModuleSettings checkModule(const SPDictionary& modules, const std::string& moduleName);

  // The ModuleContext level's keys, then data, which is returned.
  static SPDictionary checkModuleContext(const SPDictionary& moduleContext);

  // The service serviceName of the module moduleName's services: its type
  // (IllegalArgumentException when it is not a Dictionary), its keys,
  // serviceClassName and ServiceContext (and that level's checks).
  static ServiceSettings checkService(const SPDictionary& services, const std::string& moduleName,
                                      const std::string& serviceName);

  // The ServiceContext level's keys, then data, which is returned.
  static SPDictionary checkServiceContext(const SPDictionary& serviceContext);

  // A service's mandatory flag, false when absent; read only when the
  // service's class is missing or its init fails.
  static bool isMandatory(const SPDictionary& service);

  // A service's dependencies, null when absent; read once the service runs.
  static SPDictionary getDependencies(const SPDictionary& service);

  // The dependency dependencyKey of the service serviceName: its type
  // (IllegalArgumentException when it is not a Dictionary), its keys and
  // attributeName, which is returned (the dependency key when absent).
  static std::string checkDependency(const SPDictionary& dependencies, const std::string& serviceName,
                                     const std::string& dependencyKey);
};

}  // namespace framework
}  // namespace tarvo

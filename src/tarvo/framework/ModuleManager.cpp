/*
 * Builds and tears down the services described by a modules dictionary. Initialisation runs in
 * three passes over the data: each module and its services are checked, created, initialised and
 * registered; then dependencies are looked up in the service registry and set as attributes; then
 * each service is told that its dependencies are solved. The module map filled by the first pass
 * drives the other two, and also the clean-up, which ends contexts and withdraws listeners.
 * Clean-up is layered: a service that fails cleans up its own record, a module that fails ends its
 * contexts, and the manager ends the modules already stored.
 */
#include "tarvo/framework/ModuleManager.h"

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/FrameworkConfiguration.h"
#include "tarvo/framework/ServiceContext.h"

namespace tarvo {
namespace framework {

namespace {

SPObject objectOf(const SPService& service) { return std::dynamic_pointer_cast<Object>(service); }

// Ends a context during clean-up; a failure there must not hide the
// exception being handled.
template <class Context>
void endQuietly(const std::shared_ptr<Context>& context) {
  // Clean-up can meet a null context, when the failure came before it was created, or one whose
  // own init did not complete; neither is ended.
  if (!context || !context->isInitialized()) return;
  try {
    context->end();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Exception while ending a context during clean-up: %s", e.what());
  }
}

}  // namespace

// The destructor does not call end, so the owner must call it while the application is still there
// to withdraw listeners from.
ModuleManager::~ModuleManager() = default;

// Both argument checks stand outside the try blocks, so a second init on a running manager throws
// without ending what already runs. Standard exceptions of the first pass leave as Exception with
// only their message kept, while those of the dependency passes keep their type. The initialized
// flag is set last, so it is true only after all three passes succeed.
void ModuleManager::init(const SPApplicationContext& applicationContext, const SPDictionary& modulesDictionary) {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize an already initialized ModuleManager");
  if (!applicationContext) VREK_THROW(NullPointerException, "The given application context cannot be null");
  try {
    initModules(applicationContext, modulesDictionary);
  } catch (const std::exception& e) {
    end();
    throw Exception(e.what());
  } catch (...) {
    end();
    throw;
  }
  try {
    solveDependencies(applicationContext);
    notifyDependenciesSolved();
  } catch (...) {
    end();
    throw;
  }
  initialized = true;
}

// Works from what is stored, not from the initialized flag, because init calls it on half-finished
// state. A second call finds empty containers and does nothing more.
void ModuleManager::end() {
  for (const auto& module : modules) endModule(*module.second);
  modules.clear();
  // The application is held weakly; if it is already gone, there is no list left to withdraw from
  // and the listeners are just forgotten.
  if (const SPApplication application = enrolledIn.lock()) {
    enrolledListeners.forEach(
        [&application](const SPApplicationListener& listener) { application->removeApplicationListener(listener); });
  }
  enrolledListeners.clear();
  initialized = false;
}

void ModuleManager::endModule(const ModuleData& module) {
  // Service contexts go first because each was initialised with the module context as its parent.
  for (const auto& service : module.services) endQuietly(service.second->context);
  endQuietly(module.context);
}

void ModuleManager::initModules(const SPApplicationContext& applicationContext,
                                const SPDictionary& modulesDictionary) {
  if (!modulesDictionary) return;
  for (const auto& entry : *modulesDictionary) {
    const std::string& moduleName = entry.first;
    SPModuleData module = std::make_shared<ModuleData>();
    try {
      const FrameworkConfiguration::ModuleSettings settings =
          FrameworkConfiguration::checkModule(modulesDictionary, moduleName);
      module->context = std::make_shared<ModuleContext>();
      module->context->init(applicationContext, settings.moduleContextData);
      VREK_LOG_DEBUG("'%s' module initialized.", moduleName.c_str());
      if (settings.services) initModuleServices(moduleName, applicationContext, settings.services, module);
      // The module is stored only once all its services are done. Until then end cannot reach it,
      // which is why the handlers below end its contexts themselves.
      modules[moduleName] = module;
    } catch (const std::exception& e) {
      endModule(*module);
      throw Exception(e.what());
    } catch (...) {
      endModule(*module);
      throw;
    }
  }
}

void ModuleManager::initModuleServices(const std::string& moduleName, const SPApplicationContext& applicationContext,
                                       const SPDictionary& services, const SPModuleData& module) {
  for (const auto& entry : *services) initService(moduleName, entry.first, applicationContext, services, module);
}

void ModuleManager::initService(const std::string& moduleName, const std::string& serviceName,
                                const SPApplicationContext& applicationContext, const SPDictionary& services,
                                const SPModuleData& module) {
  // The record enters the module only at the very end, so on an early exit or failure this method
  // must end the context itself. A service left out this way is also unseen by the dependency
  // passes.
  SPServiceData record = std::make_shared<ServiceData>();
  bool registered = false;
  try {
    const FrameworkConfiguration::ServiceSettings settings =
        FrameworkConfiguration::checkService(services, moduleName, serviceName);
    const std::string& className = settings.className;
    SPClass clazz;
    try {
      clazz = Class::forName(className);
    } catch (const ClassNotFoundException& e) {
      if (FrameworkConfiguration::isMandatory(settings.service)) {
        VREK_THROW(IllegalStateException,
                   "The '" + serviceName +
                       "' service is specified to be mandatory inside the application configuration data structure "
                       "but a ClassNotFoundException has been caught during initialization of the service. Cause" +
                       e.what());
      }
      VREK_LOG_WARNING("Specified service %s not found, but continuing as it's not mandatory", serviceName.c_str());
      // Nothing needs ending here: the context is created only after the class has been found.
      return;
    }

    // The cast gives null for an object of another type. This error aborts the whole start even
    // for an optional service, as only a missing class or a failing init is tolerated.
    const SPService service = std::dynamic_pointer_cast<Service>(clazz->newInstance());
    if (!service) {
      VREK_THROW(IllegalArgumentException, "The given service class name '" + className + "' inside the '" +
                                               moduleName +
                                               "' module name or class name element represents a class that is not "
                                               "an instance of the Service class");
    }

    record->context = std::make_shared<ServiceContext>();
    record->context->init(module->context, settings.serviceContextData);

    try {
      VREK_LOG_INFO("Initializing service : %s", serviceName.c_str());
      try {
        service->init(record->context);
      } catch (const std::exception& e) {
        VREK_LOG_INFO("Exception thrown while initializing service : %s", serviceName.c_str());
        // Wrapping marks the failure as coming from the service's own init, so the handler below
        // can forgive it for an optional service without also catching configuration or context
        // errors.
        throw ServiceInitializationException(
            service, "ServiceInitializationException: " + serviceName + " of type " + className + ". Cause:\n" + e.what());
      }
      VREK_LOG_INFO("Finished initializing service : %s", serviceName.c_str());
    } catch (const ServiceInitializationException& e) {
      if (FrameworkConfiguration::isMandatory(settings.service)) {
        VREK_THROW(IllegalStateException,
                   "Mandatory service '" + serviceName + "' failed during initialization. Cause:\n" + e.what());
      }
      record->context->end();
      VREK_LOG_INFO("FOR INFORMATION PURPOSES ONLY: Optional service '%s' failed to initialize due to an exception:\n %s",
                    serviceName.c_str(), e.what());
      return;
    }

    // Set only after init has succeeded, so the handler below ends a service only if it was fully
    // initialised but not yet registered, for example when reading its dependencies throws.
    record->service = service;
    record->dependencies = FrameworkConfiguration::getDependencies(settings.service);
    applicationContext->getServiceRegistry()->registerService(serviceName, service);
    // From here the registry ends the service; without this flag a later failure, such as in
    // listener enrolment, would end it twice.
    registered = true;

    const SPApplicationListener listener = std::dynamic_pointer_cast<ApplicationListener>(service);
    if (listener) {
      applicationContext->getApplication()->addApplicationListener(listener);
      enrolledListeners.add(listener);
      enrolledIn = applicationContext->getApplication();
    }
    module->services[serviceName] = record;
  } catch (const std::exception& e) {
    // A registered service is ended by the registry; end here only what the
    // registry does not know.
    if (record->service && !registered) {
      try {
        record->service->end();
      } catch (const std::exception& failure) {
        VREK_LOG_ERROR("Exception while ending service %s during clean-up: %s", serviceName.c_str(), failure.what());
      }
    }
    endQuietly(record->context);
    throw Exception(e.what());
  }
}

// Runs after all modules are up, so a service may depend on one from a later module. Each key is
// tried first as a service name, then as a class name. With key "store" and attributeName
// "backend", the service found for "store" is set as "backend"; without attributeName it is set as
// "store".
void ModuleManager::solveDependencies(const SPApplicationContext& applicationContext) {
  const SPServiceRegistry& registry = applicationContext->getServiceRegistry();
  for (const auto& module : modules) {
    for (const auto& entry : module.second->services) {
      const std::string& serviceName = entry.first;
      const SPServiceData& record = entry.second;
      if (!record->dependencies) continue;
      for (const auto& dependency : *record->dependencies) {
        const std::string& key = dependency.first;
        SPService found;
        try {
          found = registry->getServiceByName(key);
        } catch (const std::exception&) {
        }
        if (!found) {
          try {
            found = registry->getServiceThatIsInstanceOf(key);
          } catch (const std::exception&) {
            VREK_LOG_INFO("FOR INFORMATION PURPOSES ONLY: The optional '%s' dependency for the '%s' service cannot be found.",
                          key.c_str(), serviceName.c_str());
          }
        }
        // Checked even when nothing was found, so a malformed dependency entry still fails the
        // start.
        const std::string attributeName =
            FrameworkConfiguration::checkDependency(record->dependencies, serviceName, key);
        // An unresolved dependency is set to null instead of being skipped, so the service must
        // cope with a null attribute.
        objectOf(record->service)->set(attributeName, found ? objectOf(found) : SPObject());
      }
    }
  }
}

// A separate pass, so that when a service is notified, the attributes of all the others have been
// set too. An exception here makes init end everything.
void ModuleManager::notifyDependenciesSolved() {
  for (const auto& module : modules) {
    for (const auto& entry : module.second->services) entry.second->service->dependenciesSolved(entry.second->context);
  }
}

}  // namespace framework
}  // namespace tarvo

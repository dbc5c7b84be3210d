/*
 * Keeps the started services in a name-ordered map and looks them up by name or by class.
 * Registration admits only services that are also Objects, and the class searches rely on that
 * when they pass each entry to isInstance. Ending the registry ends the services first and drops
 * the references afterwards, which leaves it ready for another init.
 */
#include "tarvo/framework/ServiceRegistry.h"

#include <exception>

#include "tarvo/Log.h"

namespace tarvo {
namespace framework {

namespace {
// Service does not derive from Object, so this casts across to the other base of the concrete
// class. The result shares ownership with the service and is null when that base is absent.
SPObject objectOf(const SPService& service) { return std::dynamic_pointer_cast<Object>(service); }
}  // namespace

ServiceRegistry::~ServiceRegistry() = default;

void ServiceRegistry::init(const SPApplicationContext& applicationContext) {
  if (initialized) VREK_THROW(IllegalStateException, "Trying to initialize an already initialized ServiceRegistry.");
  if (!applicationContext) VREK_THROW(NullPointerException, "The given application context cannot be null.");
  initialized = true;
}

void ServiceRegistry::end() {
  if (!initialized) VREK_THROW(IllegalStateException, "Trying to end a non initialized ServiceRegistry.");
  std::exception_ptr firstFailure;
  // The map and the flag stay untouched during this loop, so a service can still look up others
  // from its own end.
  for (const auto& entry : services) {
    VREK_LOG_DEBUG("Ending service: %s", entry.first.c_str());
    try {
      entry.second->end();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("Exception while ending service %s: %s", entry.first.c_str(), e.what());
      // Only the first failure is kept. If "a" and "c" throw, "b" is still ended and the caller
      // receives the exception from "a".
      if (!firstFailure) firstFailure = std::current_exception();
    } catch (...) {
      VREK_LOG_ERROR("Unknown exception while ending service %s", entry.first.c_str());
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  // The registry must be emptied and its flag cleared before the rethrow, since nothing after that
  // runs.
  services.clear();
  initialized = false;
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void ServiceRegistry::registerService(const std::string& name, const SPService& service) {
  checkInitialized();
  // Null is tested first because the cast below also gives null for a null service, which would
  // then be reported as not inheriting from Object.
  if (!service) VREK_THROW(NullPointerException, "The given service cannot be null.");
  if (!objectOf(service)) {
    VREK_THROW(IllegalArgumentException, "Service " + name + " does not inherit from Object, which is mandatory");
  }
  if (name.empty()) VREK_THROW(IllegalArgumentException, "The given service name cannot be an empty string.");
  if (services.count(name) != 0) {
    VREK_THROW(IllegalArgumentException,
               "Another service has already be registered with the given '" + name + "' service name.");
  }
  // The version is read before the map changes, so a getVersion that throws leaves the service
  // unregistered.
  const std::string version = service->getVersion();
  VREK_LOG_INFO("Registering service: %s, version: %s", name.c_str(), version.c_str());
  services[name] = service;
}

SPService ServiceRegistry::getServiceByName(const std::string& name) const {
  checkInitialized();
  auto it = services.find(name);
  if (it == services.end()) {
    VREK_THROW(IllegalArgumentException, "The given '" + name + "' service name has not been registered yet.");
  }
  return it->second;
}

std::vector<SPService> ServiceRegistry::getServicesThatAreInstanceOf(const std::string& className) const {
  checkInitialized();
  const SPClass clazz = Class::forName(className);
  std::vector<SPService> found;
  for (const auto& entry : services) {
    if (clazz->isInstance(objectOf(entry.second))) found.push_back(entry.second);
  }
  if (found.empty()) {
    VREK_THROW(IllegalArgumentException,
               "There are no services in the service registry that are instances of the given '" + className +
                   "' class.");
  }
  return found;
}

SPService ServiceRegistry::getServiceThatIsInstanceOf(const std::string& className) const {
  const SPClass clazz = Class::forName(className);
  for (const auto& entry : services) {
    // The first match in name order wins: if "audio" and "video" both match, "audio" is returned.
    if (clazz->isInstance(objectOf(entry.second))) return entry.second;
  }
  VREK_THROW(IllegalArgumentException,
             "There is no service in the service registry that is an instance of the given '" + className +
                 "' class.");
}

void ServiceRegistry::checkInitialized() const {
  if (!initialized) VREK_THROW(IllegalStateException, "The ServiceRegistry has not been initialized yet.");
}

}  // namespace framework
}  // namespace tarvo

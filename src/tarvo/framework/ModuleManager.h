// Turns the Modules section of the framework configuration into running
// services: per module a ModuleContext; per service an object created by
// class name, its ServiceContext, init, registration, listener enrolment;
// then dependency injection through Object::set and dependenciesSolved.
// Modules and services are taken in byte-wise name order.
//
// A failed init leaves nothing half-started behind: every context the
// manager initialised is ended and every listener it enrolled is removed
// from the application, whatever the exception (framework or standard);
// the services already registered are ended by the caller through the
// registry. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarvo/Dictionary.h"
#include "tarvo/ListenerList.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"

namespace tarvo {
namespace framework {

class ModuleManager;
typedef std::shared_ptr<ModuleManager> SPModuleManager;

class ModuleManager : public Object {
 public:
  struct ServiceData {
    SPService service;
    SPServiceContext context;
    SPDictionary dependencies;
  };
  typedef std::shared_ptr<ServiceData> SPServiceData;

  struct ModuleData {
    SPModuleContext context;
    std::map<std::string, SPServiceData> services;
  };
  typedef std::shared_ptr<ModuleData> SPModuleData;

  ~ModuleManager() override;

  void init(const SPApplicationContext& applicationContext, const SPDictionary& modules);
  // Ends every service context and module context it created (not the
  // services: the registry ends those) and withdraws the listeners it
  // enrolled. Needs no prior init.
  void end();

  bool isInitialized() const { return initialized; }
  const std::map<std::string, SPModuleData>& getModules() const { return modules; }

 private:
  void initModules(const SPApplicationContext& applicationContext, const SPDictionary& modulesDictionary);
  void initModuleServices(const std::string& moduleName, const SPApplicationContext& applicationContext,
                          const SPDictionary& services, const SPModuleData& module);
  void initService(const std::string& moduleName, const std::string& serviceName,
                   const SPApplicationContext& applicationContext, const SPDictionary& services,
                   const SPModuleData& module);
  void solveDependencies(const SPApplicationContext& applicationContext);
  void notifyDependenciesSolved();
  static void endModule(const ModuleData& module);

  bool initialized = false;
  std::map<std::string, SPModuleData> modules;
  // Listeners enrolled in the application, withdrawn again by end.
  ListenerList<ApplicationListener> enrolledListeners;
  std::weak_ptr<Application> enrolledIn;
};

}  // namespace framework
}  // namespace tarvo

// Turns the parsed framework configuration into running services: checks
// the top of the configuration (the ApplicationContext element), applies the
// log level, keeps the shared data dictionary, has the service registry and
// the module manager start every configured service, and chooses the
// application's main decision maker. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "tarvo/Dictionary.h"
#include "tarvo/framework/ModuleManager.h"
#include "tarvo/framework/ServiceRegistry.h"

namespace tarvo {
namespace framework {

class ApplicationContext : public Object {
 public:
  ~ApplicationContext() override;

  void init(const SPApplication& application, const SPDictionary& configuration);
  void end();

  std::vector<SPService> getServicesThatAreInstanceOf(const std::string& className) const;
  SPService getServiceThatIsInstanceOf(const std::string& className) const;

  bool isInitialized() const { return initialized; }
  const SPApplication& getApplication() const { return application; }
  const SPServiceRegistry& getServiceRegistry() const { return serviceRegistry; }
  const SPModuleManager& getModuleManager() const { return moduleManager; }
  const SPDictionary& getData() const { return data; }

 private:
  void chooseDecisionMaker(const std::string& decisionMakerName);
  // Ends what a failed init started.
  void endAfterFailure();

  bool initialized = false;
  SPApplication application;
  SPModuleManager moduleManager;
  SPServiceRegistry serviceRegistry;
  SPDictionary data;
};

}  // namespace framework
}  // namespace tarvo

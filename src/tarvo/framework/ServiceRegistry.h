// The directory of the running services of one application context: the
// module manager registers each started service under its configured name;
// services are found by name or by class name, and all traversals are in
// byte-wise name order. end() ends every service. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tarvo/framework/Service.h"

namespace tarvo {
namespace framework {

class ServiceRegistry;
typedef std::shared_ptr<ServiceRegistry> SPServiceRegistry;

class ServiceRegistry : public Object {
 public:
  ~ServiceRegistry() override;

  // NullPointerException for a null context (which is not kept);
  // IllegalStateException when already initialised.
  void init(const SPApplicationContext& applicationContext);
  // Ends every service in name order, then empties the registry. A service
  // whose end throws does not stop the others: each failure is logged, the
  // registry ends up empty and not initialised, and the first failure is
  // thrown again at the end.
  void end();

  void registerService(const std::string& name, const SPService& service);
  SPService getServiceByName(const std::string& name) const;
  // Every service that the named class's isInstance accepts, in name order;
  // IllegalArgumentException rather than an empty result.
  std::vector<SPService> getServicesThatAreInstanceOf(const std::string& className) const;
  SPService getServiceThatIsInstanceOf(const std::string& className) const;

  void checkInitialized() const;
  bool isInitialized() const { return initialized; }

 private:
  bool initialized = false;
  std::map<std::string, SPService> services;
};

}  // namespace framework
}  // namespace tarvo

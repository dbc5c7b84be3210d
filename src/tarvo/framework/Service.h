// The contract between the framework and a configured service.
//
// A service is created by class name from the framework configuration, gets
// a ServiceContext with its configuration values, is initialised, receives
// its dependencies through the keyed assignment Object::set and is then told
// that they are solved; the service registry ends it. Every service must
// also derive from tarvo::Object (the registry refuses anything else).
// All of it runs on the main thread.
#pragma once

#include <memory>
#include <string>

#include "tarvo/Class.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace framework {

class Service;
class ServiceContext;
class ModuleContext;
class ApplicationContext;
class Application;
typedef std::shared_ptr<Service> SPService;
typedef std::shared_ptr<ServiceContext> SPServiceContext;
typedef std::shared_ptr<ModuleContext> SPModuleContext;
typedef std::shared_ptr<ApplicationContext> SPApplicationContext;
typedef std::shared_ptr<Application> SPApplication;

class Service {
 public:
  // Registered as "tarvo::framework::Service".
  static SPClass classObject;

  virtual ~Service();

  // The service's version, written in the registry's log line.
  virtual std::string getVersion() = 0;
  // Starts the service; throws a tarvo::Exception on failure.
  virtual void init(const SPServiceContext& context) = 0;
  virtual void end() = 0;
  // Called once after every dependency was handed over through set.
  virtual void dependenciesSolved(const SPServiceContext& context) = 0;
  virtual SPClass getClass() const;
};

// A service's start-up failure. The message is taken whole, as composed by
// the module manager.
class ServiceInitializationException : public Exception {
 public:
  ServiceInitializationException(const SPService& service, const std::string& message)
      : Exception(message), service(service) {}
  const SPService& getService() const { return service; }

 private:
  SPService service;
};

}  // namespace framework
}  // namespace tarvo

// Native extensions of the host application.
//
// A host extension implements tarvo::Extension and registers itself with
// ExtensionService::registerExtension, normally before the framework
// configuration runs. The framework service tarvo::ExtensionService, when the
// configuration declares it, wraps every registered extension in an adapter
// (tarvo::JavaScriptExtension) and hands the adapter to every JavaScript
// runtime, which publishes it as `ext.<name>`. It also passes the
// application's decision questions on to the registered extensions that are
// decision makers. tarvo::AbstractExtension keeps its adapter, so that the
// extension can raise page events, and evaluates scripts in every runtime.
//
// The registry is filled on one thread (the main thread, before the
// application starts); everything else runs on the main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/Service.h"
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"

namespace tarvo {

class Extension {
 public:
  virtual ~Extension() {}
  // The registry's key and the name the page sees.
  virtual std::string getName() = 0;
  virtual void initialize() = 0;
  virtual void finalize() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                            SPError& error) = 0;
};

typedef std::shared_ptr<Extension> SPExtension;

class JavaScriptExtension;
class ExtensionService;
typedef std::shared_ptr<JavaScriptExtension> SPJavaScriptExtensionAdapter;
typedef std::shared_ptr<ExtensionService> SPExtensionService;

class AbstractExtension : public Object, public Extension {
 public:
  // NullPointerException "The given JavaScriptExtension cannot be null.".
  void setJavaScriptExtension(const SPJavaScriptExtensionAdapter& adapter);
  const SPJavaScriptExtensionAdapter& getJavaScriptExtension() const { return javaScriptExtension; }
  // Raises the event in every runtime that publishes this extension;
  // IllegalStateException "The JavaScriptExtension has not been set yet."
  // before the service has wired it.
  void notifyEvent(const std::string& name, const std::vector<SPObject>& arguments);
  // Runs script in every JavaScript runtime of the application.
  void eval(const std::string& script);
  // Drops the adapter (the service does at its end: the adapter holds this
  // extension, so keeping both would keep both alive).
  void releaseJavaScriptExtension() { javaScriptExtension.reset(); }

 private:
  SPJavaScriptExtensionAdapter javaScriptExtension;
};

// The page-facing adapter of one host extension. Lifecycle calls reach the
// extension without the runtime, so an extension published by two runtimes
// hears of each.
class JavaScriptExtension : public js::AbstractJavaScriptExtension {
 public:
  JavaScriptExtension(const SPExtension& extension, const SPExtensionService& service)
      : extension(extension), extensionService(service) {}

  void initialize(const js::SPJavaScriptService& service) override;
  void finalize(const js::SPJavaScriptService& service) override;
  void pause(const js::SPJavaScriptService& service) override;
  void resume(const js::SPJavaScriptService& service) override;
  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;
  std::string getName() override;

  const SPExtension& getExtension() const { return extension; }

 private:
  SPExtension extension;
  SPExtensionService extensionService;
};

class ExtensionService : public Object,
                         public framework::Service,
                         public framework::ApplicationDecisionMaker {
 public:
  static SPClass classObject;

  // NullPointerException "The given extension cannot be null.";
  // IllegalStateException when the name is taken (the first keeps it).
  static void registerExtension(const SPExtension& extension);
  // The registry, ordered by name.
  static const std::map<std::string, SPExtension>& getRegisteredExtensions();

  SPClass getClass() const override;
  std::string getVersion() override;
  void init(const framework::SPServiceContext& context) override;
  // Empties the adapters and the registry; the registered extensions drop
  // their adapters.
  void end() override;
  // Wraps every registered extension, in name order, and hands each adapter
  // to every JavaScript runtime of the application. Later registrations are
  // not published.
  void dependenciesSolved(const framework::SPServiceContext& context) override;
  // The first decided response of the registered decision makers, in name
  // order; otherwise the last one's response (null when none was asked).
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override;

  const std::map<std::string, SPJavaScriptExtensionAdapter>& getJavaScriptExtensions() const {
    return javaScriptExtensions;
  }

 private:
  std::map<std::string, SPJavaScriptExtensionAdapter> javaScriptExtensions;
};

}  // namespace tarvo

// Test doubles for the application framework: an application whose
// platform services are stand-ins, configurable services registered by
// class name, and a journal in which they write what happened to them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tarvo/Dictionary.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/framework/Service.h"
#include "tarvo/framework/ServiceContext.h"

namespace tarvo {
namespace testing {

// What the test services did, in order: "init:<name>", "end:<name>",
// "set:<name>:<attribute>=<dependency name or null>", "solved:<name>",
// "tick:<name>" and the like. A service's name is its "name" context value,
// else its class name.
std::vector<std::string>& journal();

// Behaviour switches read by the services, keyed by service name.
struct ServiceBehaviour {
  bool failInit = false;
  bool failInitWithStandardException = false;
  bool failEnd = false;
  bool failDependenciesSolved = false;
  // Asks the application for its GL context in init, as the script
  // engine's service does.
  bool asksForGLContext = false;
};
std::map<std::string, ServiceBehaviour>& behaviours();

void resetFixtures();

// An application event as "<type>", or "<type>:<data>" where the data of a
// size is "<width>x<height>" and that of a number its value.
std::string describeApplicationEvent(const framework::ApplicationEvent& event);

// What the host's useOpenGL answers in these tests (false unless set).
bool& openGLInUse();

class RecordingService : public Object, public framework::Service {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  std::string getVersion() override { return "1.0"; }
  void init(const framework::SPServiceContext& context) override;
  void end() override;
  void dependenciesSolved(const framework::SPServiceContext& context) override;
  void set(const std::string& name, const SPObject& value) override;

  std::string name;
  framework::SPServiceContext context;
  std::map<std::string, SPObject> dependencies;
};

class ListenerService : public RecordingService, public framework::ApplicationListener {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  void applicationLaunched(const framework::ApplicationEvent&) override { journal().push_back("launched:" + name); }
  void applicationFinished(const framework::ApplicationEvent&) override { journal().push_back("finished:" + name); }
  void applicationSuspending(const framework::ApplicationEvent&) override {
    journal().push_back("suspending:" + name);
  }
  void applicationSuspended(const framework::ApplicationEvent&) override { journal().push_back("suspended:" + name); }
  void applicationResuming(const framework::ApplicationEvent&) override { journal().push_back("resuming:" + name); }
  void applicationActivated(const framework::ApplicationEvent&) override { journal().push_back("activated:" + name); }
  void applicationTick(const framework::ApplicationEvent&) override { journal().push_back("tick:" + name); }
  void applicationEvent(const framework::ApplicationEvent& event) override {
    journal().push_back("event" + std::to_string(event.type) + ":" + name);
  }
};

// A decision maker answering questions whose type is its "decides" context
// value (an integer) with its "answer" value; undecided otherwise.
class DecisionService : public RecordingService, public framework::ApplicationDecisionMaker {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  framework::SPApplicationDecisionMakerResponse makeADecision(
      const framework::SPApplicationDecisionMakerData& data) override;
};

// Registered by name but not a service.
class NotAService : public Object {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
};

// An application whose platform hook installs what the test gave it.
class TestApplication : public framework::Application {
 public:
  std::function<void(TestApplication&)> layer;
  void createAbstractLayer() override {
    if (layer) layer(*this);
  }
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}

  using framework::Application::fileSystem;
  using framework::Application::scheduler;
  using framework::Application::timer;
  using framework::Application::glContext;
  using framework::Application::audio;
  using framework::Application::input;
  using framework::Application::systemInfo;
  using framework::Application::preferences;
  using framework::Application::fontManager;
  using framework::Application::locationManager;
  using framework::Application::compassManager;
  using framework::Application::vibrator;
  using framework::Application::accelerometer;
  using framework::Application::gyroscope;
};

// Builds configuration dictionaries compactly.
SPDictionary dict(std::initializer_list<std::pair<std::string, SPObject>> entries);
SPString str(const std::string& text);

// A configuration with one module "main" holding the given services.
SPDictionary configurationWithServices(const SPDictionary& services, const SPDictionary& applicationContextExtras = {});

}  // namespace testing
}  // namespace tarvo

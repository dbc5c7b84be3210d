#include "FrameworkFixtures.h"

#include <string>

#include "tarvo/Class.h"
#include "tarvo/Geometry.h"
#include "tarvo/ValueHolder.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace testing {

bool& openGLInUse() {
  static bool used = false;
  return used;
}

std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

std::map<std::string, ServiceBehaviour>& behaviours() {
  static std::map<std::string, ServiceBehaviour> table;
  return table;
}

// Leaves the OpenGL flag as it is, so a test that sets it has to put it back itself.
void resetFixtures() {
  journal().clear();
  behaviours().clear();
}

std::string describeApplicationEvent(const framework::ApplicationEvent& event) {
  std::string line = std::to_string(event.type);
  // Null data fails both casts and leaves the bare type. Sizes lose their fraction: type 3 with
  // 320.7 by 480 gives "3:320x480".
  if (auto size = std::dynamic_pointer_cast<ValueHolder<Dimension2D>>(event.data)) {
    line += ":" + std::to_string(static_cast<int>(size->getValue().width)) + "x" +
            std::to_string(static_cast<int>(size->getValue().height));
  } else if (auto number = std::dynamic_pointer_cast<Number>(event.data)) {
    line += ":" + std::to_string(number->uint32Value());
  }
  return line;
}

void RecordingService::init(const framework::SPServiceContext& serviceContext) {
  context = serviceContext;
  const SPString configuredName = serviceContext->getCheckedValue<String>("name", false);
  // getClass is virtual, so an unnamed ListenerService takes the name of its own class, not of
  // this one.
  name = configuredName ? configuredName->toString() : getClass()->getName();
  // Logged before the failures below, so an init that throws still shows in the journal.
  journal().push_back("init:" + name);
  // Indexing adds an all-false entry for a name without one, so a service needs no setup to run
  // without failures.
  const ServiceBehaviour behaviour = behaviours()[name];
  if (behaviour.failInit) VREK_THROW(IllegalStateException, "init of " + name + " failed");
  if (behaviour.failInitWithStandardException) throw std::runtime_error("standard failure of " + name);
  if (behaviour.asksForGLContext) framework::Application::getInstance()->getGLContext();
}

void RecordingService::end() {
  journal().push_back("end:" + name);
  if (behaviours()[name].failEnd) VREK_THROW(IllegalStateException, "end of " + name + " failed");
}

void RecordingService::dependenciesSolved(const framework::SPServiceContext& serviceContext) {
  // The suffix appears when this is not the same context that init stored.
  journal().push_back(std::string("solved:") + name + (serviceContext == context ? "" : ":other-context"));
  if (behaviours()[name].failDependenciesSolved) VREK_THROW(IllegalStateException, "solving failed");
}

void RecordingService::set(const std::string& attribute, const SPObject& value) {
  dependencies[attribute] = value;
  // A null value and an object that is no RecordingService both give a null cast and are logged as
  // "null"; the dependencies map still keeps the object itself.
  const RecordingService* service = dynamic_cast<const RecordingService*>(value.get());
  journal().push_back("set:" + name + ":" + attribute + "=" + (service ? service->name : "null"));
}

framework::SPApplicationDecisionMakerResponse DecisionService::makeADecision(
    const framework::SPApplicationDecisionMakerData& data) {
  journal().push_back("asked:" + name);
  const SPNumber decides = context->getCheckedValue<Number>("decides", false);
  // Without a "decides" value the question stays undecided; the "answer" value goes into the
  // response either way.
  const bool decided = decides && decides->int32Value() == data->getType();
  return std::make_shared<framework::ApplicationDecisionMakerResponse>(decided, context->getValue("answer", false));
}

SPClass RecordingService::classObject =
    InstantiableClassT<RecordingService>::getInstance("tarvo::testing::RecordingService");
SPClass ListenerService::classObject =
    InstantiableClassT<ListenerService>::getInstance("tarvo::testing::ListenerService");
SPClass DecisionService::classObject =
    InstantiableClassT<DecisionService>::getInstance("tarvo::testing::DecisionService");
SPClass NotAService::classObject = InstantiableClassT<NotAService>::getInstance("tarvo::testing::NotAService");

SPDictionary dict(std::initializer_list<std::pair<std::string, SPObject>> entries) {
  SPDictionary dictionary = Dictionary::New();
  for (const auto& entry : entries) dictionary->setValue(entry.first, entry.second);
  return dictionary;
}

SPString str(const std::string& text) { return String::New(text); }

SPDictionary configurationWithServices(const SPDictionary& services, const SPDictionary& applicationContextExtras) {
  SPDictionary applicationContext = dict({{"Modules", dict({{"main", dict({{"Services", services}})}})}});
  if (applicationContextExtras) {
    for (const auto& entry : *applicationContextExtras) applicationContext->setValue(entry.first, entry.second);
  }
  return dict({{"ApplicationContext", applicationContext}});
}

}  // namespace testing
}  // namespace tarvo
